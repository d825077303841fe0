/*
 * Converts text between UTF-8 and Windows-1252 one code point at a time, through a table for the
 * 32 bytes where the code page departs from Latin-1. Towards Windows-1252, a strict decoder yields
 * the code point, which is then looked up backwards in the table; the other way, the table gives
 * the code point and the encoder writes it out. The validity check runs on the same decoder, so
 * text it accepts never takes the malformed branch of the conversion.
 */
#include "base/cp1252.h"

#include <array>
#include <cstdint>

namespace quadrimo {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// U+20AC sits at index 0 and gives 0x80. U+0080 is in neither range nor the table, so it becomes
// ?, whereas U+0081 maps to itself.
char to_byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

// Each byte after the first carries six bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Decodes one sequence at s[i]; returns its length, or 0 when it is malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        // The smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else return 0;
    // Tested before any continuation byte is read, so a sequence cut off by the end of the text is
    // not read past it.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string utf8_to_cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t len = decode(utf8, i, cp);
        if (len == 0) {
            out += '?';
            // Skips one byte only, so decoding resumes at the next possible start: a truncated E2
            // 82 gives two question marks.
            ++i;
        } else {
            out += to_byte(cp);
            i += len;
        }
    }
    return out;
}

std::string cp1252_to_utf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) append_utf8(out, cp1252_code_point(c));
    return out;
}

char32_t cp1252_code_point(char byte) {
    // char may be signed; the conversion makes byte 0x80 compare as 128 and index the table at 0.
    const auto b = static_cast<std::uint8_t>(byte);
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const std::size_t len = decode(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace quadrimo
