#pragma once
// Faces by family name, where Linux and Windows differ: fontconfig's best match on Linux, the
// Windows fonts folders and the program's own folder on Windows. SDL_ttf must be started while
// these are called.
#include <filesystem>
#include <string>

namespace quadrimo::platform {

// The system's best match for a family: the family it found, its file and face index, and whether
// that face is bold. An empty file when nothing was found at all; a different family when the
// system fell back to another face.
struct FontMatch {
    std::string family, file;  // UTF-8
    int index = 0;
    bool bold = false;
};
FontMatch match_font(const char* family, bool bold);

// Reads the system's font configuration and its list of faces, which the first match_font would
// otherwise do: on a slow machine a noticeable part of the start, which can then run beside the
// display's. Safe on any thread, once, before the first match_font.
void load_font_configuration();

// Makes the font file known to this process only, so that match_font finds its family. A file
// that cannot be read adds no face.
void register_private_font(const std::filesystem::path& file);

// Changes whenever register_private_font added faces, so that cached matches can be dropped.
int private_font_count();

}  // namespace quadrimo::platform
