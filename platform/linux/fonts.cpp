#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include "base/text.h"

namespace quadrimo::platform {

FontMatch match_font(const char* family, bool bold) {
    FontMatch m;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The current configuration, asked afresh each time: fonts registered since are included.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    if (found) {
        FcChar8* s = nullptr;
        if (FcPatternGetString(found, FC_FAMILY, 0, &s) == FcResultMatch) m.family = reinterpret_cast<char*>(s);
        // A font may list several family names (a family and its localised or condensed names).
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &s) == FcResultMatch; ++i)
            if (iequals(reinterpret_cast<char*>(s), family)) m.family = family;
        if (FcPatternGetString(found, FC_FILE, 0, &s) == FcResultMatch) m.file = reinterpret_cast<char*>(s);
        FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
        m.bold = weight >= FC_WEIGHT_DEMIBOLD;
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return m;
}

void load_font_configuration() { static_cast<void>(FcInit()); }

// An application font of the current fontconfig setup: known to this process only.
void register_private_font(const std::filesystem::path& file) {
    static_cast<void>(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str())));
}

int private_font_count() {
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    return set ? set->nfont : 0;
}

}  // namespace quadrimo::platform
