#pragma once
// Text measured without fonts: one line is the face's pixel height, every byte is half of it
// wide. The spacers' 11-pixel face therefore measures 11, as the worked layout values assume.
#include <string>
#include <string_view>
#include <vector>

#include "display/text_metrics.h"

namespace quadrimo::testing {

class FakeMetrics : public TextMetrics {
public:
    int line_height(const Font& font) override {
        ++calls;
        return pixel_height(font.size);
    }
    int text_width(const Font& font, std::string_view text) override {
        ++calls;
        return static_cast<int>(text.size()) * pixel_height(font.size) / 2;
    }
    int calls = 0;
};

}  // namespace quadrimo::testing
