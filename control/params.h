#pragma once
// The request handler reads no query-string syntax: it normalises the raw parameter text and cuts
// it at "=". Team names alone are percent-decoded afterwards.
#include <string>
#include <string_view>

namespace quadrimo {

// Removes the first CR and the first LF (they join a body and a query text), turns "+" into
// blanks and a..z into A..Z; every other byte stays.
std::string normalise_params(std::string_view params);

// A team name as typed in the prompt: "%" and two hexadecimal digits become that byte (control
// characters, decoded or raw, are dropped); well-formed multi-byte UTF-8 becomes Windows-1252; letters,
// accented ones included, become capitals.
std::string decode_name(std::string_view value);

// Capitals of Windows-1252 text: a..z and the accented small letters; sharp s has none.
std::string upper_cp1252(std::string_view text);

}  // namespace quadrimo
