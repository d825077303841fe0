#include "display/font_files.h"

#include "platform/fonts.h"

#include <system_error>

namespace quadrimo {

void register_font_files(const std::filesystem::path& executable_dir) {
    for (const char* name : {"FONT1.ttf", "FONT2.ttf", "FONT3.ttf"}) {
        const std::filesystem::path path = executable_dir / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) continue;
        // A file fontconfig cannot read simply adds no face; the faces it did add stay in
        // force for the rest of the run.
        platform::register_private_font(path);
    }
}

}  // namespace quadrimo
