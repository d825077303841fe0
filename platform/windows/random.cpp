#include "platform/random.h"

// bcrypt.h uses the types of windows.h without including it.
#include <windows.h>
#include <bcrypt.h>

#include <limits>
#include <system_error>

namespace quadrimo::platform {

void fill_random(std::span<unsigned char> out) {
    constexpr std::size_t most = std::numeric_limits<ULONG>::max();
    for (std::size_t filled = 0; filled < out.size();) {
        const ULONG n = static_cast<ULONG>(out.size() - filled < most ? out.size() - filled : most);
        // A negative NTSTATUS is a failure.
        const LONG status = BCryptGenRandom(nullptr, out.data() + filled, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) throw std::system_error(static_cast<int>(status), std::system_category(), "BCryptGenRandom");
        filled += n;
    }
}

}  // namespace quadrimo::platform
