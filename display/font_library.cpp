/*
 * Turns a font request into open SDL_ttf handles, then measures and rasterises single lines of
 * CP1252 text with them. A request goes from family and weight to a file, and from there to a pair
 * of handles, primary and fallback; each step is cached, and requests that end at the same file,
 * size and style share one handle. The text is then cut into runs of one handle each, and
 * measuring and drawing both walk these runs, so their columns agree. Every public call first
 * compares the count of registered fonts, since a new one can change what a name finds.
 */
#include "display/font_library.h"

#include <algorithm>
#include <stdexcept>

#include "base/cp1252.h"
#include "base/text.h"
#include "platform/fonts.h"

namespace quadrimo {
namespace {

struct Substitute {
    const char* family;
    const char* wanted;
    bool bold;
};

// What draws a display face that is neither installed nor registered: seven segments for the
// digit faces, a plain readable bold face for the lettering face and everything else.
Substitute substitute_for(const std::string& family, bool bold) {
    if (iequals(family, "Bold LED Board-7")) return {"DSEG7 Classic", family.c_str(), true};
    if (iequals(family, "Digital Counter 7")) return {"DSEG7 Classic", family.c_str(), bold};
    return {"DejaVu Sans", family.c_str(), true};
}

constexpr const char* fallback_family = "DejaVu Sans";

using Match = platform::FontMatch;

Match match(const char* family, bool bold) { return platform::match_font(family, bold); }

}  // namespace

void FontLibrary::check_registrations() {
    // Fonts that the program registers at run time change what a family name finds; the
    // count of application fonts tells when that happened.
    const int count = platform::private_font_count();
    if (count == application_fonts_) return;
    application_fonts_ = count;
    // open_ stays: its handles are keyed by file, which a registration does not change. A Face
    // reference taken earlier dies here, so it must not be kept across a registration.
    resolved_.clear();
    faces_.clear();
}

const FontLibrary::Resolved& FontLibrary::resolve(const std::string& family, bool bold) {
    auto key = std::make_pair(family, bold);
    if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
    Match m = match(family.c_str(), bold);
    // The lookup may answer with another family than the one asked for, so the returned name is
    // compared as well.
    if (!iequals(m.family, family) || m.file.empty()) {
        Substitute sub = substitute_for(family, bold);
        Match s = match(sub.family, sub.bold);
        // The substitute wins when it was found under its own name, or when the first lookup gave
        // no file. Otherwise the system's own replacement in m stays.
        if (iequals(s.family, sub.family) || m.file.empty()) m = s;
    }
    Resolved r{m.file, m.index, m.bold};
    return resolved_.emplace(key, r).first->second;
}

std::string FontLibrary::face_file(const std::string& family, bool bold) {
    check_registrations();
    return resolve(family, bold).file;
}

FontLibrary::Face& FontLibrary::face(const Font& font) {
    check_registrations();
    const int px = pixel_height(font.size);
    auto key = std::make_tuple(font.face, px, font.bold);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;

    auto open = [&](const Resolved& r, bool want_bold) -> TTF_Font* {
        if (r.file.empty() || px <= 0) return nullptr;
        // Emboldened by the renderer only when the file itself is not a bold face.
        const bool embolden = want_bold && !r.bold;
        // The style is set on the handle itself, so plain and emboldened need separate ones: face
        // index 1 gives 2 plain and 3 emboldened.
        auto k = std::make_tuple(r.file, r.index * 2 + (embolden ? 1 : 0), px);
        if (auto it = open_.find(k); it != open_.end()) return it->second.get();
        // SDL_ttf's sizes are points at 72 per inch: the pixel height itself.
        FontPtr f(TTF_OpenFontIndex(r.file.c_str(), px, r.index));
        if (!f) return nullptr;
        if (embolden) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
        return open_.emplace(k, std::move(f)).first->second.get();
    };
    Face f;
    f.primary = open(resolve(font.face, font.bold), font.bold);
    f.fallback = open(resolve(fallback_family, true), true);
    // From here primary is null only when fallback is null too, so callers test primary alone.
    if (!f.primary) f.primary = f.fallback;
    return faces_.emplace(key, f).first->second;
}

std::vector<FontLibrary::Run> FontLibrary::runs(Face& f, std::string_view cp1252_text) {
    std::vector<Run> out;
    std::size_t length = 0;
    for (char byte : cp1252_text) {
        const char32_t cp = cp1252_code_point(byte);
        TTF_Font* use = f.primary;
        // A character that neither face has stays with the primary.
        if (f.fallback && f.fallback != f.primary && !TTF_GlyphIsProvided32(f.primary, cp) &&
            TTF_GlyphIsProvided32(f.fallback, cp))
            use = f.fallback;
        // Cuts depend on the text and faces alone, so each pass finds the same ones: 600
        // characters in one face give runs of 256, 256 and 88.
        if (out.empty() || out.back().font != use || length == max_run_length) {
            out.push_back({use, {}});
            length = 0;
        }
        append_utf8(out.back().utf8, cp);
        ++length;
    }
    return out;
}

bool FontLibrary::draws(const Font& font, char32_t code_point) {
    Face& f = face(font);
    return (f.primary && TTF_GlyphIsProvided32(f.primary, code_point)) ||
           (f.fallback && TTF_GlyphIsProvided32(f.fallback, code_point));
}

int FontLibrary::line_height(const Font& font) {
    Face& f = face(font);
    return f.primary ? TTF_FontHeight(f.primary) : pixel_height(font.size);
}

int FontLibrary::text_width(const Font& font, std::string_view cp1252_text) {
    Face& f = face(font);
    if (!f.primary) return 0;
    int total = 0;
    for (const Run& r : runs(f, cp1252_text)) {
        int w = 0, h = 0;
        // A run that cannot be measured adds nothing here, and drawing skips it without advancing
        // either.
        if (TTF_SizeUTF8(r.font, r.utf8.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

SurfacePtr FontLibrary::render_line(const Font& font, std::string_view cp1252_text) {
    return render_line_part(font, cp1252_text, 0, text_width(font, cp1252_text));
}

SurfacePtr FontLibrary::render_line_part(const Font& font, std::string_view cp1252_text, int from, int to) {
    Face& f = face(font);
    if (!f.primary || cp1252_text.empty()) return nullptr;
    from = std::max(from, 0);
    const int height = line_height(font);
    if (to <= from || height <= 0) return nullptr;
    SurfacePtr line(SDL_CreateRGBSurfaceWithFormat(0, to - from, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!line) return nullptr;
    SDL_FillRect(line.get(), nullptr, SDL_MapRGBA(line->format, font.color.r, font.color.g, font.color.b, 0));
    const SDL_Color color{font.color.r, font.color.g, font.color.b, 255};
    const int ascent = TTF_FontAscent(f.primary);
    // Each run is placed where the runs before it end, as measuring adds them up.
    int x = 0;
    bool reached = false;
    for (const Run& r : runs(f, cp1252_text)) {
        if (x >= to) break;
        int w = 0, h = 0;
        if (TTF_SizeUTF8(r.font, r.utf8.c_str(), &w, &h) != 0) continue;
        // With runs 1000 wide and columns 1500 to 1799 wanted, the first run is only measured, the
        // second is drawn at x = -500 and clipped by the blit, and the third, starting at 2000,
        // ends the loop.
        if (x + w > from) {
            reached = true;
            if (const SurfacePtr glyphs{TTF_RenderUTF8_Blended(r.font, r.utf8.c_str(), color)}) {
                // Glyphs from the fallback face sit on the primary face's baseline.
                SDL_Rect at{x - from, ascent - TTF_FontAscent(r.font), glyphs->w, glyphs->h};
                SDL_SetSurfaceBlendMode(glyphs.get(), SDL_BLENDMODE_NONE);
                SDL_BlitSurface(glyphs.get(), nullptr, line.get(), &at);
            }
        }
        x += w;
    }
    // No run extends past from, so the stretch begins at or beyond the end of the text.
    if (!reached) return nullptr;
    return line;
}

}  // namespace quadrimo
