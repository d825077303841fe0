#include "platform/session.h"

#include <malloc.h>

#include <iostream>

namespace quadrimo::platform {

std::optional<std::string> system_locale() { return std::nullopt; }

void print_to_starting_console(std::string_view text) { std::cout << text << std::flush; }

void end_on_system_request(std::function<void()>) {}

void keep_large_allocations_in_the_heap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace quadrimo::platform
