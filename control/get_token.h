#pragma once
#include <string>
#include <string_view>

namespace quadrimo {

// The piece of text with the given index (from 0), pieces being cut at separator, CR and LF.
// CR and LF are skipped at the start of a piece; a single or double quote opens a stretch in which
// nothing ends the piece; empty pieces are not counted.
// Throws TokenIndexError("List index out of bounds (<index>)") when there is no such piece.
std::string token_at(std::string_view text, int index, char separator);

}  // namespace quadrimo
