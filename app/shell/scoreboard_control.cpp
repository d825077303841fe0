#include "app/shell/scoreboard_control.h"

#include <utility>

#include "app/shell/failure_boundary.h"

namespace quadrimo {

ScoreboardControl::ScoreboardControl(const std::filesystem::path& executable_dir, const Translator& translator,
                                     std::uint16_t port, std::function<void()> state_changed)
    : port_(port),
      state_changed_(std::move(state_changed)),
      config_file_(executable_dir / "CONFIG.ini"),
      state_(config_file_, state_changed_),
      handler_(state_, translator),
      server_([this](const Request& request) { return handler_.handle_request(request); }, {},
              // What need not wait for another request is answered without leaving the I/O thread.
              [this](const Request& request) { return handler_.answer_at_once(request); }) {}

ScoreboardControl::~ScoreboardControl() { stop(); }

ControlStart ScoreboardControl::start() {
    try {
        server_.start(port_);
    } catch (...) {
        return {ControlStart::Failed::server_start, failure_message(std::current_exception())};
    }
    try {
        state_.load();
    } catch (...) {
        // Requests must not wait for a load that will never come.
        state_.open_gate();
        return {ControlStart::Failed::load, failure_message(std::current_exception())};
    }
    return {};
}

void ScoreboardControl::stop() {
    state_.open_gate();
    server_.stop();
}

}  // namespace quadrimo
