#include "config_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "errors.h"
#include "text.h"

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

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool sync_folder(int folder) { return ::fsync(folder) == 0; }

// set_key_in_text into out, whose storage successive writes reuse.
void set_key_into(std::string_view content, std::string_view key, std::string_view value, std::string& out) {
    // New lines follow the file's own line ends; a new file gets the Windows form, CR LF.
    const std::string_view eol = content.find('\n') == std::string_view::npos     ? "\r\n"
                                 : content.find("\r\n") != std::string_view::npos ? "\r\n"
                                                                                  : "\n";
    out.clear();
    out.reserve(content.size() + key.size() + value.size() + 16);
    const auto key_line = [&] {
        out += key;
        out += '=';
        out += value;
    };

    // Walks the lines as offsets into content, so untouched bytes are copied once, whole.
    bool in_section = false;
    // Within the section: the offset just after its last non-blank line (the header to begin
    // with), and whether that line has a line end of its own.
    std::size_t insert_at = 0;
    bool insert_after_ended = true;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t lf = content.find('\n', pos);
        const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
        std::size_t text_end = lf == std::string_view::npos ? content.size() : lf;
        if (lf != std::string_view::npos && text_end > pos && content[text_end - 1] == '\r') --text_end;
        const std::string_view text = content.substr(pos, text_end - pos);
        const auto name = section_name(text);
        if (in_section && name) break;  // the section ends at the next header
        if (in_section) {
            const auto line_key = key_name(text);
            if (line_key && iequals(*line_key, key)) {
                out.append(content.substr(0, pos));
                key_line();
                out.append(content.substr(text_end));
                return;
            }
            if (!trim_blanks(text).empty()) {
                insert_at = next;
                insert_after_ended = lf != std::string_view::npos;
            }
        } else if (name && iequals(*name, kSection)) {
            in_section = true;
            insert_at = next;
            insert_after_ended = lf != std::string_view::npos;
        }
        pos = next;
    }
    if (in_section) {
        // After the section's last non-blank line, so a blank line before the next section stays
        // where it was.
        out.append(content.substr(0, insert_at));
        if (!insert_after_ended) out += eol;
        key_line();
        out += eol;
        out.append(content.substr(insert_at));
        return;
    }
    out.append(content);
    if (!content.empty() && content.back() != '\n') out += eol;
    out += '[';
    out += kSection;
    out += ']';
    out += eol;
    key_line();
    out += eol;
}

std::atomic<unsigned> g_temp_counter{0};

// Reads the whole file behind fd into content, reusing its storage.
bool read_all(int fd, std::string& content) {
    content.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.append(chunk, static_cast<std::size_t>(n));
    }
}

// The new content goes to a temporary file beside the old one, reaches the disk, and only then
// replaces the old file by a rename: a crash at any moment leaves one whole file or the other.
// folder is an open descriptor of the folder that holds path.
bool replace_durably(const std::filesystem::path& path, const std::string& content, mode_t mode, int folder) {
    const std::filesystem::path dir = path.parent_path();
    const std::filesystem::path temp =
        dir / (path.filename().string() + "." + std::to_string(::getpid()) + "." +
               std::to_string(g_temp_counter.fetch_add(1)) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return sync_folder(folder);
}

// The folder's descriptor, held from one write to the next for the fsync that makes a rename
// durable, which spares every write an open and a close of the folder. It is opened again whenever the path leads to another folder than the one held (moved, replaced
// or mounted over), and after a failed fsync, so that it always syncs the folder the file is in.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { drop(); }

    // The descriptor of dir, whose stat the caller has just taken; -1 when it cannot be opened.
    int of(const std::filesystem::path& dir, const struct stat& now) {
        if (fd_ >= 0 && device_ == now.st_dev && inode_ == now.st_ino) return fd_;
        drop();
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) != 0) drop();
        device_ = st.st_dev;
        inode_ = st.st_ino;
        return fd_;
    }
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace

// What successive writes reuse; one write at a time.
struct ConfigFile::WriteState {
    std::mutex mutex;
    HeldFolder folder;
    std::string content;  // the file as read
    std::string text;     // the file as it will be written
};

namespace {
// Root passes every permission check, so a file or folder whose mode grants nobody write access
// is taken as read-only explicitly; the profile functions behave that way for every user.
bool writable(const std::filesystem::path& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}
}  // namespace

std::string set_key_in_text(std::string_view content, std::string_view key, std::string_view value) {
    std::string out;
    set_key_into(content, key, value, out);
    return out;
}

ConfigFile::ConfigFile(std::filesystem::path path)
    : path_(std::filesystem::absolute(path).lexically_normal()), write_state_(std::make_shared<WriteState>()) {}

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
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value.substr(0, kLongestValueReadBack));
    }
    return std::string(def);
}

void ConfigFile::write(std::string_view key, std::string_view value) const {
    const auto failure = [this] { return ConfigWriteError("Unable to write to " + path_.string()); };
    std::lock_guard lock(write_state_->mutex);
    WriteState& w = *write_state_;

    const std::filesystem::path dir = path_.parent_path();
    struct stat dir_st {};
    if (::stat(dir.c_str(), &dir_st) != 0 || !writable(dir, dir_st)) throw failure();

    mode_t mode = 0644;
    w.content.clear();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && writable(path_, st) && read_all(fd, w.content);
        ok = ::close(fd) == 0 && ok;
        if (!ok) throw failure();
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw failure();
    }

    set_key_into(w.content, key, value, w.text);
    const int folder = w.folder.of(dir, dir_st);
    if (folder < 0) throw failure();
    if (!replace_durably(path_, w.text, mode, folder)) {
        w.folder.drop();  // a failed fsync is not reported twice: the next write syncs a fresh one
        throw failure();
    }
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
        if (pid <= 0 || pid > INT32_MAX || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // its writer still runs
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace quadrimo
