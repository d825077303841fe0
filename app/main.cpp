// QUADRIMO: the scoreboard on the screen facing the public, controlled from a phone's browser on
// port 1022, with its state kept in CONFIG.ini beside the executable.
#include <string>
#include <vector>

#include "app/shell/application.h"
#include "platform/session.h"

// Where a system starts a windowed program other than through main (WinMain on Windows), SDL's
// own entry calls this main, with the arguments in UTF-8; elsewhere the header changes nothing.
#include <SDL_main.h>

#ifndef QUADRIMO_VERSION
#define QUADRIMO_VERSION "unknown"
#endif

namespace {

// Answered before anything starts: no window, no server, no CONFIG.ini.
constexpr const char* usage =
    "Usage: quadrimo [-lang CODE] [--allow-host NAME]... [--view-port PORT]\n"
    "                [--wifi-file PATH]\n"
    "       quadrimo [-lang CODE] --follow ADDRESS[:PORT]\n"
    "       quadrimo --help | --version\n"
    "\n"
    "Shows the scoreboard full screen on the primary display and takes its control from a web\n"
    "browser at http://<this machine>:1022/. Esc ends it.\n"
    "\n"
    "  -lang CODE  show the texts in language CODE (catalogue locale/CODE/LC_MESSAGES/default.mo)\n"
    "  --allow-host NAME\n"
    "              take changes sent to NAME, a name that the venue's DNS gives this machine\n"
    "              (IP addresses, names of one label, this machine's name and names under .local,\n"
    "              .lan, .home.arpa and .internal are always taken)\n"
    "  --view-port PORT\n"
    "              serve the live page, the stream overlay and the feed, read-only, on PORT\n"
    "              (1023 unless given; 0 turns them off)\n"
    "  --wifi-file PATH\n"
    "              show on the start screen the Wi-Fi network that PATH names, as a QR code and\n"
    "              as text (lines WIFI_NETWORK=NAME and WIFI_PASSWORD=PASSWORD, read again each\n"
    "              time the start screen comes up)\n"
    "  --follow ADDRESS[:PORT]\n"
    "              show the game of the scoreboard at ADDRESS (its view port, 1023 unless given)\n"
    "              as a follower display, with no control and no CONFIG.ini of its own\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "CONFIG.ini (the game, kept at every change), FONT1.ttf to FONT3.ttf and locale/ are found\n"
    "beside the executable, whose folder must be writable. Binding port 1022 needs the\n"
    "capability cap_net_bind_service, which the install step grants.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "--help") {
        quadrimo::platform::print_to_starting_console(usage);
        return 0;
    }
    if (!arguments.empty() && arguments.front() == "--version") {
        quadrimo::platform::print_to_starting_console(std::string("quadrimo ") + QUADRIMO_VERSION + "\n");
        return 0;
    }
    return quadrimo::run_application(arguments);
}
