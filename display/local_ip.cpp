#include "display/local_ip.h"

namespace quadrimo {
namespace {

bool is_loopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

std::string last_reachable(const std::vector<in_addr>& list) {
    std::string result;
    for (const auto& a : list) {
        if (is_loopback(a)) continue;
        char buf[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, buf, sizeof buf)) result = buf;
    }
    return result;
}

}  // namespace

std::string choose_local_address(const std::vector<in_addr>& resolved, const std::vector<in_addr>& interfaces) {
    std::string ip = last_reachable(resolved);
    if (ip.empty()) ip = last_reachable(interfaces);
    return ip;
}

std::string local_address() {
    try {
        return choose_local_address(platform::host_name_addresses(), platform::interface_addresses());
    } catch (...) {
        return {};
    }
}

}  // namespace quadrimo
