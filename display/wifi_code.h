#pragma once
// The Wi-Fi network that a phone joins before it opens the control address, where the scoreboard
// is the hall's own access point: the text of its QR code, which phone cameras offer to join, and
// its line on the start screen for phones whose camera reads no codes.
#include <string>

#include "control/translator.h"

namespace quadrimo {

// Both in UTF-8, as the settings file gives them. An empty password is an open network.
struct WifiNetwork {
    std::string name;
    std::string password;
    friend bool operator==(const WifiNetwork&, const WifiNetwork&) = default;
};

// "WIFI:T:WPA;S:<name>;P:<password>;;", or "WIFI:T:nopass;S:<name>;;" for an open network, with
// each of \ ; , : " in the name and the password escaped by a backslash.
std::string wifi_code_payload(const WifiNetwork& network);

// The start screen's line in UTF-8: the network's name, then its password or that it has none.
std::string wifi_text(const WifiNetwork& network, const Translator& t);

}  // namespace quadrimo
