#pragma once
// The byte rules that the profile file, the request reader, the catalogue reader and the font
// matching share. Case is folded for a..z only: the keys, header names and face names they
// compare are ASCII, and Windows-1252 letters above 0x7F must never match their capitals there.
#include <string_view>

namespace quadrimo {

char ascii_upper(char c);

bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);
bool icontains(std::string_view text, std::string_view needle);

// Without the blanks and tabs at both ends and a CR at the end, as a line read with either
// line end is taken.
std::string_view trim_blanks(std::string_view text);

// 0..15 for a hexadecimal digit of either case, -1 for any other byte.
int hex_digit_value(char c);

}  // namespace quadrimo
