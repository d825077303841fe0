#pragma once
// The control half of the program: CONFIG.ini beside the executable, the scoreboard state, the
// request handler and the control server. The program starts it ahead of the screen, so that the
// port answers while the window is still being made, and hands the window what came of that.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/host_names.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "net/server.h"
#include "control/translator.h"

namespace quadrimo {

// What came of the control half's start: listening with the state loaded, or the step that failed
// and its message. A server that could not listen loads nothing, so at most one step fails.
struct ControlStart {
    enum class Failed { nothing, server_start, load };
    Failed failed = Failed::nothing;
    std::string message;

    bool listening() const { return failed != Failed::server_start; }
    bool loaded() const { return failed == Failed::nothing; }
};

// The names that "--allow-host NAME" gives, anywhere among the arguments and as often as needed:
// names that a venue's DNS gives the scoreboard, under which it takes changes (see host_names.h).
std::vector<std::string> allowed_host_names(const std::vector<std::string>& arguments);

class ScoreboardControl {
public:
    // The server exists but does not listen yet. The translator must outlive the control.
    // state_changed is called on a server thread once a request's step has stored a field, before
    // its write is durable, so that the screen can show it at once; it must neither block nor
    // throw.
    ScoreboardControl(
        const std::filesystem::path& executable_dir, const Translator& translator, std::uint16_t port,
        std::function<void()> state_changed = [] {}, OwnHostNames host_names = {});
    ~ScoreboardControl();
    ScoreboardControl(const ScoreboardControl&) = delete;
    ScoreboardControl& operator=(const ScoreboardControl&) = delete;

    // Starts the server, then loads the state. Requests wait for the load, and are let through
    // when it fails. Once only.
    ControlStart start();

    Scoreboard& scoreboard() { return scoreboard_; }
    // Ends the current control, as the scoreboard's own keyboard asks (see RequestHandler).
    void release_control() { handler_.release_control(); }
    std::uint16_t port() const { return server_.port(); }
    // Stops listening and ends the server's threads; a request still waiting for a load that
    // never came is let through first. Idempotent.
    void stop();

private:
    std::uint16_t port_;
    const std::function<void()> state_changed_;
    ConfigFile config_file_;
    Scoreboard scoreboard_;
    RequestHandler handler_;
    // Declared last so that it is destroyed first: its threads use the state above.
    ControlServer server_;
};

}  // namespace quadrimo
