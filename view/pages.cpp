/*
 * Wraps each page's embedded bytes in a view without copying them; the length comes from the size
 * symbol, not from a terminating zero.
 */
#include "view/pages.h"

#include <cstddef>

namespace quadrimo {

extern const unsigned char live_html[];
extern const std::size_t live_html_size;
extern const unsigned char overlay_html[];
extern const std::size_t overlay_html_size;

std::string_view live_page() { return {reinterpret_cast<const char*>(live_html), live_html_size}; }
std::string_view overlay_page() { return {reinterpret_cast<const char*>(overlay_html), overlay_html_size}; }

}  // namespace quadrimo
