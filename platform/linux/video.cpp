/*
 * Names SDL's KMS/DRM driver, which draws without a display server.
 */
#include "platform/video.h"

namespace quadrimo::platform {

std::optional<std::string> driver_without_desktop() { return "kmsdrm"; }

}  // namespace quadrimo::platform
