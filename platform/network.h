#pragma once
// The machine's IPv4 addresses, as the system lists them. in_addr comes from the system's own
// socket headers, which differ between Linux and Windows.
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace quadrimo::platform {

// The host name's IPv4 addresses in the resolver's order (network byte order).
std::vector<in_addr> host_name_addresses();

// The IPv4 addresses of the network interfaces, in the system's order.
std::vector<in_addr> interface_addresses();

}  // namespace quadrimo::platform
