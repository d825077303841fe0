#include "config_file.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "base/cp1252.h"
#include "errors.h"
#include "platform/files.h"
#include "base/text.h"

namespace quadrimo {
namespace {

constexpr std::string_view kSection = "INFO";

// One line of the file: its content without the line end, and the line end itself ("\r\n",
// "\n" or "" for a last line without one), so that untouched lines are written back byte for byte.
struct Line {
    std::string text;
    std::string end;
};

std::vector<Line> split_lines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t lf = content.find('\n', pos);
        if (lf == std::string::npos) {
            lines.push_back({content.substr(pos), ""});
            break;
        }
        std::size_t text_end = lf;
        if (text_end > pos && content[text_end - 1] == '\r') --text_end;
        lines.push_back({content.substr(pos, text_end - pos), content.substr(text_end, lf + 1 - text_end)});
        pos = lf + 1;
    }
    return lines;
}

// The section name when the line is a section header.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    return trim_blanks(close == std::string_view::npos ? line : line.substr(0, close));
}

// Comment lines (";") and lines without "=" hold no key.
std::optional<std::string_view> key_name(std::string_view line) {
    const std::string_view t = trim_blanks(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trim_blanks(line.substr(0, eq));
}

// Index range [first, last) of the body of the first section named INFO; first == npos when the
// file has no such section.
struct SectionRange {
    std::size_t header = std::string::npos;
    std::size_t end = 0;
};

SectionRange find_section(const std::vector<Line>& lines) {
    SectionRange r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = section_name(lines[i].text);
        if (!name) continue;
        if (r.header != std::string::npos) {
            r.end = i;
            return r;
        }
        if (iequals(*name, kSection)) r.header = i;
    }
    r.end = lines.size();
    return r;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

// The message is a page's text, Windows-1252 like every other; the system spells the path in
// UTF-8 (Windows' wide names as the C++ library gives them, and any Linux of today). Bytes that
// are not UTF-8 are a Linux name in some older encoding, kept as they are.
std::string path_for_message(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    const std::string bytes(name.begin(), name.end());
    return is_valid_utf8(bytes) ? utf8_to_cp1252(bytes) : bytes;
}

std::atomic<unsigned> g_temp_counter{0};

// The new content goes to a temporary file beside the old one and replaces it only once it is on
// the disk: a crash at any moment leaves one whole file or the other.
bool replace_durably(const std::filesystem::path& path, const std::string& content) {
    const std::filesystem::path temp =
        path.parent_path() / (path.filename().string() + "." + std::to_string(platform::process_id()) + "." +
                              std::to_string(g_temp_counter.fetch_add(1)) + ".tmp");
    return platform::replace_file_durably(temp, path, content);
}

}  // namespace

std::string set_key_in_text(std::string_view content, std::string_view key, std::string_view value) {
    std::vector<Line> lines = split_lines(std::string(content));
    // New lines follow the file's own line ends; a new file gets the Windows form, CR LF.
    const std::string eol = content.find('\n') == std::string::npos     ? "\r\n"
                            : content.find("\r\n") != std::string::npos ? "\r\n"
                                                                        : "\n";
    const std::string key_line = std::string(key) + "=" + std::string(value);

    const SectionRange section = find_section(lines);
    bool done = false;
    if (section.header != std::string::npos) {
        for (std::size_t i = section.header + 1; i < section.end; ++i) {
            const auto name = key_name(lines[i].text);
            if (name && iequals(*name, key)) {
                lines[i].text = key_line;
                done = true;
                break;
            }
        }
        if (!done) {
            // After the section's last non-blank line, so a blank line before the next section stays
            // where it was.
            std::size_t at = section.end;
            while (at > section.header + 1 && trim_blanks(lines[at - 1].text).empty()) --at;
            if (lines[at - 1].end.empty()) lines[at - 1].end = eol;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{key_line, eol});
            done = true;
        }
    }
    if (!done) {
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
        lines.push_back({"[" + std::string(kSection) + "]", eol});
        lines.push_back({key_line, eol});
    }

    std::string out;
    out.reserve(content.size() + key_line.size() + 16);
    for (const Line& l : lines) out += l.text + l.end;
    return out;
}

ConfigFile::ConfigFile(std::filesystem::path path) : path_(std::filesystem::absolute(path).lexically_normal()) {}

std::string ConfigFile::read(std::string_view key, std::string_view def) const {
    const auto content = read_file(path_);
    if (!content) return std::string(def);
    const std::vector<Line> lines = split_lines(*content);
    const SectionRange section = find_section(lines);
    if (section.header == std::string::npos) return std::string(def);
    // A key that occurs twice: the first one counts, as in the Windows profile functions.
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        const auto name = key_name(lines[i].text);
        if (!name || !iequals(*name, key)) continue;
        std::string_view value = trim_blanks(std::string_view(lines[i].text).substr(lines[i].text.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value.substr(0, kLongestValueReadBack));
    }
    return std::string(def);
}

void ConfigFile::write(std::string_view key, std::string_view value) const {
    const KeyValue change{std::string(key), std::string(value)};
    write(std::span(&change, 1));
}

ConfigWriteError ConfigFile::write_failure() const {
    return ConfigWriteError("Unable to write to " + path_for_message(path_));
}

void ConfigFile::write(std::span<const KeyValue> changes) const {
    const std::filesystem::path dir = path_.parent_path();
    if (!platform::is_writable(dir)) throw write_failure();

    std::string content;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    if (std::filesystem::exists(status)) {
        if (!platform::is_writable(path_)) throw write_failure();
        auto existing = read_file(path_);
        if (!existing) throw write_failure();
        content = std::move(*existing);
    } else if (status.type() != std::filesystem::file_type::not_found) {
        throw write_failure();
    }

    for (const KeyValue& change : changes) content = set_key_in_text(content, change.key, change.value);
    if (!replace_durably(path_, content)) throw write_failure();
}

void ConfigFile::remove_stale_temporaries() const {
    // Temporary names are "<file name>.<pid>.<counter>.tmp" (see replace_durably).
    const std::string prefix = path_.filename().string() + ".";
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path_.parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = middle.find('.');
        if (dot == std::string_view::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1)))
            continue;
        const long long pid = std::stoll(std::string(middle.substr(0, dot)));
        if (pid <= 0 || pid > INT32_MAX) continue;
        // A name with this process's own id is an earlier process's, left by a power cut: after a
        // boot the program tends to get the same id again, and this runs before it writes at all.
        if (pid != platform::process_id() && platform::process_is_running(pid)) continue;  // its writer still runs
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace quadrimo
