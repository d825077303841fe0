#pragma once
// The machine's IPv4 addresses, as the system lists them, and the listening socket's options.
// in_addr and the socket's handle come from the system's own socket headers, which differ
// between Linux and Windows.
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace quadrimo::platform {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

// The host name's IPv4 addresses in the resolver's order (network byte order).
std::vector<in_addr> host_name_addresses();

// The IPv4 addresses of the network interfaces, in the system's order.
std::vector<in_addr> interface_addresses();

// Makes the port of a TCP socket, opened and not yet bound, this program's alone, while a
// restarted program still binds it at once. Linux: SO_REUSEADDR, which lets the bind pass
// connections of the previous run lingering in TIME_WAIT and never lets two sockets listen on one
// port. Windows: SO_EXCLUSIVEADDRUSE and no SO_REUSEADDR, which there would let a second program
// bind the port in use and answer beside the first; Windows binds past TIME_WAIT by itself.
std::error_code make_port_exclusive(NativeSocket socket);

// Whether bind failed, with this error number of the system's (errno, WSAGetLastError()), because
// another socket holds the port: EADDRINUSE on Linux; on Windows WSAEADDRINUSE, or WSAEACCES when
// the holder has the port exclusively, as another copy of this program does.
bool port_taken(int bind_error);

}  // namespace quadrimo::platform
