/*
 * Scans the text once from the left, cutting one piece per round and counting those that aren't
 * empty until the wanted index comes up; a negative index matches none and throws.
 */
#include "get_token.h"

#include "errors.h"

namespace quadrimo {

std::string token_at(std::string_view text, int index, char separator) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    int count = 0;
    for (;;) {
        while (i < n && (text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= n) break;
        const std::size_t start = i;
        while (i < n) {
            const char c = text[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = text.find(c, i + 1);
                // An unclosed quote takes the rest of the text into the piece.
                i = close == std::string_view::npos ? n : close + 1;
                continue;
            }
            if (c == separator || c == '\r' || c == '\n') break;
            ++i;
        }
        const std::string_view piece = text.substr(start, i - start);
        if (i < n && text[i] == separator) ++i;
        // With '|' as separator, "a||b" at index 1 gives "b".
        if (!piece.empty()) {
            if (count == index) return std::string(piece);
            ++count;
        }
    }
    throw TokenIndexError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace quadrimo
