#include "display/qr_code.h"

#include <qrcodegen.hpp>

#include <cstdint>

namespace quadrimo {

void QrCode::set_text(std::string text) {
    if (text == text_) return;
    std::vector<bool> dark;
    int modules = 0;
    if (!text.empty()) {
        // Byte mode keeps the text exactly as given. The medium level of error correction (raised
        // by the encoder while the symbol's size allows) tolerates a glare on the screen.
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const auto symbol = qrcodegen::QrCode::encodeBinary(bytes, qrcodegen::QrCode::Ecc::MEDIUM);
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
