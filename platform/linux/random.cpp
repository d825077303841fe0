#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace quadrimo::platform {

// Without flags, getrandom waits only until the kernel's pool was first seeded, early at boot,
// and never returns bytes from an unseeded pool.
void fill_random(std::span<unsigned char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
}

}  // namespace quadrimo::platform
