// Which video driver the program asks SDL for, from the environment it was started in.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/video_driver.h"

namespace quadrimo {
namespace {

struct DriverCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> requested;
};

const DriverCase kDriverCases[] = {
    {"NoDisplayAtAllDrawsThroughKmsdrm", {}, "kmsdrm"},
    {"AnXDisplayIsLeftToSdl", {{"DISPLAY", ":0"}}, std::nullopt},
    {"AWaylandDisplayIsLeftToSdl", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
    {"BothDisplaysAreLeftToSdl", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, std::nullopt},
    {"TheUsersDriverIsKeptWithoutADisplay", {{"SDL_VIDEODRIVER", "offscreen"}}, std::nullopt},
    {"TheUsersDriverIsKeptBesideADisplay", {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", ":0"}}, std::nullopt},
    {"EmptyDisplayVariablesCountAsAbsent", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "kmsdrm"},
    {"AnEmptyDriverVariableCountsAsAbsent", {{"SDL_VIDEODRIVER", ""}}, "kmsdrm"},
    {"OtherVariablesDoNotMatter", {{"TERM", "linux"}, {"XDG_SESSION_TYPE", "tty"}}, "kmsdrm"},
};

class VideoDriverChoice : public ::testing::TestWithParam<DriverCase> {};

TEST_P(VideoDriverChoice, Requests) {
    const DriverCase& c = GetParam();
    const auto environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = c.environment.find(name);
        if (it == c.environment.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(video_driver_to_request(environment), c.requested);
}

INSTANTIATE_TEST_SUITE_P(Environments, VideoDriverChoice, ::testing::ValuesIn(kDriverCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace quadrimo
