#include "display/text_metrics.h"

#include <cmath>

namespace quadrimo {

long long round_half_even(long double x) {
    long double lower = std::floor(x);
    long double diff = x - lower;
    long long n = static_cast<long long>(lower);
    if (diff > 0.5L) return n + 1;
    if (diff < 0.5L) return n;
    return (n % 2 == 0) ? n : n + 1;
}

int pixel_height(int points) { return static_cast<int>(round_half_even(static_cast<long double>(points) * 96 / 72)); }

// A design holds its faces in pixels; the form stores them as whole points, as the design
// platform does (72/96 of the pixels, halves away from zero).
int points_for_pixels(int px) { return (px * 72 + 48) / 96; }

}  // namespace quadrimo
