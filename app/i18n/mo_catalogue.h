#pragma once
// A GNU gettext MO catalogue, read whole into memory. The file comes from outside the program, so
// every offset in it is checked against its size; a file that fails any check is treated as no
// catalogue at all.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quadrimo {

class MoCatalogue {
public:
    // Catalogues larger than this are refused rather than read into memory.
    static constexpr std::size_t max_file_size = 64u << 20;

    // An invalid catalogue: no entries, no header.
    MoCatalogue() = default;

    // Parses the bytes of an MO file in either byte order.
    static MoCatalogue parse(std::string_view bytes);

    // Reads and parses a file; unreadable or oversized files give an invalid catalogue. The path
    // stays a path to the end: on Windows a narrow one would be read in the ANSI code page, and
    // a folder such as C:\Users\João would not be found.
    static MoCatalogue read_file(const std::filesystem::path& path);

    bool valid() const { return valid_; }

    // The translation of a message id, or nothing when the catalogue has no usable entry for it.
    // Plural entries give their first form; a message context is part of the id, as gettext
    // stores it.
    std::optional<std::string_view> find(std::string_view msgid) const;

    // Whether the header entry declares "Content-Type: ...charset=UTF-8..." on one of its lines.
    bool declares_utf8() const;

    std::size_t size() const { return entries_.size(); }

private:
    bool valid_ = false;
    std::optional<std::string> header_;
    // Transparent, so that a lookup from any thread searches by the caller's view without
    // building a key.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> entries_;
};

}  // namespace quadrimo
