#pragma once
// The machine's IPv4 addresses, as the system lists them, and the listening socket's options.
// Plain values cross this boundary: the system's own socket headers, which differ between Linux
// and Windows, stay behind it.
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace quadrimo::platform {

// An IPv4 address as its four numbers, the first one first (192.168.1.10 is {192, 168, 1, 10}).
using Ipv4Address = std::array<std::uint8_t, 4>;

// A socket's handle as the system knows it: a descriptor on Linux, Winsock's SOCKET on Windows.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

// The machine's own name as the system gives it (gethostname); empty when it gives none.
std::string host_name();

// The host name's IPv4 addresses in the resolver's order.
std::vector<Ipv4Address> host_name_addresses();

// The IPv4 addresses of the network interfaces, in the system's order.
std::vector<Ipv4Address> interface_addresses();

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
