#pragma once
// Which of a KMS card's outputs the scoreboard takes, decided on a plain description of the card
// (what the kernel reports of it), so that the rule holds whatever the driver.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quadrimo::platform {

struct KmsMode {
    int width = 0, height = 0;
    bool preferred = false;  // the television's own choice, from its EDID
};

struct KmsConnector {
    std::uint32_t id = 0;
    bool connected = false;
    std::vector<KmsMode> modes;
    std::uint32_t encoder = 0;            // the encoder driving it now; 0 when none does
    std::vector<std::uint32_t> encoders;  // those that can
};

struct KmsEncoder {
    std::uint32_t id = 0;
    std::uint32_t crtc = 0;            // the CRTC it takes its picture from now; 0 for none
    std::uint32_t possible_crtcs = 0;  // bit i: the card's i-th CRTC
};

struct KmsCrtc {
    std::uint32_t id = 0;
    std::optional<KmsMode> mode;  // the mode it shows now, if it shows any
};

struct KmsCard {
    std::vector<KmsConnector> connectors;
    std::vector<KmsEncoder> encoders;
    std::vector<KmsCrtc> crtcs;
};

// The output taken: indexes into the card's lists.
struct KmsOutput {
    std::size_t connector = 0;
    std::size_t crtc = 0;
    // The connector's mode to set; none when the CRTC keeps the mode it already shows.
    std::optional<std::size_t> mode;

    bool operator==(const KmsOutput&) const = default;
};

// The first connected connector with a mode and a CRTC to drive it. Where the console already
// shows a picture on it, that CRTC and its mode are kept, so that the television does not have
// to lock onto a new signal; otherwise the television's preferred mode (the first mode when it
// names none), on the CRTC its encoder drives or the first one free for it. None when no display
// is connected.
std::optional<KmsOutput> choose_kms_output(const KmsCard& card);

}  // namespace quadrimo::platform
