#pragma once
// Writes small MO files for the tests, in the layout msgfmt produces: the 28-byte header, the
// table of originals, the table of translations, then the strings, each followed by a NUL.
#include <cstdint>
#include <string>
#include <vector>

namespace quadrimo::test {

struct MoEntry {
    std::string id;
    std::string text;
};

inline constexpr const char* utf8_header =
    "Project-Id-Version: test\nMIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n";

inline void put_word(std::string& out, std::uint32_t value, bool big_endian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

// The entries are written in the order given; the header, if wanted, is an entry with an empty id.
inline std::string make_mo(const std::vector<MoEntry>& entries, bool big_endian = false) {
    const auto n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    std::uint32_t next = translations + 8 * n;
    std::string tables;
    std::string strings;
    std::vector<std::uint32_t> original_offsets;
    for (const auto& e : entries) {
        original_offsets.push_back(next + static_cast<std::uint32_t>(strings.size()));
        strings += e.id;
        strings.push_back('\0');
    }
    std::vector<std::uint32_t> translation_offsets;
    for (const auto& e : entries) {
        translation_offsets.push_back(next + static_cast<std::uint32_t>(strings.size()));
        strings += e.text;
        strings.push_back('\0');
    }
    std::string out;
    put_word(out, 0x950412de, big_endian);
    put_word(out, 0, big_endian);
    put_word(out, n, big_endian);
    put_word(out, originals, big_endian);
    put_word(out, translations, big_endian);
    put_word(out, 0, big_endian);
    put_word(out, 0, big_endian);
    for (std::uint32_t i = 0; i < n; ++i) {
        put_word(out, static_cast<std::uint32_t>(entries[i].id.size()), big_endian);
        put_word(out, original_offsets[i], big_endian);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        put_word(out, static_cast<std::uint32_t>(entries[i].text.size()), big_endian);
        put_word(out, translation_offsets[i], big_endian);
    }
    return out + strings;
}

// Overwrites one 32-bit word of a little-endian MO image, to build hostile files.
inline void patch_word(std::string& mo, std::size_t offset, std::uint32_t value) {
    std::string word;
    put_word(word, value, false);
    mo.replace(offset, 4, word);
}

}  // namespace quadrimo::test
