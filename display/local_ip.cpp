#include "display/local_ip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <memory>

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

std::vector<in_addr> resolve_host_name() {
    std::vector<in_addr> out;
    char name[64];
    if (gethostname(name, sizeof name) != 0) return out;
    name[sizeof name - 1] = '\0';
    // gethostbyname_r keeps the resolver's order; getaddrinfo would sort the list again.
    hostent entry{};
    hostent* result = nullptr;
    std::vector<char> buf(8192);
    int err = 0;
    while (gethostbyname_r(name, &entry, buf.data(), buf.size(), &result, &err) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (!result || result->h_addrtype != AF_INET || result->h_length != sizeof(in_addr)) return out;
    for (char** p = result->h_addr_list; *p; ++p) {
        in_addr a;
        std::memcpy(&a, *p, sizeof a);
        out.push_back(a);
    }
    return out;
}

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::vector<in_addr> interface_addresses() {
    std::vector<in_addr> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> owner(list);
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        in_addr a;
        std::memcpy(&a, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, sizeof a);
        out.push_back(a);
    }
    return out;
}

}  // namespace

std::string choose_local_address(const std::vector<in_addr>& resolved, const std::vector<in_addr>& interfaces) {
    std::string ip = last_reachable(resolved);
    if (ip.empty()) ip = last_reachable(interfaces);
    return ip;
}

std::string local_address() {
    try {
        return choose_local_address(resolve_host_name(), interface_addresses());
    } catch (...) {
        return {};
    }
}

}  // namespace quadrimo
