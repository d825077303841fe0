#pragma once
// The logo picture, a 250 x 61 BMP compiled into the executable from assets/logo.bmp (the pixels
// of assets/logo.jpg, decoded once by tools/make-logo.sh).
#include <cstddef>

namespace quadrimo {
extern const unsigned char logo_bmp[];
extern const std::size_t logo_bmp_size;
}  // namespace quadrimo
