// The control-only program: serves the control protocol on port 1022 with the state kept in
// CONFIG.ini beside the executable, until SIGINT or SIGTERM.
#include <csignal>
#include <iostream>

#include "control/config_file.h"
#include "control/scoreboard.h"
#include "control/server.h"

namespace {

int wait_for_stop_signal(const sigset_t& signals) {
    int sig = 0;
    while (sigwait(&signals, &sig) != 0) {
    }
    return sig;
}

}  // namespace

int main() {
    using namespace quadrimo;
    // Blocked before any thread starts, so every thread inherits the mask and the signals wait for
    // sigwait below instead of killing the program halfway through a write.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const ConfigFile file(default_config_path());
    Scoreboard board(file);
    ControlServer server(
        [&board](std::string_view params, std::string_view peer) { return board.SockCommandGet(params, peer); });

    try {
        server.start(1022);
    } catch (const BindError& e) {
        // Another copy owns the port and the file: this one neither loads nor writes CONFIG.ini.
        std::cerr << e.what() << std::endl;
        wait_for_stop_signal(signals);
        return 1;
    }
    try {
        board.load();
    } catch (...) {
        board.open_gate();
    }
    wait_for_stop_signal(signals);
    server.stop();
    return 0;
}
