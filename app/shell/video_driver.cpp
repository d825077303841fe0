#include "app/shell/video_driver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace quadrimo {
namespace {

// SDL, Xlib and libwayland all take an empty variable for an absent one.
bool is_set(const EnvironmentGetter& environment, const char* name) {
    const auto value = environment(name);
    return value && !value->empty();
}

}  // namespace

std::optional<std::string> video_driver_to_request(const EnvironmentGetter& environment,
                                                   const std::optional<std::string>& driver_without_desktop) {
    if (is_set(environment, "SDL_VIDEODRIVER") || is_set(environment, "DISPLAY") ||
        is_set(environment, "WAYLAND_DISPLAY"))
        return std::nullopt;
    return driver_without_desktop;
}

namespace {

// SDL 2 matches driver names without regard to case ("KMSDRM").
bool is_driver(std::string_view current_driver, std::string_view name) {
    return std::equal(current_driver.begin(), current_driver.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool shown_by_the_program(std::string_view current_driver) { return is_driver(current_driver, "evdev"); }

bool window_surface_through_renderer(std::string_view current_driver, const EnvironmentGetter& environment) {
    if (is_set(environment, "SDL_FRAMEBUFFER_ACCELERATION")) return false;
    return is_driver(current_driver, "kmsdrm");
}

bool drawn_where_nobody_sees(std::string_view current_driver, const EnvironmentGetter& environment) {
    if (is_set(environment, "SDL_VIDEODRIVER")) return false;
    return is_driver(current_driver, "offscreen") || is_driver(current_driver, "dummy");
}

std::optional<std::string> session_bus_address_to_set(const EnvironmentGetter& environment) {
    // libdbus takes the variable as it is, empty or not, and autolaunches only for an X display.
    if (environment("DBUS_SESSION_BUS_ADDRESS") || !is_set(environment, "DISPLAY")) return std::nullopt;
    if (const auto runtime = environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::u8path(*runtime) / "bus", ignored)) return std::nullopt;
    }
    // An address of no transport: libdbus gives up on it at once, and SDL goes on without D-Bus.
    return "disabled:";
}

}  // namespace quadrimo
