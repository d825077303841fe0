#pragma once
// The program's own display faces: FONT1.ttf to FONT3.ttf beside the executable, made known to
// fontconfig so that a face named by the form's design is found by its name.
#include <filesystem>

namespace quadrimo {

// Registers each existing file as an application font of the current fontconfig setup, in the
// order FONT1, FONT2, FONT3. Missing or unusable files are skipped without a word.
void register_font_files(const std::filesystem::path& executable_dir);

}  // namespace quadrimo
