#pragma once
// A QR code on the screen, for a phone's camera to read. The component holds the symbol of its
// text, module by module; the renderer paints it: the modules in the font's colour on a square of
// the component's background, which also forms the quiet zone around them.
#include <string>
#include <vector>

#include "display/components.h"

namespace quadrimo {

class QrCode : public Component {
public:
    // Light modules on every side of the symbol: readers look for this margin to find it.
    static constexpr int quiet_zone = 4;

    Kind kind() const override { return Kind::QrCode; }
    bool has_caption() const override { return false; }

    const std::string& text() const { return text_; }
    // Encodes the text's bytes, marked as UTF-8 when they are UTF-8 beyond ASCII; the empty text
    // has no symbol. Throws when the text is too long for any QR code (some 2300 bytes).
    void set_text(std::string text);

    // Modules along one side of the symbol without its quiet zone; 0 without a symbol.
    int modules() const { return modules_; }
    // Modules along one side with the quiet zone on both ends: what the square must hold.
    int side() const { return modules_ == 0 ? 0 : modules_ + 2 * quiet_zone; }
    // Whether the module in column x and row y of the symbol (quiet zone not counted) is dark.
    bool dark(int x, int y) const { return dark_[static_cast<std::size_t>(y) * modules_ + x]; }

private:
    friend class Component;
    explicit QrCode(std::string name) : Component(std::move(name)) {}

    std::string text_;
    int modules_ = 0;
    std::vector<bool> dark_;
};

}  // namespace quadrimo
