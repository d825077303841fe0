#pragma once
// The request handler reads no query-string syntax: it normalises the raw parameter text and cuts
// it at "=". Team names alone are percent-decoded afterwards.
#include <cstddef>
#include <string>
#include <string_view>

#include "config_file.h"

namespace quadrimo {

// A team name is refused when it is longer than CONFIG.ini gives back after a restart.
inline constexpr std::size_t kLongestName = kLongestValueReadBack;

// The longest parameter text that the prompt page sends for a name that can be kept: the longer
// field name and "=", then each character of the name as up to three bytes of UTF-8 (the
// Windows-1252 characters beyond Latin-1, such as the euro sign, take three), each byte a percent
// escape of three characters.
inline constexpr std::size_t kLongestParameter = sizeof("nome-visitante=") - 1 + kLongestName * 3 * 3;

// Removes the first CR and the first LF (they join a body and a query text), turns "+" into
// blanks and a..z into A..Z; every other byte stays.
std::string normalise_params(std::string_view params);

// A team name as typed in the prompt: "%" and two hexadecimal digits become that byte; well-formed
// multi-byte UTF-8 becomes Windows-1252; letters, accented ones included, become capitals. Control
// characters are dropped, decoded or raw: C0, DEL, the C1 code points U+0080..U+009F of UTF-8, and
// the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which Windows-1252 leaves without a character.
std::string decode_name(std::string_view value);

// Capitals of Windows-1252 text: a..z and the accented small letters; sharp s has none.
std::string upper_cp1252(std::string_view text);

}  // namespace quadrimo
