#include "platform/video.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/linux/kms_choice.h"

namespace quadrimo::platform {

std::optional<std::string> driver_without_desktop() { return "evdev"; }

namespace {

struct FreeResources {
    void operator()(drmModeRes* r) const { drmModeFreeResources(r); }
};
struct FreeConnector {
    void operator()(drmModeConnector* c) const { drmModeFreeConnector(c); }
};
struct FreeEncoder {
    void operator()(drmModeEncoder* e) const { drmModeFreeEncoder(e); }
};
struct FreeCrtc {
    void operator()(drmModeCrtc* c) const { drmModeFreeCrtc(c); }
};
using ResourcesPtr = std::unique_ptr<drmModeRes, FreeResources>;
using ConnectorPtr = std::unique_ptr<drmModeConnector, FreeConnector>;
using EncoderPtr = std::unique_ptr<drmModeEncoder, FreeEncoder>;
using CrtcPtr = std::unique_ptr<drmModeCrtc, FreeCrtc>;

std::string system_error_text(int error) { return std::generic_category().message(error); }

// The KMS devices in the order the kernel numbered them: card0, card1, ... (a Pi 4's 3D engine is
// one of them, with no output; it is passed over).
std::vector<std::filesystem::path> kms_devices() {
    std::vector<std::pair<int, std::filesystem::path>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        int number = 0;
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0) continue;
        const auto [end, parsed] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
        if (parsed == std::errc() && end == name.data() + name.size()) found.emplace_back(number, entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> devices;
    for (auto& [number, path] : found) devices.push_back(std::move(path));
    return devices;
}

KmsMode mode_of(const drmModeModeInfo& m) {
    return KmsMode{m.hdisplay, m.vdisplay, (m.type & DRM_MODE_TYPE_PREFERRED) != 0};
}

// What the card reports, kept whole for the output's set-up, and described for the choice.
struct CardState {
    std::vector<ConnectorPtr> connectors;
    std::vector<CrtcPtr> crtcs;
    KmsCard description;
};

CardState read_card(int fd, const drmModeRes& resources) {
    CardState card;
    for (int i = 0; i < resources.count_connectors; ++i) {
        // Probed: a television switched on since the console looked is seen.
        ConnectorPtr c(drmModeGetConnector(fd, resources.connectors[i]));
        if (!c) continue;
        KmsConnector d{c->connector_id, c->connection == DRM_MODE_CONNECTED, {}, c->encoder_id, {}};
        for (int m = 0; m < c->count_modes; ++m) d.modes.push_back(mode_of(c->modes[m]));
        d.encoders.assign(c->encoders, c->encoders + c->count_encoders);
        card.description.connectors.push_back(std::move(d));
        card.connectors.push_back(std::move(c));
    }
    for (int i = 0; i < resources.count_encoders; ++i) {
        EncoderPtr e(drmModeGetEncoder(fd, resources.encoders[i]));
        if (e) card.description.encoders.push_back(KmsEncoder{e->encoder_id, e->crtc_id, e->possible_crtcs});
    }
    // Every CRTC keeps its place, since an encoder's possible_crtcs counts them by it.
    for (int i = 0; i < resources.count_crtcs; ++i) {
        CrtcPtr c(drmModeGetCrtc(fd, resources.crtcs[i]));
        KmsCrtc d{resources.crtcs[i], std::nullopt};
        if (c && c->mode_valid) d.mode = mode_of(c->mode);
        card.description.crtcs.push_back(d);
        card.crtcs.push_back(std::move(c));
    }
    return card;
}

}  // namespace

// The output the program shows its frames on, and everything it took from the card to do so; its
// destructor gives each back in the reverse order and shows the console again.
struct DirectScreen::Output {
    int fd = -1;
    std::uint32_t connector = 0;
    std::uint32_t crtc = 0;
    drmModeModeInfo mode{};
    // The CRTC as the console had set it, shown again at the end.
    CrtcPtr console;
    std::uint32_t buffer = 0;  // the dumb buffer's handle
    std::uint32_t pitch = 0;
    std::uint64_t size = 0;
    std::uint32_t framebuffer = 0;
    unsigned char* pixels = nullptr;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        if (framebuffer != 0 && console && console->mode_valid && console->buffer_id != 0)
            drmModeSetCrtc(fd, console->crtc_id, console->buffer_id, console->x, console->y, &connector, 1,
                           &console->mode);
        if (pixels) munmap(pixels, size);
        if (framebuffer != 0) drmModeRmFB(fd, framebuffer);
        if (buffer != 0) drmModeDestroyDumbBuffer(fd, buffer);
        if (fd >= 0) close(fd);
    }

    int width() const { return mode.hdisplay; }
    int height() const { return mode.vdisplay; }

