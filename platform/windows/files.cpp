#include "platform/files.h"

#include <windows.h>

#include <memory>
#include <string>

namespace quadrimo::platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

bool write_all(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::filesystem::path executable_dir() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return std::filesystem::current_path();
        // A name that fills the buffer may have been cut: try again with more room.
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}

// The read-only attribute means nothing on a folder (Explorer uses it for its own purposes); a
// folder the user may not write into shows up when the temporary file cannot be made.
bool is_writable(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// FlushFileBuffers brings the new content to the disk; MOVEFILE_WRITE_THROUGH returns only once
// the replace itself is on the disk, as the folder's fsync does on Linux.
bool replace_file_durably(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::string_view content) {
    bool ok = false;
    {
        const HANDLE raw =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) return false;
        const std::unique_ptr<void, HandleCloser> file(raw);
        ok = write_all(raw, content) && FlushFileBuffers(raw);
    }
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

long long process_id() { return static_cast<long long>(GetCurrentProcessId()); }

bool process_is_running(long long id) {
    if (id <= 0 || id > 0xFFFFFFFFll) return false;
    const HANDLE raw = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // Another user's process that we may not look at still runs.
    if (!raw) return GetLastError() == ERROR_ACCESS_DENIED;
    const std::unique_ptr<void, HandleCloser> process(raw);
    DWORD code = 0;
    return GetExitCodeProcess(raw, &code) && code == STILL_ACTIVE;
}

}  // namespace quadrimo::platform
