/*
 * Reports that there is no screen to draw on directly: open always hands back null with a reason,
 * so the size and show stubs have no object to run on.
 */
#include "platform/video.h"

namespace quadrimo::platform {

std::optional<std::string> driver_without_desktop() { return std::nullopt; }

// Windows always has its desktop: SDL's own window is the screen.
struct DirectScreen::Output {};

DirectScreen::DirectScreen(std::unique_ptr<Output> output) : output_(std::move(output)) {}
// Defaulted here, not in the header, because unique_ptr needs the complete Output to delete it.
DirectScreen::~DirectScreen() = default;

std::unique_ptr<DirectScreen> DirectScreen::open(std::string& reason) {
    reason = "Windows draws on its desktop only";
    return nullptr;
}

bool DirectScreen::device_ready() { return false; }

int DirectScreen::width() const { return 0; }
int DirectScreen::height() const { return 0; }
void DirectScreen::show(const void*, std::size_t, const ScreenArea*, std::size_t) {}

}  // namespace quadrimo::platform
