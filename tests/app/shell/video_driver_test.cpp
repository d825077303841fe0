// Which video driver the program asks SDL for, from the environment it was started in and the
// system it runs on.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/video_driver.h"

namespace quadrimo {
namespace {

const std::optional<std::string> kLinux = "evdev";  // the driver without a desktop on each system
const std::optional<std::string> kWindows = std::nullopt;

struct DriverCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> driver_without_desktop;
    std::optional<std::string> requested;
};

const DriverCase kDriverCases[] = {
    {"NoDisplayAtAllDrawsOnTheKmsScreenItself", {}, kLinux, "evdev"},
    {"AnXDisplayIsLeftToSdl", {{"DISPLAY", ":0"}}, kLinux, std::nullopt},
    {"AWaylandDisplayIsLeftToSdl", {{"WAYLAND_DISPLAY", "wayland-0"}}, kLinux, std::nullopt},
    {"BothDisplaysAreLeftToSdl", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, kLinux, std::nullopt},
    {"TheUsersDriverIsKeptWithoutADisplay", {{"SDL_VIDEODRIVER", "offscreen"}}, kLinux, std::nullopt},
    {"TheUsersDriverIsKeptBesideADisplay", {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", ":0"}}, kLinux, std::nullopt},
    {"EmptyDisplayVariablesCountAsAbsent", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, kLinux, "evdev"},
    {"AnEmptyDriverVariableCountsAsAbsent", {{"SDL_VIDEODRIVER", ""}}, kLinux, "evdev"},
    {"OtherVariablesDoNotMatter", {{"TERM", "linux"}, {"XDG_SESSION_TYPE", "tty"}}, kLinux, "evdev"},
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
// kiosk's KMS screen, with SDL reading the input devices, on Linux; SDL's own driver on Windows.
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

// Only under SDL's evdev driver, which has no screen of its own, does the program show its frames
// itself; every driver with a screen shows them, and a fallback with none is refused above.
TEST(FramesShownByTheProgram, OnlyUnderTheDriverWithoutAScreen) {
    const std::pair<const char*, bool> cases[] = {
        {"evdev", true}, {"EVDEV", true}, {"dummy", false}, {"offscreen", false}, {"KMSDRM", false},
        {"x11", false}, {"wayland", false}, {"windows", false}, {"evdevx", false}, {"", false},
    };
    for (const auto& [driver, shown] : cases) EXPECT_EQ(shown_by_the_program(driver), shown) << driver;
}

// Where SDL's D-Bus would find no session bus on an X display, libdbus is kept from starting one;
// a bus it can find is left to it, and without an X display (a kiosk's KMS/DRM, a Windows PC)
// libdbus starts nothing anyway.
TEST(SessionBus, IsNeverStartedForTheScoreboard) {
    namespace fs = std::filesystem;
    const fs::path with_bus =
        fs::temp_directory_path() /
        ("quadrimo-bus-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    const fs::path without_bus = with_bus / "empty";
    fs::create_directories(without_bus);
    std::ofstream(with_bus / "bus").put('\n');
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<std::string> address_set;
    };
    const std::optional<std::string> none, disabled = "disabled:";
    const Case cases[] = {
        {"an X display and no bus", {{"DISPLAY", ":0"}}, disabled},
        {"a bus named", {{"DISPLAY", ":0"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, none},
        {"an empty bus address, which libdbus takes as given",
         {{"DISPLAY", ":0"}, {"DBUS_SESSION_BUS_ADDRESS", ""}},
         none},
        {"the user's bus socket", {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", with_bus.string()}}, none},
        {"a runtime folder without a bus", {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", without_bus.string()}}, disabled},
        {"an empty runtime folder variable", {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", ""}}, disabled},
        {"no display at all", {}, none},
        {"an empty X display", {{"DISPLAY", ""}}, none},
        {"only a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, none},
    };
    for (const Case& c : cases) {
        const auto environment = [&](const std::string& name) { return from(c.environment, name); };
        EXPECT_EQ(session_bus_address_to_set(environment), c.address_set) << c.name;
    }
    fs::remove_all(with_bus);
}

}  // namespace
}  // namespace quadrimo
