#pragma once
// How the system draws when it has no desktop at all.
#include <optional>
#include <string>

namespace quadrimo::platform {

// The SDL video driver that draws straight to the screen when no desktop runs: "kmsdrm" on Linux,
// for a small computer that boots into the scoreboard; none on Windows, whose desktop is always
// there and whose driver SDL finds by itself.
std::optional<std::string> driver_without_desktop();

}  // namespace quadrimo::platform
