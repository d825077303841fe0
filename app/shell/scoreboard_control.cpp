#include "app/shell/scoreboard_control.h"

#include <utility>

namespace quadrimo {

ScoreboardControl::ScoreboardControl(const std::filesystem::path& executable_dir, const Translator& translator,
                                     std::uint16_t port, std::function<void()> state_changed)
    : port_(port),
      state_changed_(std::move(state_changed)),
      config_file_(executable_dir / "CONFIG.ini"),
      state_(config_file_, state_changed_),
      handler_(state_, translator),
      server_([this](const Request& request) { return handler_.handle_request(request); },
              {},
              // What need not wait for another request is answered without leaving the I/O thread.
              [this](const Request& request) { return handler_.answer_at_once(request); }) {}

ScoreboardControl::~ScoreboardControl() { stop(); }

void ScoreboardControl::start_server() {
    if (!ahead_) return server_.start(port_);
    if (server_failure_) std::rethrow_exception(server_failure_);
}

void ScoreboardControl::load() {
    if (!ahead_) return state_.load();
    if (load_failure_) std::rethrow_exception(load_failure_);
}

void ScoreboardControl::start_ahead() {
    if (ahead_) return;
    ahead_ = true;
    try {
        server_.start(port_);
    } catch (...) {
        server_failure_ = std::current_exception();
        return;
    }
    try {
        state_.load();
    } catch (...) {
        load_failure_ = std::current_exception();
    }
}

void ScoreboardControl::stop() {
    state_.open_gate();
    server_.stop();
}

}  // namespace quadrimo
