/*
 * Fits the process to the system it runs under: allocator thresholds, thread priority, the open
 * file limit and the readiness message to a service manager. These are best effort, so a failed
 * call is not reported.
 */
#include "platform/session.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace quadrimo::platform {

std::optional<std::string> system_locale() { return std::nullopt; }

void print_to_starting_console(std::string_view text) { std::cout << text << std::flush; }

void end_on_system_request(std::function<void()>) {}

void keep_large_allocations_in_the_heap() {
    // Blocks below 32 MiB come from the heap, and up to 64 MiB free at its top is kept rather than
    // returned to the kernel.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void lower_this_threads_priority() {
    // On Linux a thread's nice value is its own: this leaves the program's other threads as they are.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void report_first_frame_shown() {
    const char* named = std::getenv("NOTIFY_SOCKET");
    if (named == nullptr) return;
    const std::string_view path(named);
    // A path, or after '@' a name in the abstract namespace; anything else is not systemd's.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() < 2 || path.size() >= sizeof(address.sun_path) || (path[0] != '/' && path[0] != '@')) return;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The kernel knows an abstract name by its leading zero byte.
    if (path[0] == '@') address.sun_path[0] = '\0';
    const int channel = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (channel < 0) return;
    static constexpr std::string_view ready = "READY=1";
    // The address length counts just the name's bytes, since trailing zeros would become part of
    // an abstract name: "@abc" gives the offset of sun_path plus 4.
    sendto(channel, ready.data(), ready.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size()));
    close(channel);
}

}  // namespace quadrimo::platform
