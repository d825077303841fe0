#pragma once
// Counter text: every count is held as the decimal text of a signed 32-bit integer. The parse
// accepts more than the conversion writes (blanks before, a sign, leading zeros, hexadecimal
// prefixes), because hand-edited CONFIG.ini files are read back as they are.
#include <cstdint>
#include <string>
#include <string_view>

namespace quadrimo {

// Throws ConversionError("'<text>' is not a valid integer value").
std::int32_t parse_counter(std::string_view text);

// The text of value in the form the conversion writes: optional "-", digits, no leading zeros.
std::string counter_text(std::int32_t value);

// Parses text, adds one (up) or subtracts one, wrapping in 32-bit two's complement, and returns
// the text of the result. Throws like parse_counter.
std::string step_counter(std::string_view text, bool up);

// The chronometer as the screens show it: "%.2d:%.2d" of the minutes and seconds of n, both
// truncated toward zero.
std::string format_chronometer(std::int32_t n);

// One up or one down with wrap-around at both ends.
std::int32_t wrap_step(std::int32_t value, bool up);

}  // namespace quadrimo
