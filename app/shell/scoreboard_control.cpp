#include "app/shell/scoreboard_control.h"

#include <utility>

#include "app/shell/failure_boundary.h"
#include "control/control_port.h"

namespace quadrimo {

std::vector<std::string> allowed_host_names(const std::vector<std::string>& arguments) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--allow-host") names.push_back(arguments[++i]);
    return names;
}

ScoreboardControl::ScoreboardControl(const std::filesystem::path& executable_dir, const Translator& translator,
                                     std::uint16_t port, std::function<void()> state_changed,
                                     OwnHostNames host_names)
    : port_(port),
      state_changed_(std::move(state_changed)),
      config_file_(executable_dir / "CONFIG.ini"),
      scoreboard_(config_file_, state_changed_),
      handler_(scoreboard_, translator, std::move(host_names)),
      server_(
          [this](const Request& request, Waiting waiting, const Respond& respond) {
              return handler_.answer(request, waiting, respond);
          },
          control_server_limits()) {}

ScoreboardControl::~ScoreboardControl() { stop(); }

ControlStart ScoreboardControl::start() {
    try {
        server_.start(port_);
    } catch (...) {
        return {ControlStart::Failed::server_start, failure_message(std::current_exception())};
    }
    try {
        scoreboard_.load();
    } catch (...) {
        // Requests must not wait for a load that will never come.
        scoreboard_.open_gate();
        return {ControlStart::Failed::load, failure_message(std::current_exception())};
    }
    return {};
}

void ScoreboardControl::stop() {
    scoreboard_.open_gate();
    server_.stop();
}

}  // namespace quadrimo
