#pragma once
// State, captions, pages and CONFIG.ini hold 8-bit Windows-1252 text; the translation lookup and
// the drawing speak UTF-8. These functions are the only crossing between the two.
#include <string>
#include <string_view>

namespace quadrimo {

// Characters that Windows-1252 lacks, and malformed UTF-8 sequences, become "?".
std::string utf8_to_cp1252(std::string_view utf8);

// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control characters of the same value, as Windows itself does.
std::string cp1252_to_utf8(std::string_view cp1252);

// The character a Windows-1252 byte stands for, with the same five C1 exceptions.
char32_t cp1252_code_point(char byte);

// The UTF-8 form of one code point, appended to out.
void append_utf8(std::string& out, char32_t code_point);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quadrimo
