/*
 * Turns a network into an escaped QR code payload and into an unescaped line for reading; in both,
 * an empty password selects the open-network form.
 */
#include "display/wifi_code.h"

#include <string_view>

namespace quadrimo {
namespace {

// Readers split the fields at these characters unless a backslash comes first.
std::string escaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        if (std::string_view("\\;,:\"").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string wifi_code_payload(const WifiNetwork& network) {
    if (network.password.empty()) return "WIFI:T:nopass;S:" + escaped(network.name) + ";;";
    return "WIFI:T:WPA;S:" + escaped(network.name) + ";P:" + escaped(network.password) + ";;";
}

std::string wifi_text(const WifiNetwork& network, const Translator& t) {
    std::string text = t.lookup("Rede Wi-Fi");
    text += ": ";
    text += network.name;
    if (network.password.empty()) {
        text += "  (";
        text += t.lookup("sem senha");
        text += ")";
    } else {
        text += "  ";
        text += t.lookup("Senha");
        text += ": ";
        // Left raw, since a backslash added here would be typed as part of the password.
        text += network.password;
    }
    return text;
}

}  // namespace quadrimo
