#pragma once
// The control half of the program: CONFIG.ini beside the executable, the scoreboard state, the
// request handler and the control server. The window runs its two start-up steps (the server's
// start, and later the load) in their place; the program may run both ahead of the window, so
// that the port answers while the screen is still being made.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "control/server.h"
#include "control/translator.h"

namespace quadrimo {

class ScoreboardControl {
public:
    // The server exists but does not listen yet. The translator must outlive the control.
    // state_changed is called on a server thread once a request's step has stored a field (also
    // when its write then failed), so that the screen can show it before the next tick; it must
    // neither block nor throw.
    ScoreboardControl(const std::filesystem::path& executable_dir, const Translator& translator,
                      std::uint16_t port, std::function<void()> state_changed = [] {});
    ~ScoreboardControl();
    ScoreboardControl(const ScoreboardControl&) = delete;
    ScoreboardControl& operator=(const ScoreboardControl&) = delete;

    // Starts listening; throws BindError. After start_ahead, only gives what it threw there.
    void start_server();
    // Loads the state; requests wait until it has run. After start_ahead, only gives what it
    // threw there.
    void load();
    // Both steps now, in their order, each failure kept for the step of the window's start-up
    // that would have met it; as before, a server that could not start loads nothing.
    void start_ahead();

    Scoreboard& state() { return state_; }
    std::uint16_t port() const { return server_.port(); }
    // Stops listening and ends the server's threads; a request still waiting for a load that
    // never came is let through first. Idempotent.
    void stop();

private:
    std::uint16_t port_;
    const std::function<void()> state_changed_;
    bool ahead_ = false;
    std::exception_ptr server_failure_, load_failure_;
    ConfigFile config_file_;
    Scoreboard state_;
    RequestHandler handler_;
    // Declared last so that it is destroyed first: its threads use the state above.
    ControlServer server_;
};

}  // namespace quadrimo
