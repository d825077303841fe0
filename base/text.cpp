/*
 * Compares and trims bytes without allocating or consulting the locale. The comparisons all rest
 * on one case fold, applied to both sides, and on the prefix test built from it.
 */
#include "base/text.h"

namespace quadrimo {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && istarts_with(a, b); }

bool istarts_with(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_upper(text[i]) != ascii_upper(prefix[i])) return false;
    return true;
}

bool icontains(std::string_view text, std::string_view needle) {
    // Adding on the left avoids an unsigned underflow when the needle is longer than the text; an
    // empty needle matches at once.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (istarts_with(text.substr(i), needle)) return true;
    return false;
}

std::string_view trim_blanks(std::string_view text) {
    // A CR goes only from the end, along with the blanks before it.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace quadrimo
