// Runs as a process of its own: fontconfig reads FONTCONFIG_FILE once, when it first
// initialises, and main points it at a setup that knows no fonts at all.
#include "display/font_files.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

const std::filesystem::path installed_face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file fontconfig would draw the family from, if it knows the family at all.
std::optional<std::string> file_of_family(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* found = FcFontList(FcConfigGetCurrent(), pattern, objects);
    std::optional<std::string> file;
    if (found && found->nfont > 0) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(found->fonts[0], FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
    }
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

// The family that matching by name settles on, after fontconfig's substitutions.
std::optional<std::string> matched_family(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(FcConfigGetCurrent(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(FcConfigGetCurrent(), pattern, &result);
    std::optional<std::string> name;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        name = reinterpret_cast<const char*>(value);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

int application_font_count() {
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    return set ? set->nfont : 0;
}

TEST(RegisterFontFiles, MakesTheFacesOfTheFilesBesideTheExecutableFindableByName) {
    if (!std::filesystem::exists(installed_face)) GTEST_SKIP() << "no DejaVu Sans installed";
    ASSERT_EQ(file_of_family("DejaVu Sans"), std::nullopt) << "the test setup already knows it";

    const test::TempDir beside_executable;
    std::filesystem::copy_file(installed_face, beside_executable.path() / "FONT1.ttf");
    beside_executable.write("FONT2.ttf", "this is no font at all");
    // FONT3.ttf is missing.

    register_font_files(beside_executable.path());

    EXPECT_EQ(file_of_family("DejaVu Sans"), (beside_executable.path() / "FONT1.ttf").string());
    EXPECT_EQ(matched_family("DejaVu Sans"), "DejaVu Sans");
    EXPECT_EQ(application_font_count(), 1);
}

TEST(RegisterFontFiles, WithNoFilesAddsNothing) {
    const test::TempDir empty;
    const int before = application_font_count();
    register_font_files(empty.path());
    register_font_files(empty.path() / "missing");
    EXPECT_EQ(application_font_count(), before);
}

}  // namespace
}  // namespace quadrimo

int main(int argc, char** argv) {
    quadrimo::test::TempDir config;
    const auto file =
        config.write("fonts.conf",
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig>\n  <cachedir>" +
                         (config.path() / "cache").string() + "</cachedir>\n</fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    ::unsetenv("FONTCONFIG_PATH");
    ::unsetenv("FONTCONFIG_SYSROOT");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The registrations last as long as the process; releasing fontconfig keeps leak checkers quiet.
    FcFini();
    return result;
}
