/*
 * Turns typed text into a host and port, then serves two uses of the result: writing it in a Host
 * header and telling whether it means this machine. Brackets and the number of colons choose how
 * the text is split, and the helpers check each piece. Hosts are stored without brackets, so a
 * colon in a parsed host marks it as IPv6.
 */
#include "view/follow_address.h"

#include <asio/ip/address.hpp>
#include <asio/ip/address_v6.hpp>

#include "base/text.h"
#include "platform/network.h"

namespace quadrimo {
namespace {

bool is_ipv6(std::string_view text) {
    asio::error_code ec;
    asio::ip::make_address_v6(std::string(text), ec);
    return !ec;
}

// Letters, digits, hyphens and underscores in labels that dots part; this also takes an IPv4
// address. The resolver decides the rest.
bool is_host_name(std::string_view text) {
    // 253 is the longest dotted name DNS allows. Empty labels are refused at the start and in the
    // middle, but a single dot at the end passes, as in "board.local.".
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.find("..") != std::string_view::npos)
        return false;
    for (const char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Five digits at most keep the value below 100000, so the sum cannot overflow; "00080" gives
    // 80, while "000080" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<FollowAddress> parse_follow_address(std::string_view text, std::uint16_t default_port) {
    text = trim_blanks(text);
    std::string_view host = text;
    // A port that fails to parse leaves this empty, which the check at the end turns into a
    // refusal for both forms that carry one.
    std::optional<std::uint16_t> port = default_port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = parse_port(after.substr(1));
        }
        if (!is_ipv6(host)) return std::nullopt;
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        // With two colons or more and no brackets the whole text must be IPv6: "::1:8080" is one
        // address, not port 8080 on ::1.
        if (text.find(':', colon + 1) != std::string_view::npos) {
            if (!is_ipv6(text)) return std::nullopt;
        } else {
            host = text.substr(0, colon);
            port = parse_port(text.substr(colon + 1));
            if (!is_host_name(host)) return std::nullopt;
        }
    } else if (!is_host_name(host)) {
        return std::nullopt;
    }
    if (!port || *port == 0) return std::nullopt;
    return FollowAddress{std::string(host), *port};
}

std::string host_header(const FollowAddress& address) {
    const std::string host =
        address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    return host + ":" + std::to_string(address.port);
}

// Whether the leader runs on this machine, as far as its address or name shows without asking a name
// server: a loopback address, one of the interfaces' addresses, "localhost" or this machine's name.
bool names_this_machine(const FollowAddress& leader) {
    asio::error_code error;
    const asio::ip::address address = asio::ip::make_address(leader.host, error);
    if (!error) {
        if (address.is_loopback() || address.is_unspecified()) return true;
        if (!address.is_v4()) return false;
        const auto bytes = address.to_v4().to_bytes();
        const platform::Ipv4Address v4{bytes[0], bytes[1], bytes[2], bytes[3]};
        for (const auto& own : platform::interface_addresses())
            if (own == v4) return true;
        return false;
    }
    const std::string own = platform::host_name();
    // Without the test for an empty own name, a host of ".local" would match.
    return iequals(leader.host, "localhost") || (!own.empty() && (iequals(leader.host, own) || iequals(leader.host, own + ".local")));
}

}  // namespace quadrimo
