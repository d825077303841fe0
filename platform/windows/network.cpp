/*
 * Looks up what the machine is called and which IPv4 addresses it has, and holds the Windows rules
 * for claiming a port. The look-ups give an empty result on failure, so a caller cannot tell a
 * failed look-up from a machine without addresses. The two look-ups by name start Winsock for
 * themselves, while make_port_exclusive works on a socket the caller already has and so needs
 * Winsock running.
 */
#include "platform/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace quadrimo::platform {
namespace {

// Winsock for the duration of one look-up; the calls nest, so the control server's own start
// does not matter.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        // Windows counts the starts, so a cleanup without a successful start would take away
        // somebody else's.
        if (ok_) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string host_name() {
    const WinsockSession winsock;
    if (!winsock.ok()) return {};
    char name[256];
    if (gethostname(name, sizeof name) != 0) return {};
    name[sizeof name - 1] = '\0';
    return name;
}

std::vector<Ipv4Address> host_name_addresses() {
    std::vector<Ipv4Address> out;
    const WinsockSession winsock;
    if (!winsock.ok()) return out;
    // This opens a second session inside the one above; its cleanup only lowers the count, and
    // getaddrinfo below can still run.
    const std::string name = host_name();
    if (name.empty()) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With no socket type given, the same address would come back once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
    const std::unique_ptr<addrinfo, AddressListDeleter> owner(list);
    for (addrinfo* i = list; i; i = i->ai_next) {
        if (i->ai_family != AF_INET || i->ai_addrlen < sizeof(sockaddr_in)) continue;
        Ipv4Address a;
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr, a.size());
        out.push_back(a);
    }
    return out;
}

std::vector<Ipv4Address> interface_addresses() {
    std::vector<Ipv4Address> out;
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // Both input and output: when the buffer is too small, the call writes the size it needs here
    // and the next attempt allocates that much.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buffer;
    // Starting from the overflow result lets the loop run its first attempt.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls; a few tries settle it.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer = std::make_unique<unsigned char[]>(size);
        result =
            GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter; adapter = adapter->Next) {
        for (auto* u = adapter->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* s = u->Address.lpSockaddr;
            if (!s || s->sa_family != AF_INET) continue;
            Ipv4Address a;
            std::memcpy(&a, &reinterpret_cast<const sockaddr_in*>(s)->sin_addr, sizeof a);
            out.push_back(a);
        }
    }
    return out;
}

static_assert(std::is_same_v<NativeSocket, SOCKET>);

std::error_code make_port_exclusive(NativeSocket socket) {
    // This has to be set before bind; it then keeps another socket from taking the same port with
    // SO_REUSEADDR.
    const BOOL on = TRUE;
    if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return std::error_code(WSAGetLastError(), std::system_category());
    return {};
}

// Windows answers WSAEACCES instead of WSAEADDRINUSE when the other socket holds the port
// exclusively.
bool port_taken(int bind_error) { return bind_error == WSAEADDRINUSE || bind_error == WSAEACCES; }

}  // namespace quadrimo::platform
