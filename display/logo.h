#pragma once
// The logo picture, a 250 x 61 JPEG compiled into the executable from assets/logo.jpg.
#include <cstddef>

namespace quadrimo {
extern const unsigned char logo_jpeg[];
extern const std::size_t logo_jpeg_size;
}  // namespace quadrimo
