#pragma once
// How the component model measures text, without knowing how it will be drawn. The renderer's
// implementation measures exactly the way it draws; tests use a fake with fixed figures.
#include <cstdint>
#include <string>
#include <string_view>

namespace quadrimo {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color black{0x00, 0x00, 0x00};
inline constexpr Color lime{0x00, 0xFF, 0x00};
inline constexpr Color navy{0x00, 0x00, 0x80};
inline constexpr Color white{0xFF, 0xFF, 0xFF};

// size is in points, as the layout sets it; the character height drawn is pixel_height().
struct Font {
    std::string face;
    int size = 8;
    bool bold = false;
    Color color{};
    friend bool operator==(const Font&, const Font&) = default;
};

// The round-to-nearest-even used by every layout computation.
long long round_half_even(long double x);

// Points to pixels at 96 pixels per inch.
int pixel_height(int points);
// The point size whose pixel height is px, as a design given in pixels is stored.
int points_for_pixels(int px);

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Height of one line of text in this font, in pixels.
    virtual int line_height(const Font& font) = 0;
    // Advance width in pixels of a text held as Windows-1252 bytes.
    virtual int text_width(const Font& font, std::string_view cp1252_text) = 0;
};

}  // namespace quadrimo
