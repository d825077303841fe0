/*
 * Lists the machine's IPv4 addresses from two sources, the resolver's answer for the host name and
 * the network interfaces, and prepares a listening socket's port. Lookups that fail give an empty
 * string or list, while a refused socket option comes back as an error code made from errno.
 */
#include "platform/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quadrimo::platform {
namespace {

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

std::string host_name() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return {};
    // POSIX leaves open whether a truncated name is terminated, so the last byte is set by hand.
    name[sizeof name - 1] = '\0';
    return name;
}

std::vector<Ipv4Address> host_name_addresses() {
    std::vector<Ipv4Address> out;
    const std::string name = host_name();
    if (name.empty()) return out;
    // gethostbyname_r keeps the resolver's order; getaddrinfo would sort the list again.
    hostent entry{};
    hostent* result = nullptr;
    std::vector<char> buf(8192);
    int err = 0;
    // ERANGE means the buffer was too small: it doubles from 8192 bytes up to 1 MiB, after which
    // result stays null and the list comes back empty.
    while (gethostbyname_r(name.c_str(), &entry, buf.data(), buf.size(), &result, &err) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (!result || result->h_addrtype != AF_INET || result->h_length != sizeof(in_addr)) return out;
    // An address in the system's order of bytes (network order) is its four numbers, first first.
    static_assert(sizeof(in_addr) == sizeof(Ipv4Address));
    for (char** p = result->h_addr_list; *p; ++p) {
        Ipv4Address a;
        std::memcpy(a.data(), *p, a.size());
        out.push_back(a);
    }
    return out;
}

std::vector<Ipv4Address> interface_addresses() {
    std::vector<Ipv4Address> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> owner(list);
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        Ipv4Address a;
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, a.size());
        out.push_back(a);
    }
    return out;
}

std::error_code make_port_exclusive(NativeSocket socket) {
    const int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return std::error_code(errno, std::system_category());
    return {};
}

bool port_taken(int bind_error) { return bind_error == EADDRINUSE; }

}  // namespace quadrimo::platform
