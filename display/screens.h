#pragma once
// The three display steps of the start-up: show the start screen, set and place its texts, and lay
// out the scoreboard for the screen's size.
#include <optional>
#include <string>
#include <string_view>

#include "control/translator.h"
#include "display/design.h"
#include "display/wifi_code.h"

namespace quadrimo {

// VORTELA's web address: lower case on the start screen, capitals in the sponsor line.
inline constexpr std::string_view vortela_web_address = "www.vortela.example";
inline constexpr std::string_view vortela_web_address_caps = "WWW.VORTELA.EXAMPLE";

// The control port shown on the start screen.
inline constexpr int control_port = 1022;

void show_start_screen(FormDesign& d);

// The address to open on a phone: "http://", the local address, ":" and the port.
std::string connection_address(std::string_view local_ip, int port);

// The connection text as UTF-8: the request to connect with the address and port, an empty
// line, the company and its web address.
std::string connection_text(std::string_view local_ip, int port, const Translator& t);

// width x height is the screen's full size; local_ip is local_address()'s result. Sets the title
// and the connection text, then places the QR code of the connection address above the title.
// With a Wi-Fi network, a line naming it and its password comes between the title and the
// connection text, and its QR code stands left of the address's: a phone joins before it opens.
// Called again with another address or network it changes only what shows them.
void set_start_texts(FormDesign& d, int width, int height, std::string_view local_ip, int port, const Translator& t,
                     const std::optional<WifiNetwork>& wifi = std::nullopt);

// The start screen's codes that have a symbol, side by side in the band above its title: the row
// centred, each code as large as its equal share of the band allows with a margin of 3 % of the
// screen height around and between them, with whole pixels per module. A code where not even one
// pixel per module fits is hidden, as is one without a symbol.
void place_connection_codes(FormDesign& d, int width, int height);

// Places every component of the scoreboard and blanks the two spacers. Reads no state.
void layout_scoreboard(FormDesign& d, int width, int height);

}  // namespace quadrimo
