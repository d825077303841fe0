#pragma once
// Files and processes, where Linux and Windows differ: the folder the program was started from,
// the durable replace that keeps CONFIG.ini whole through a crash, and whether the process that
// left a temporary file behind still runs.
#include <filesystem>
#include <string_view>

namespace quadrimo::platform {

// The folder of the running executable, whatever the working folder.
std::filesystem::path executable_dir();

// Whether the program may write the file or folder. A file or folder marked read-only counts as
// such even for an administrator, as the profile functions treat it.
bool is_writable(const std::filesystem::path& path);

// Writes content into temp (a new file beside target), brings it to the disk and only then puts it
// in target's place, so that a crash at any moment leaves one whole file or the other. target
// keeps its permissions. On failure temp is gone and target untouched.
bool replace_file_durably(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::string_view content);

// This process's id, and whether a process with the given id still runs.
long long process_id();
bool process_is_running(long long id);

}  // namespace quadrimo::platform
