#include "platform/session.h"

#include <malloc.h>

#include <cstdlib>

namespace quadrimo::platform {

std::optional<std::string> locale_setting(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void end_on_system_request(std::function<void()>) {}

void keep_large_allocations_in_the_heap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace quadrimo::platform
