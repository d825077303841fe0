#include "app/i18n/mo_catalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "base/cp1252.h"
#include "base/text.h"

namespace quadrimo {
namespace {

constexpr std::uint32_t mo_magic = 0x950412de;
constexpr std::uint64_t header_size = 28;

class Reader {
public:
    Reader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    // Callers check the bounds first; offsets here are always inside the buffer.
    std::uint32_t word(std::uint64_t offset) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + offset);
        if (big_endian_)
            return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                   std::uint32_t{p[3]};
        return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]};
    }

    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    // A string table entry: its length word, then its offset word. msgfmt writes a NUL after
    // each string; it is not part of the length and is not required here.
    std::optional<std::string_view> string_at(std::uint64_t descriptor) const {
        const std::uint64_t length = word(descriptor);
        const std::uint64_t offset = word(descriptor + 4);
        if (!fits(offset, length)) return std::nullopt;
        return bytes_.substr(offset, length);
    }

private:
    std::string_view bytes_;
    bool big_endian_;
};

std::string_view before_nul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

MoCatalogue MoCatalogue::parse(std::string_view bytes) {
    MoCatalogue catalogue;
    if (bytes.size() < header_size || bytes.size() > max_file_size) return catalogue;

    bool big_endian = false;
    if (Reader(bytes, false).word(0) != mo_magic) {
        if (Reader(bytes, true).word(0) != mo_magic) return catalogue;
        big_endian = true;
    }
    const Reader in(bytes, big_endian);
    // Major revisions 0 and 1 share the layout this reader needs; later ones may not.
    if ((in.word(4) >> 16) > 1) return catalogue;

    const std::uint64_t count = in.word(8);
    const std::uint64_t originals = in.word(12);
    const std::uint64_t translations = in.word(16);
    if (!in.fits(originals, count * 8) || !in.fits(translations, count * 8)) return catalogue;

    catalogue.entries_.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto original = in.string_at(originals + i * 8);
        const auto translation = in.string_at(translations + i * 8);
        if (!original || !translation) {
            catalogue.entries_.clear();
            return catalogue;
        }
        if (original->empty()) {
            if (!catalogue.header_) catalogue.header_ = std::string(*translation);
            continue;
        }
        // An id with a plural form is stored as "singular\0plural"; the program asks by the
        // singular and shows the first translated form.
        const std::string_view key = before_nul(*original);
        const std::string_view text = before_nul(*translation);
        // An empty or malformed translation would blank a caption or garble a page; the text as
        // written is the better fallback.
        if (text.empty() || !is_valid_utf8(text)) continue;
        catalogue.entries_.emplace(std::string(key), std::string(text));
    }
    catalogue.valid_ = true;
    return catalogue;
}

MoCatalogue MoCatalogue::read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string bytes;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > max_file_size) return {};
    }
    if (file.bad()) return {};
    return parse(bytes);
}

std::optional<std::string_view> MoCatalogue::find(std::string_view msgid) const {
    if (msgid.empty()) return std::nullopt;
    const auto it = entries_.find(msgid);
    if (it == entries_.end()) return std::nullopt;
    return std::string_view(it->second);
}

bool MoCatalogue::declares_utf8() const {
    if (!header_) return false;
    std::string_view rest = *header_;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
        constexpr std::string_view field = "Content-Type: ";
        if (istarts_with(line, field) && icontains(line.substr(field.size()), "CHARSET=UTF-8")) return true;
    }
    return false;
}

}  // namespace quadrimo
