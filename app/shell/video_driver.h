#pragma once
// Where the scoreboard draws: in a window of the desktop's display server when there is one, else
// straight to the screen through KMS/DRM, as on a small computer that boots into the scoreboard
// with no desktop at all: there the program shows its frames on the screen itself, and SDL only
// reads the keyboard. A Windows PC always has its desktop.
#include <optional>
#include <string>
#include <string_view>

#include "app/i18n/language.h"
#include "platform/video.h"

namespace quadrimo {

// The SDL video driver to ask for, or nothing to leave the choice to SDL: whoever set
// SDL_VIDEODRIVER has chosen, and with an X (DISPLAY) or Wayland (WAYLAND_DISPLAY) display SDL
// finds it by itself. Without either, the system's driver without a desktop and nothing after it
// ("evdev" on Linux: left to itself SDL would try its kmsdrm driver, which starts EGL and Mesa for
// one texture, and end its list at the offscreen driver, running a scoreboard that nobody sees);
// where the system has none (Windows, which sets neither variable), SDL's own choice.
std::optional<std::string> video_driver_to_request(
    const EnvironmentGetter& environment,
    const std::optional<std::string>& driver_without_desktop = platform::driver_without_desktop());

// Whether the program shows the window's frames on the screen itself (platform::DirectScreen):
// under SDL's "evdev" driver, which has no screen of its own and reads the input devices.
bool shown_by_the_program(std::string_view current_driver);

// Whether the window's surface reaches the screen through SDL's renderer (a texture drawn by the
// GPU, or by Mesa's software rasteriser where there is no GPU) under the driver SDL runs. The
// scoreboard draws in software into a plain window surface, which SDL's kmsdrm driver does not
// have: without a desktop this is the only way to the screen. Whoever set
// SDL_FRAMEBUFFER_ACCELERATION has chosen.
bool window_surface_through_renderer(std::string_view current_driver, const EnvironmentGetter& environment);

// Whether SDL fell back on a driver that shows nobody anything ("offscreen", "dummy"), which happens
// when the display it was given cannot be reached (an X server that refuses the connection): the
// scoreboard would answer its port with a black television. Only whoever set SDL_VIDEODRIVER
// (a test, a benchmark) may want that.
bool drawn_where_nobody_sees(std::string_view current_driver, const EnvironmentGetter& environment);

// The session bus address to hand libdbus so that it starts no bus of its own, or nothing to leave
// it be. SDL asks for the desktop's session bus (to keep the screen saver away); where an X display
// has none (a bare X server, a kiosk's xinit), libdbus would "autolaunch" one: fork the scoreboard,
// whose server threads are already running, to run dbus-launch, and leave a bus behind that nobody
// else uses. A bus that libdbus finds by itself, through DBUS_SESSION_BUS_ADDRESS or the user's
// socket XDG_RUNTIME_DIR/bus, is kept; without an X display libdbus launches nothing anyway.
std::optional<std::string> session_bus_address_to_set(const EnvironmentGetter& environment);

}  // namespace quadrimo
