#pragma once
// The program's own display faces: FONT1.ttf to FONT3.ttf beside the executable, made known to
// the system for this process only, so that a face named by the form's design is found by its name.
#include <filesystem>

namespace quadrimo {

// Registers each existing file as a font of this process only (an application font of fontconfig
// on Linux, a private font on Windows), in the
// order FONT1, FONT2, FONT3. Missing or unusable files are skipped without a word.
void register_font_files(const std::filesystem::path& executable_dir);

}  // namespace quadrimo
