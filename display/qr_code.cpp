#include "display/qr_code.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <cstdint>

#include "base/cp1252.h"

namespace quadrimo {
namespace {

// The Extended Channel Interpretation that says the bytes after it are UTF-8.
constexpr long kUtf8Designator = 26;

}  // namespace

void QrCode::set_text(std::string text) {
    if (text == text_) return;
    std::vector<bool> dark;
    int modules = 0;
    if (!text.empty()) {
        // Byte mode keeps the text exactly as given. The medium level of error correction (raised
        // by the encoder while the symbol's size allows) tolerates a glare on the screen.
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        std::vector<qrcodegen::QrSegment> segments;
        // Without the designator some readers take bytes above 0x7F for another character set
        // (zbar reads UTF-8's "á" as Big5's "獺"); ASCII needs none, and a symbol without one is
        // read by every reader.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii && is_valid_utf8(text)) segments.push_back(qrcodegen::QrSegment::makeEci(kUtf8Designator));
        segments.push_back(qrcodegen::QrSegment::makeBytes(bytes));
        const auto symbol = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM);
        modules = symbol.getSize();
        dark.reserve(static_cast<std::size_t>(modules) * modules);
        for (int y = 0; y < modules; ++y)
            for (int x = 0; x < modules; ++x) dark.push_back(symbol.getModule(x, y));
    }
    text_ = std::move(text);
    modules_ = modules;
    dark_ = std::move(dark);
    update();
}

}  // namespace quadrimo
