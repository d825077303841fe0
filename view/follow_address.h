#pragma once
// The address of the scoreboard a follower display follows, as the operator types it after
// --follow: "host", "host:port", "[v6]" or "[v6]:port"; an IPv6 address without brackets takes
// the default port, since its last colon cannot be told from a port's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quadrimo {

struct FollowAddress {
    std::string host;  // a name, an IPv4 or an IPv6 address, without brackets
    std::uint16_t port;

    bool operator==(const FollowAddress&) const = default;
};

// None when the text holds no valid host or port (an empty host, a port of 0 or over 65535,
// characters no host name has).
std::optional<FollowAddress> parse_follow_address(std::string_view text, std::uint16_t default_port);

// Whether the leader runs on this machine, as far as its address or name shows without asking a
// name server: a loopback address, one of the interfaces' addresses, "localhost" or this machine's
// own name.
bool names_this_machine(const FollowAddress& leader);

// The host as a Host header names it: an IPv6 address in brackets.
std::string host_header(const FollowAddress& address);

}  // namespace quadrimo
