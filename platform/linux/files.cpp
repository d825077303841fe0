/*
 * Replaces a file by way of a temporary one, and answers questions about paths and processes from
 * system calls, keeping no state between calls. The new content is written, synced and closed
 * before the rename, which happens only if all of that succeeded. Failures come back as false,
 * except in executable_dir, which throws.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quadrimo::platform {
namespace {

bool write_all(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // One write may take only part of the data: after 4096 of 10000 bytes, the next call
        // starts at offset 4096 with 5904 left.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool sync_folder(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::filesystem::path executable_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Root passes every permission check, so a file or folder whose mode grants nobody write access
// is taken as read-only explicitly.
bool is_writable(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

// The rename is atomic; the folder's fsync makes the new name itself durable.
bool replace_file_durably(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::string_view content) {
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // O_EXCL refuses a temp that already exists, and this early return leaves that file alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return sync_folder(target.parent_path());
}

long long process_id() { return ::getpid(); }

bool process_is_running(long long id) {
    // To kill, zero and negative ids mean process groups.
    if (id <= 0 || id > INT32_MAX) return false;
    // Signal 0 delivers nothing and only checks; EPERM means the process exists but may not be
    // signalled.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace quadrimo::platform
