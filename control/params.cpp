#include "params.h"

#include "cp1252.h"
#include "text.h"

namespace quadrimo {
std::string normalise_params(std::string_view params) {
    std::string p(params);
    if (const auto cr = p.find('\r'); cr != std::string::npos) p.erase(cr, 1);
    if (const auto lf = p.find('\n'); lf != std::string::npos) p.erase(lf, 1);
    for (char& c : p) {
        c = c == '+' ? ' ' : ascii_upper(c);
    }
    return p;
}

std::string upper_cp1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        unsigned char u = b;
        if (b >= 'a' && b <= 'z') u = static_cast<unsigned char>(b - 0x20);
        else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) u = static_cast<unsigned char>(b - 0x20);
        else if (b == 0x9A || b == 0x9C || b == 0x9E) u = static_cast<unsigned char>(b - 0x10);
        else if (b == 0xFF) u = 0x9F;
        c = static_cast<char>(u);
    }
    return out;
}

std::string decode_name(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hex_digit_value(value[i + 1]) >= 0 &&
            hex_digit_value(value[i + 2]) >= 0) {
            const auto b = static_cast<unsigned char>(hex_digit_value(value[i + 1]) * 16 + hex_digit_value(value[i + 2]));
            i += 2;
            // A name is shown on one line and stored on one line of CONFIG.ini.
            if (b < 0x20 || b == 0x7F) continue;
            bytes += static_cast<char>(b);
        } else {
            // Raw ones too: inside a quoted stretch token_at lets CR and LF through, and a line break
            // written into CONFIG.ini would end the name's line and start a key of its own.
            const auto b = static_cast<unsigned char>(value[i]);
            if (b < 0x20 || b == 0x7F) continue;
            bytes += value[i];
        }
    }
    bool multibyte = false;
    for (char c : bytes) multibyte = multibyte || static_cast<unsigned char>(c) >= 0x80;
    if (multibyte && is_valid_utf8(bytes)) bytes = utf8_to_cp1252(bytes);
    return upper_cp1252(bytes);
}

}  // namespace quadrimo
