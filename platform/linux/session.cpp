#include "platform/session.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <iostream>

namespace quadrimo::platform {

std::optional<std::string> system_locale() { return std::nullopt; }

void print_to_starting_console(std::string_view text) { std::cout << text << std::flush; }

void end_on_system_request(std::function<void()>) {}

void keep_large_allocations_in_the_heap() {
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

}  // namespace quadrimo::platform
