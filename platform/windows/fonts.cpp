#include "platform/fonts.h"

#include <windows.h>

#include <SDL_ttf.h>

#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "platform/files.h"

namespace quadrimo::platform {
namespace {

// Windows has no lookup by family name that hands back a file, which is what SDL_ttf opens; the
// families are read from the font files themselves, once per run.
struct Face {
    std::string family, file;
    int index = 0;
    bool bold = false;
};

std::string utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

bool is_bold_style(std::string_view style) {
    for (std::string_view word : {"bold", "black", "heavy"}) {
        for (std::size_t i = 0; i + word.size() <= style.size(); ++i)
            if (iequals(style.substr(i, word.size()), word)) return true;
    }
    return false;
}

void read_faces(const std::filesystem::path& path, std::vector<Face>& out) {
    const std::string file = utf8(path);
    long count = 1;
    for (long index = 0; index < count; ++index) {
        TTF_Font* font = TTF_OpenFontIndex(file.c_str(), 12, index);
        if (!font) return;
        if (index == 0) count = TTF_FontFaces(font);
        const char* family = TTF_FontFaceFamilyName(font);
        const char* style = TTF_FontFaceStyleName(font);
        if (family && *family) out.push_back({family, file, static_cast<int>(index), style && is_bold_style(style)});
        TTF_CloseFont(font);
    }
}

bool is_font_file(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return iequals(extension, ".ttf") || iequals(extension, ".otf") || iequals(extension, ".ttc");
}

void read_folder(const std::filesystem::path& folder, std::vector<Face>& out) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (is_font_file(it->path())) read_faces(it->path(), out);
    }
}

std::optional<std::filesystem::path> environment_folder(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::filesystem::path(value);
}

// The fonts installed for everyone, those installed for this user only (Windows 10 1809 and
// later), and the substitutes shipped beside the executable, in that order.
std::vector<Face> installed_faces() {
    std::vector<Face> faces;
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) read_folder(std::filesystem::path(windows) / L"Fonts", faces);
    if (auto local = environment_folder(L"LOCALAPPDATA"))
        read_folder(*local / L"Microsoft" / L"Windows" / L"Fonts", faces);
    read_folder(executable_dir(), faces);
    return faces;
}

struct Registry {
    std::vector<std::filesystem::path> registered;  // in the order of registration
    std::vector<Face> registered_faces;
    std::size_t read = 0;  // how many of registered are in registered_faces
    std::optional<std::vector<Face>> installed;
};

Registry& registry() {
    static Registry r;
    return r;
}

const Face* find(const std::vector<Face>& faces, std::string_view family, bool bold) {
    const Face* any = nullptr;
    for (const Face& f : faces) {
        if (!iequals(f.family, family)) continue;
        if (f.bold == bold) return &f;
        if (!any) any = &f;
    }
    return any;
}

}  // namespace

FontMatch match_font(const char* family, bool bold) {
    Registry& r = registry();
    // Read only now, while SDL_ttf runs, not when registered.
    for (; r.read < r.registered.size(); ++r.read) read_faces(r.registered[r.read], r.registered_faces);
    if (!r.installed) r.installed = installed_faces();
    const Face* f = find(r.registered_faces, family, bold);
    if (!f) f = find(*r.installed, family, bold);
    // Like fontconfig, a face that exists on every Windows stands in for a family that does not.
    if (!f) f = find(*r.installed, "Arial", bold);
    if (!f) return {};
    return {f->family, f->file, f->index, f->bold};
}

// The faces are read from the files when first asked for, with SDL_ttf started: nothing to do
// ahead of that.
void load_font_configuration() {}

// FR_PRIVATE: the font is this process's alone and goes when it ends; the file is not locked
// against the user's changes beyond the run.
void register_private_font(const std::filesystem::path& file) {
    if (AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr) == 0) return;
    registry().registered.push_back(file);
}

int private_font_count() { return static_cast<int>(registry().registered.size()); }

}  // namespace quadrimo::platform
