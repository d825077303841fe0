#include "app/shell/video_driver.h"

namespace quadrimo {

std::optional<std::string> video_driver_to_request(const EnvironmentGetter& environment,
                                                   const std::optional<std::string>& driver_without_desktop) {
    // SDL, Xlib and libwayland all take an empty variable for an absent one.
    const auto set = [&](const char* name) {
        const auto value = environment(name);
        return value && !value->empty();
    };
    if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
    return driver_without_desktop;
}

}  // namespace quadrimo
