/*
 * Picks one IPv4 address of this machine as dotted text, asking the interfaces' list only when the
 * host name's list holds nothing but loopback addresses or is empty.
 */
#include "display/local_ip.h"

namespace quadrimo {
namespace {

bool is_loopback(const platform::Ipv4Address& a) { return a[0] == 127; }

// Four decimal numbers without leading zeros, separated by dots.
std::string dotted(const platform::Ipv4Address& a) {
    return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' + std::to_string(a[3]);
}

std::string last_reachable(const std::vector<platform::Ipv4Address>& list) {
    std::string result;
    for (const auto& a : list)
        if (!is_loopback(a)) result = dotted(a);
    return result;
}

}  // namespace

std::string choose_local_address(const std::vector<platform::Ipv4Address>& resolved,
                                 const std::vector<platform::Ipv4Address>& interfaces) {
    std::string ip = last_reachable(resolved);
    if (ip.empty()) ip = last_reachable(interfaces);
    return ip;
}

std::string local_address() {
    try {
        // Both lists are fetched before the choice, so an exception from either lookup yields the
        // empty string.
        return choose_local_address(platform::host_name_addresses(), platform::interface_addresses());
    } catch (...) {
        return {};
    }
}

}  // namespace quadrimo