    // Takes the chosen output of the card open on fd: a buffer of the mode's size on its CRTC.
    // An empty string, or why not.
    std::string take(const CardState& card, const KmsOutput& chosen) {
        const drmModeConnector& c = *card.connectors[chosen.connector];
        connector = c.connector_id;
        crtc = card.description.crtcs[chosen.crtc].id;
        console.reset(drmModeGetCrtc(fd, crtc));
        mode = chosen.mode ? c.modes[*chosen.mode] : card.crtcs[chosen.crtc]->mode;
        if (drmModeCreateDumbBuffer(fd, mode.hdisplay, mode.vdisplay, 32, 0, &buffer, &pitch, &size) != 0)
            return "no buffer for the screen: " + system_error_text(errno);
        if (drmModeAddFB(fd, mode.hdisplay, mode.vdisplay, 24, 32, pitch, buffer, &framebuffer) != 0) {
            framebuffer = 0;
            return "no frame buffer for the screen: " + system_error_text(errno);
        }
        std::uint64_t offset = 0;
        if (drmModeMapDumbBuffer(fd, buffer, &offset) != 0) return "the screen's buffer cannot be mapped: " + system_error_text(errno);
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
        if (mapped == MAP_FAILED) return "the screen's buffer cannot be mapped: " + system_error_text(errno);
        pixels = static_cast<unsigned char*>(mapped);
        // The kernel hands the buffer over cleared: the screen is black until the first frame.
        if (drmModeSetCrtc(fd, crtc, framebuffer, 0, 0, &connector, 1, &mode) != 0) {
            const int error = errno;
            return error == EACCES || error == EPERM ? "another program is showing its picture on the screen"
                                                     : "the screen cannot be set up: " + system_error_text(error);
        }
        return {};
    }
};

DirectScreen::DirectScreen(std::unique_ptr<Output> output) : output_(std::move(output)) {}
DirectScreen::~DirectScreen() = default;

int DirectScreen::width() const { return output_->width(); }
int DirectScreen::height() const { return output_->height(); }

std::unique_ptr<DirectScreen> DirectScreen::open(std::string& reason) {
    const std::vector<std::filesystem::path> devices = kms_devices();
    if (devices.empty()) {
        reason = "no KMS device (nothing in /dev/dri)";
        return nullptr;
    }
    reason.clear();
    for (const std::filesystem::path& device : devices) {
        auto output = std::make_unique<Output>();
        output->fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (output->fd < 0) {
            reason = device.string() + ": " + system_error_text(errno);
            continue;
        }
        // A device without outputs (a 3D engine of its own) has no resources to report.
        ResourcesPtr resources(drmModeGetResources(output->fd));
        if (!resources) continue;
        const CardState card = read_card(output->fd, *resources);
        const std::optional<KmsOutput> chosen = choose_kms_output(card.description);
        if (!chosen) {
            if (reason.empty()) reason = "no television or monitor is connected (" + device.string() + ")";
            continue;
        }
        if (const std::string problem = output->take(card, *chosen); !problem.empty()) {
            reason = device.string() + ": " + problem;
            continue;
        }
        return std::unique_ptr<DirectScreen>(new DirectScreen(std::move(output)));
    }
    if (reason.empty()) reason = "no KMS device with an output";
    return nullptr;
}

bool DirectScreen::device_ready() {
    for (const std::filesystem::path& device : kms_devices()) {
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        const ResourcesPtr resources(drmModeGetResources(fd));
        const bool outputs = resources && resources->count_connectors > 0;
        close(fd);
        if (outputs) return true;
    }
    return false;
}

void DirectScreen::show(const void* pixels, std::size_t pitch, const ScreenArea* areas, std::size_t count) {
    Output& o = *output_;
    std::vector<drmModeClip> clips;
    clips.reserve(count);
    const auto* from = static_cast<const unsigned char*>(pixels);
    for (std::size_t i = 0; i < count; ++i) {
        const int left = std::max(areas[i].x, 0), top = std::max(areas[i].y, 0);
        const int right = std::min(areas[i].x + areas[i].width, o.width());
        const int bottom = std::min(areas[i].y + areas[i].height, o.height());
        if (left >= right || top >= bottom) continue;
        const std::size_t row_bytes = static_cast<std::size_t>(right - left) * 4;
        for (int y = top; y < bottom; ++y)
            std::memcpy(o.pixels + static_cast<std::size_t>(y) * o.pitch + static_cast<std::size_t>(left) * 4,
                        from + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(left) * 4, row_bytes);
        clips.push_back(drmModeClip{static_cast<unsigned short>(left), static_cast<unsigned short>(top),
                                    static_cast<unsigned short>(right), static_cast<unsigned short>(bottom)});
    }
    // Drivers whose screen is not read straight from the buffer (a virtual machine's, a USB
    // display's) copy what the list names; the others have nothing to do and may say so.
    if (!clips.empty()) drmModeDirtyFB(o.fd, o.framebuffer, clips.data(), static_cast<std::uint32_t>(clips.size()));
}

}  // namespace quadrimo::platform
