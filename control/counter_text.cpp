/*
 * Turns counter text into a signed 32-bit number and back, and steps or displays that number. The
 * parse moves one index through blanks, sign, prefix and digits, and a character out of place ends
 * in an error quoting the whole input. Stepping parses, adds with wrap-around and converts afresh,
 * so "$0F" counted up becomes "16".
 */
#include "counter_text.h"

#include "errors.h"
#include "base/text.h"

#include <cstdio>

namespace quadrimo {
namespace {

[[noreturn]] void fail(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::int32_t parse_counter(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) fail(text);

    std::uint32_t magnitude = 0;
    if (hex) {
        int significant = 0;
        for (; i < n; ++i) {
            const int d = hex_digit_value(text[i]);
            if (d < 0) fail(text);
            // Leading zeros don't count towards the eight digits that fill 32 bits: "$000000001"
            // reads as 1, while a ninth significant digit would shift the first one out.
            if (magnitude != 0 || d != 0) ++significant;
            if (significant > 8) fail(text);
            magnitude = (magnitude << 4) | static_cast<std::uint32_t>(d);
        }
    } else {
        // Accumulated in 64 bits and checked after every digit, so no length of input overflows.
        std::uint64_t value = 0;
        // The negative range reaches one further, so "-2147483648" parses while "2147483648"
        // fails.
        const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
        for (; i < n; ++i) {
            if (text[i] < '0' || text[i] > '9') fail(text);
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (value > limit) fail(text);
        }
        magnitude = static_cast<std::uint32_t>(value);
    }
    // A hexadecimal pattern is negated as a 32-bit pattern too, so "-$FFFFFFFF" reads as 1.
    const std::uint32_t bits = negative ? 0U - magnitude : magnitude;
    return static_cast<std::int32_t>(bits);
}

std::string counter_text(std::int32_t value) { return std::to_string(value); }

std::int32_t wrap_step(std::int32_t value, bool up) {
    // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 counted up
    // gives -2147483648.
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(up ? bits + 1U : bits - 1U);
}

std::string step_counter(std::string_view text, bool up) { return counter_text(wrap_step(parse_counter(text), up)); }

std::string format_chronometer(std::int32_t n) {
    char buf[32];
    // Minutes don't roll over into hours, so 3675 gives "61:15"; both parts keep the sign, so -75
    // gives "-01:-15".
    std::snprintf(buf, sizeof buf, "%.2d:%.2d", static_cast<int>(n / 60), static_cast<int>(n % 60));
    return buf;
}

}  // namespace quadrimo
