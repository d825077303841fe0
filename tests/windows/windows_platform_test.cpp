// What only Windows does in the platform layer, under Wine: faces found by family name among the
// files beside the program and in the Windows fonts folders, fonts registered for this process
// only, and Windows' regional format as the system's language setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/i18n/language.h"
#include "display/font_library.h"
#include "display/sdl_owners.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/session.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

namespace fs = std::filesystem;

std::string file_name(const std::string& utf8_path) { return fs::path(utf8_path).filename().string(); }

// The build puts the substitute faces beside its programs, as the zip puts them beside the .exe.
class WindowsFonts : public ::testing::Test {
protected:
    TtfSession ttf;
};

TEST_F(WindowsFonts, TheSubstitutesBesideTheProgramAreFoundByFamilyAndWeight) {
    struct Case {
        const char* family;
        bool bold;
        const char* file;
        bool file_is_bold;
    } cases[] = {
        {"DSEG7 Classic", true, "DSEG7Classic-Bold.ttf", true},
        {"DSEG7 Classic", false, "DSEG7Classic-Regular.ttf", false},
        {"dejavu sans", false, "DejaVuSans.ttf", false},
        {"DejaVu Sans", true, "DejaVuSans-Bold.ttf", true},
    };
    for (const Case& c : cases) {
        const platform::FontMatch m = platform::match_font(c.family, c.bold);
        EXPECT_EQ(file_name(m.file), c.file) << c.family << (c.bold ? " bold" : "");
        EXPECT_EQ(m.bold, c.file_is_bold) << c.family;
        EXPECT_TRUE(fs::path(m.file).is_absolute()) << m.file;
    }
}

TEST_F(WindowsFonts, AFamilyNobodyHasIsNotClaimedToBeFound) {
    const platform::FontMatch m = platform::match_font("No Such Family 7", false);
    EXPECT_NE(m.family, "No Such Family 7");
}

TEST_F(WindowsFonts, TheDisplayFacesFallBackToTheShippedSubstitutes) {
    FontLibrary fonts;
    EXPECT_EQ(file_name(fonts.face_file("Bold LED Board-7", true)), "DSEG7Classic-Bold.ttf");
    EXPECT_EQ(file_name(fonts.face_file("Digital Counter 7", false)), "DSEG7Classic-Regular.ttf");
    EXPECT_EQ(file_name(fonts.face_file("Some Lettering Face", false)), "DejaVuSans-Bold.ttf");
}

TEST_F(WindowsFonts, OnlyAReadableFontFileIsRegisteredForThisProcess) {
    const test::TempDir dir;
    const int before = platform::private_font_count();
    platform::register_private_font(dir.write("FONT1.ttf", "not a font"));
    EXPECT_EQ(platform::private_font_count(), before);
    const fs::path face = dir / "FONT2.ttf";
    fs::copy_file(platform::executable_dir() / "DSEG7Classic-Regular.ttf", face);
    platform::register_private_font(face);
    EXPECT_EQ(platform::private_font_count(), before + 1);
    // The registered file is the first place a family is looked for.
    EXPECT_EQ(fs::path(platform::match_font("DSEG7 Classic", false).file), face);
}

// Windows' regional format is the system's own language setting, in Windows' form; under Wine it
// is what tools/wine-run.sh asks for, en-US unless told otherwise. The environment, empty of
// such variables on a Windows PC, leaves the choice to it.
TEST(WindowsLocale, TheRegionalFormatIsTheSystemsSetting) {
    const auto locale = platform::system_locale();
    ASSERT_TRUE(locale.has_value());
    EXPECT_EQ(*locale, "en-US");
    EXPECT_EQ(choose_language({}, process_environment, locale), "en_US");
    EXPECT_EQ(choose_language({"-lang", "es"}, process_environment, locale), "es");
}

}  // namespace
}  // namespace quadrimo
