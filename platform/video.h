#pragma once
// How the system draws when it has no desktop at all.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quadrimo::platform {

// The SDL video driver to ask for when no desktop runs: on Linux "evdev", SDL's driver with no
// screen of its own that reads the keyboard from the input devices, while the program shows its
// frames on the DirectScreen below; none on Windows, whose desktop is always there and whose
// driver SDL finds by itself.
std::optional<std::string> driver_without_desktop();

// A rectangle of the screen, in pixels.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The screen itself where no desktop runs: on Linux the first KMS output with a display
// connected, in the mode the console already shows on it, from a buffer of its own into which
// the program copies what it drew. Nothing of a GPU's 3D side is started (no EGL, GLES or Mesa):
// the program draws its frames in memory, and a small computer reaches its first picture in a
// fraction of the time. On Windows there is none.
class DirectScreen {
public:
    // Null, with the reason in reason, when no screen can be shown: no display connected, no KMS
    // device, another program holding the screen.
    static std::unique_ptr<DirectScreen> open(std::string& reason);
    // Whether a KMS device with outputs can be opened now: at boot the program may start while
    // the display's driver is still loading, or before the device is its user's to open.
    static bool device_ready();
    // The console's picture comes back.
    ~DirectScreen();
    DirectScreen(const DirectScreen&) = delete;
    DirectScreen& operator=(const DirectScreen&) = delete;

    int width() const;
    int height() const;
    // Copies the areas of a frame onto the screen: rows of 32-bit pixels 0x00RRGGBB, pitch bytes
    // apart, as large as the screen; whatever of an area lies off the screen is left out.
    void show(const void* pixels, std::size_t pitch, const ScreenArea* areas, std::size_t count);

    struct Output;

private:
    explicit DirectScreen(std::unique_ptr<Output> output);
    std::unique_ptr<Output> output_;
};

}  // namespace quadrimo::platform
