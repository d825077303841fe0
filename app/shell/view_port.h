#pragma once
// The view port: the game, read-only, for every address on the network (the live page, the
// overlay, the feed and the faces they draw with), on a server of its own with its own cap, so
// that viewers never crowd out the controller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/scoreboard.h"
#include "net/server.h"
#include "view/game_feed.h"
#include "view/view_handler.h"

namespace quadrimo {

inline constexpr std::uint16_t default_view_port = 1023;

// The port that "--view-port N" gives, anywhere among the arguments; the default without it, and
// 0 (no view port) for "--view-port 0". Nothing when the number is not a port.
std::optional<std::uint16_t> view_port_in(const std::vector<std::string>& arguments);

// What a viewer may send and hold: a request line with a short query, the headers of a browser.
ServerLimits view_server_limits();

class ViewPort {
public:
    // sponsor is the sponsor line as the screen composes it.
    ViewPort(std::uint16_t port, std::string sponsor);
    ~ViewPort();
    ViewPort(const ViewPort&) = delete;
    ViewPort& operator=(const ViewPort&) = delete;

    // Starts listening, unless the port is 0. A port that cannot be bound leaves the views off and
    // says why on standard error: the scoreboard itself goes on.
    void start();
    // After a change of the state, from any thread, never while holding it.
    void changed(const Scoreboard& board) { feed_.changed(board); }
    void set_faces(ViewFaces faces) { handler_.set_faces(std::move(faces)); }
    std::uint16_t port() const { return server_.port(); }
    // Idempotent.
    void stop() { server_.stop(); }

private:
    const std::uint16_t port_;
    ViewHandler handler_;
    ControlServer server_;
    GameFeed feed_;
};

}  // namespace quadrimo
