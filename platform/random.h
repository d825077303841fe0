#pragma once
// Random bytes that another machine cannot guess, from the system's own source: what a secret
// handed to a browser is made of.
#include <cstddef>
#include <span>

namespace quadrimo::platform {

// Fills out from the system's cryptographic random source (getrandom on Linux, BCryptGenRandom
// on Windows). Throws std::system_error when the system gives none.
void fill_random(std::span<unsigned char> out);

}  // namespace quadrimo::platform
