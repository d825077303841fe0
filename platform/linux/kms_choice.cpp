/*
 * Walks the connectors in the card's order and returns at the first that can be given a CRTC, so
 * that order decides between two connected displays. The helpers resolve the ids in the
 * description to entries or positions in its lists. All of it reads the description alone and
 * touches no device.
 */
#include "platform/linux/kms_choice.h"

#include <algorithm>

namespace quadrimo::platform {
namespace {

const KmsEncoder* encoder_of(const KmsCard& card, std::uint32_t id) {
    if (id == 0) return nullptr;
    const auto it = std::find_if(card.encoders.begin(), card.encoders.end(), [id](const KmsEncoder& e) { return e.id == id; });
    return it == card.encoders.end() ? nullptr : &*it;
}

std::optional<std::size_t> crtc_index(const KmsCard& card, std::uint32_t id) {
    for (std::size_t i = 0; i < card.crtcs.size(); ++i)
        if (card.crtcs[i].id == id) return i;
    return std::nullopt;
}

// Whether another connector shows its picture through this CRTC now.
bool drives_another(const KmsCard& card, std::size_t connector, std::uint32_t crtc) {
    // A disconnected connector counts too, as long as its encoder still names the CRTC.
    for (std::size_t c = 0; c < card.connectors.size(); ++c) {
        if (c == connector) continue;
        const KmsEncoder* encoder = encoder_of(card, card.connectors[c].encoder);
        if (encoder && encoder->crtc == crtc) return true;
    }
    return false;
}

// Gives 0 for an empty list as well, so the caller must first rule out a connector without modes.
std::size_t preferred_mode(const KmsConnector& connector) {
    const auto it = std::find_if(connector.modes.begin(), connector.modes.end(), [](const KmsMode& m) { return m.preferred; });
    return it == connector.modes.end() ? 0 : static_cast<std::size_t>(it - connector.modes.begin());
}

}  // namespace

std::optional<KmsOutput> choose_kms_output(const KmsCard& card) {
    for (std::size_t c = 0; c < card.connectors.size(); ++c) {
        const KmsConnector& connector = card.connectors[c];
        if (!connector.connected || connector.modes.empty()) continue;
        if (const KmsEncoder* current = encoder_of(card, connector.encoder); current && current->crtc != 0) {
            if (const auto i = crtc_index(card, current->crtc)) {
                if (card.crtcs[*i].mode) return KmsOutput{c, *i, std::nullopt};
                return KmsOutput{c, *i, preferred_mode(connector)};
            }
        }
        // Reached when no listed CRTC is attached yet. With possible_crtcs 6 (binary 110), index 0
        // fails on its bit; if index 1 drives another connector, index 2 is taken.
        for (const std::uint32_t id : connector.encoders) {
            const KmsEncoder* encoder = encoder_of(card, id);
            if (!encoder) continue;
            // possible_crtcs is a 32-bit mask: no CRTC past the 32nd can be named in it.
            for (std::size_t i = 0; i < card.crtcs.size() && i < 32; ++i)
                if ((encoder->possible_crtcs >> i & 1u) != 0 && !drives_another(card, c, card.crtcs[i].id))
                    return KmsOutput{c, i, preferred_mode(connector)};
        }
    }
    // Also the result when connected displays have no modes or no free CRTC.
    return std::nullopt;
}

}  // namespace quadrimo::platform
