/*
 * Decides whether a Host header can be the scoreboard's own name. The header is first reduced to a
 * bare lower-case name, then compared with the accepted shapes, the machine's name, the private
 * suffixes and the allowed list. The first match accepts it, and a name that matches none is
 * refused.
 */
#include "control/host_names.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace quadrimo {
namespace {

// Kept for names on a private network; no public domain ends in one of these.
constexpr std::array<std::string_view, 4> kPrivateSuffixes = {".local", ".lan", ".home.arpa", ".internal"};

bool is_ip_literal(std::string_view name) {
    if (!name.empty() && name.front() == '[') return true;
    return !name.empty() && name.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Only b loses a final dot here, as host_name_in has already taken it from a; an empty b matches
// nothing.
bool same_name(std::string_view a, std::string_view b) {
    if (!b.empty() && b.back() == '.') b.remove_suffix(1);
    return !b.empty() && iequals(a, b);
}

}  // namespace

std::string host_name_in(std::string_view host_header) {
    std::string_view name = trim_blanks(host_header);
    // Brackets are handled before the port is cut, because an IPv6 literal has colons of its own:
    // "[::1]:1022" gives "[::1]".
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        return std::string(close == std::string_view::npos ? name : name.substr(0, close + 1));
    }
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name = name.substr(0, colon);
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool names_this_scoreboard(std::string_view host_header, const OwnHostNames& names) {
    const std::string name = host_name_in(host_header);
    if (name.empty() || is_ip_literal(name) || name.find('.') == std::string::npos) return true;
    if (same_name(name, names.machine)) return true;
    // The name must be longer than the suffix, so a bare ".local" doesn't match.
    for (const std::string_view suffix : kPrivateSuffixes)
        if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
    return std::any_of(names.allowed.begin(), names.allowed.end(),
                       [&](const std::string& allowed) { return same_name(name, allowed); });
}

}  // namespace quadrimo
