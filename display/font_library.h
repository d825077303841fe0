#pragma once
// Faces for the screens: found by family name through the system's font lookup, replaced by our substitutes
// when the family is not installed, and completed glyph by glyph from a fallback face so that no
// character the screens show is drawn as a box. Measuring goes through the same runs of glyphs
// as drawing, so a label is as wide as what it draws.
//
// A run holds at most max_run_length characters. A text of any length is thus measured from the
// glyphs' advances alone, and any stretch of it can be drawn by rasterising only the few runs
// that cover that stretch: a pasted name of a megabyte costs the screen no more than one that
// fits.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "display/sdl_owners.h"
#include "display/text_metrics.h"

namespace quadrimo {

class FontLibrary : public TextMetrics {
public:
    // Throws when SDL_ttf cannot start.
    FontLibrary() = default;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    int line_height(const Font& font) override;
    int text_width(const Font& font, std::string_view cp1252_text) override;

    // One line of text, drawn in the font's colour on a transparent surface of
    // text_width x line_height. Null for an empty text.
    SurfacePtr render_line(const Font& font, std::string_view cp1252_text);
    // Columns from..to-1 of what render_line draws, pixel for pixel, on a surface of
    // (to - from) x line_height; only the runs that reach into those columns are rasterised.
    // Null when the stretch is empty or lies outside the text.
    SurfacePtr render_line_part(const Font& font, std::string_view cp1252_text, int from, int to);

    static constexpr std::size_t max_run_length = 256;

    // Whether the face, or the fallback behind it, has a glyph for the code point.
    bool draws(const Font& font, char32_t code_point);

    // The file that draws a family (after substitution), for diagnostics and tests.
    std::string face_file(const std::string& family, bool bold);

private:
    struct Resolved {
        std::string file;
        int index = 0;
        bool bold = false;  // the file's own weight is bold
    };
    // Both point into open_.
    struct Face {
        TTF_Font* primary = nullptr;
        TTF_Font* fallback = nullptr;
    };
    struct Run {
        TTF_Font* font;
        std::string utf8;
    };

    const Resolved& resolve(const std::string& family, bool bold);
    Face& face(const Font& font);
    std::vector<Run> runs(Face& f, std::string_view cp1252_text);
    void check_registrations();

    // First, so that SDL_ttf ends only after every font below is closed.
    TtfSession ttf_;
    std::map<std::pair<std::string, bool>, Resolved> resolved_;
    std::map<std::tuple<std::string, int, bool>, Face> faces_;
    std::map<std::tuple<std::string, int, int>, FontPtr> open_;
    int application_fonts_ = -1;
};

}  // namespace quadrimo
