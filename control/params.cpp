#include "params.h"

#include "base/cp1252.h"
#include "base/text.h"

namespace quadrimo {
namespace {

bool is_control(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// The C1 controls U+0080..U+009F, which well-formed UTF-8 writes as C2 80..C2 9F.
std::string without_c1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const bool c1 = b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if (c1) ++i;
        else out += utf8[i];
    }
    return out;
}

}  // namespace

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
    // The bytes as sent; control bytes are dropped only once it is known whether they are UTF-8,
    // where 0x81 and its like are continuation bytes ("Á" is C3 81).
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hex_digit_value(value[i + 1]) >= 0 &&
            hex_digit_value(value[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_digit_value(value[i + 1]) * 16 + hex_digit_value(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    bool multibyte = false;
    for (char c : bytes) multibyte = multibyte || static_cast<unsigned char>(c) >= 0x80;
    if (multibyte && is_valid_utf8(bytes)) bytes = utf8_to_cp1252(without_c1(bytes));
    // A name is shown on one line and stored on one line of CONFIG.ini: a line break would end
    // the name's line and start a key of its own (inside a quoted stretch token_at lets CR and LF
    // through), and the other control characters show as nothing or as boxes.
    std::string name;
    name.reserve(bytes.size());
    for (char c : bytes)
        if (!is_control(static_cast<unsigned char>(c))) name += c;
    return upper_cp1252(name);
}

}  // namespace quadrimo
