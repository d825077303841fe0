// Which video driver the program asks SDL for, from the environment it was started in and the
// system it runs on.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/video_driver.h"

namespace quadrimo {
namespace {

const std::optional<std::string> kLinux = "kmsdrm";  // the driver without a desktop on each system
const std::optional<std::string> kWindows = std::nullopt;

struct DriverCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> driver_without_desktop;
    std::optional<std::string> requested;
};

const DriverCase kDriverCases[] = {
    {"NoDisplayAtAllDrawsThroughKmsdrm", {}, kLinux, "kmsdrm"},
    {"AnXDisplayIsLeftToSdl", {{"DISPLAY", ":0"}}, kLinux, std::nullopt},
    {"AWaylandDisplayIsLeftToSdl", {{"WAYLAND_DISPLAY", "wayland-0"}}, kLinux, std::nullopt},
    {"BothDisplaysAreLeftToSdl", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, kLinux, std::nullopt},
    {"TheUsersDriverIsKeptWithoutADisplay", {{"SDL_VIDEODRIVER", "offscreen"}}, kLinux, std::nullopt},
    {"TheUsersDriverIsKeptBesideADisplay", {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", ":0"}}, kLinux, std::nullopt},
    {"EmptyDisplayVariablesCountAsAbsent", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, kLinux, "kmsdrm"},
    {"AnEmptyDriverVariableCountsAsAbsent", {{"SDL_VIDEODRIVER", ""}}, kLinux, "kmsdrm"},
    {"OtherVariablesDoNotMatter", {{"TERM", "linux"}, {"XDG_SESSION_TYPE", "tty"}}, kLinux, "kmsdrm"},
    // A Windows PC sets none of these variables, and its desktop is always there.
    {"AWindowsPcLeavesItToSdl", {}, kWindows, std::nullopt},
    {"AWindowsPcKeepsTheUsersDriver", {{"SDL_VIDEODRIVER", "windows"}}, kWindows, std::nullopt},
};

std::optional<std::string> from(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

class VideoDriverChoice : public ::testing::TestWithParam<DriverCase> {};

TEST_P(VideoDriverChoice, Requests) {
    const DriverCase& c = GetParam();
    const auto environment = [&](const std::string& name) { return from(c.environment, name); };
    EXPECT_EQ(video_driver_to_request(environment, c.driver_without_desktop), c.requested);
}

INSTANTIATE_TEST_SUITE_P(Environments, VideoDriverChoice, ::testing::ValuesIn(kDriverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The choice this build makes when the program is started with no display variable at all: the
// kiosk's KMS/DRM on Linux, SDL's own driver on Windows.
TEST(VideoDriverOfThisSystem, WithNoDisplayVariable) {
    const auto nothing = [](const std::string&) { return std::optional<std::string>(); };
#ifdef _WIN32
    EXPECT_EQ(video_driver_to_request(nothing), kWindows);
#else
    EXPECT_EQ(video_driver_to_request(nothing), kLinux);
#endif
}

// Whether the window's surface goes to the screen through SDL's renderer: only where the driver
// that SDL runs has no plain surface, and never against the user's own setting.
struct SurfaceCase {
    const char* name;
    const char* driver;
    std::map<std::string, std::string> environment;
    bool through_renderer;
};

const SurfaceCase kSurfaceCases[] = {
    {"KmsdrmHasNoPlainSurface", "KMSDRM", {}, true},
    {"TheDriversNameInAnyCase", "kmsdrm", {}, true},
    {"ANameThatOnlyBeginsAlike", "KMSDRM_LEGACY", {}, false},
    {"X11KeepsItsPlainSurface", "x11", {}, false},
    {"WaylandKeepsItsPlainSurface", "wayland", {}, false},
    {"OffscreenKeepsItsPlainSurface", "offscreen", {}, false},
    {"NoDriverNamedChangesNothing", "", {}, false},
    {"TheUsersSettingIsKeptOnKmsdrm", "KMSDRM", {{"SDL_FRAMEBUFFER_ACCELERATION", "opengles2"}}, false},
    {"AnEmptySettingCountsAsAbsent", "KMSDRM", {{"SDL_FRAMEBUFFER_ACCELERATION", ""}}, true},
};

class WindowSurfacePath : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(WindowSurfacePath, GoesThroughTheRendererOnlyWhereItMust) {
    const SurfaceCase& c = GetParam();
    const auto environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = c.environment.find(name);
        if (it == c.environment.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(window_surface_through_renderer(c.driver, environment), c.through_renderer);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowSurfacePath, ::testing::ValuesIn(kSurfaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fallback that shows nobody anything is a failure, unless the user asked for that driver.
TEST(DriverNobodySees, IsAFailureUnlessAskedFor) {
    struct Case {
        const char* driver;
        const char* asked;  // SDL_VIDEODRIVER; null for none
        bool nobody_sees;
    };
    const Case cases[] = {
        {"offscreen", nullptr, true}, {"OFFSCREEN", nullptr, true}, {"dummy", nullptr, true},
        {"offscreen", "offscreen", false}, {"dummy", "dummy", false}, {"offscreen", "", true},
        {"x11", nullptr, false}, {"wayland", nullptr, false}, {"KMSDRM", nullptr, false},
        {"windows", nullptr, false}, {"offscreenx", nullptr, false}, {"", nullptr, false},
    };
    for (const Case& c : cases) {
        const auto environment = [&](const std::string& name) -> std::optional<std::string> {
            if (name == "SDL_VIDEODRIVER" && c.asked) return std::string(c.asked);
            return std::nullopt;
        };
        EXPECT_EQ(drawn_where_nobody_sees(c.driver, environment), c.nobody_sees)
            << c.driver << " asked " << (c.asked ? c.asked : "(none)");
    }
}

}  // namespace
}  // namespace quadrimo
