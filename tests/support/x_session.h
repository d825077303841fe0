#pragma once
// A private X server for tests of the real program: Xvfb on a display number it picks itself,
// plus what a person does in front of the screen (look at it, find a window, press a key).
// Programs started afterwards (ChildProcess) find it through DISPLAY, which it sets.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quadrimo::test {

class XSession {
public:
    // server_options go to Xvfb after the screen's size (for example a font path).
    XSession(int width, int height, const std::vector<std::string>& server_options = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Ids of the top-level windows whose title is exactly title.
    std::vector<std::string> windows_titled(const std::string& title) const;
    bool viewable(const std::string& window) const;
    // Polls until a window with that title exists (and is viewable when asked).
    std::optional<std::string> wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                               bool must_be_viewable = false) const;
    // Gives the window the keyboard and types keys in xdotool's spelling ("Escape", "shift+Escape").
    void press(const std::string& window, const std::string& keys) const;

    struct Picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
        // The largest channel value in the rectangle: 0 means all black.
        int brightest(int x, int y, int w, int h) const;
        std::vector<std::uint8_t> crop(int x, int y, int w, int h) const;
    };
    Picture screenshot() const;

private:
    std::string run(const std::string& command) const;
    pid_t pid_ = -1;
    std::string display_;
    int width_, height_;
};

}  // namespace quadrimo::test
