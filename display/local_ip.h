#pragma once
// The address a phone on the same network uses to reach this machine, for the start screen.
#include <string>
#include <vector>

#include "platform/network.h"

namespace quadrimo {

// The host name's IPv4 addresses in the resolver's order, the last one winning. Loopback
// addresses are left out, since no phone can reach them (Linux resolvers commonly map the host
// name to 127.0.1.1); when the name yields no other address, the network interfaces' IPv4
// addresses are used instead, again the last one. Empty when nothing is found; never fails.
std::string local_address();

// The choice itself, from the two lists in their order.
std::string choose_local_address(const std::vector<platform::Ipv4Address>& resolved,
                                 const std::vector<platform::Ipv4Address>& interfaces);

}  // namespace quadrimo
