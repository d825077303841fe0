#pragma once
// CONFIG.ini: a Windows profile file with the one section "INFO". Each call is one complete
// access to the file; nothing is cached between calls.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "control/errors.h"

namespace quadrimo {

// The profile reader hands back at most this many characters of a value: a longer one comes back
// cut after a restart.
inline constexpr std::size_t kLongestValueReadBack = 2047;

struct KeyValue {
    std::string key;
    std::string value;
};

class ConfigFile {
public:
    explicit ConfigFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The value of key in section INFO, or def when the file, the section or the key is missing.
    // Never fails and never creates the file.
    std::string read(std::string_view key, std::string_view def) const;

    // Stores value under key in section INFO, keeping every other line. The file is replaced
    // atomically and durably. Throws ConfigWriteError("Unable to write to <path>").
    void write(std::string_view key, std::string_view value) const;
    // The same for several keys at once, in the order given, with one replacement of the file:
    // what the separate writes would leave, at the cost of one.
    void write(std::span<const KeyValue> changes) const;

    // The failure that a write which could not be made reports.
    ConfigWriteError write_failure() const;

    // Removes the temporary files that writes of this file left behind when their process was
    // killed in the middle (those of a process still running stay). Never touches the file itself.
    void remove_stale_temporaries() const;

private:
    std::filesystem::path path_;
};

// The text of a profile file after key=value is stored in section INFO, the one edit every write
// makes: the key's first line in the section is replaced; else the line goes after the section's
// last non-blank line; else the section and the line are added at the end. Every other byte
// stays, and added lines take the file's own line end (CR LF in a file that has none yet).
std::string set_key_in_text(std::string_view content, std::string_view key, std::string_view value);

}  // namespace quadrimo
