#pragma once
// The one window of the program: it owns the design with both screens and, unless the program
// made it ahead, the control half (the scoreboard state with its settings file, the request
// handler and the control server), and runs the start-up steps in their order. It knows nothing of SDL: the pointer reaches it as a callback, so that the whole
// start-up can run in a test without a display.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/scoreboard_control.h"
#include "control/scoreboard.h"
#include "control/translator.h"
#include "display/address_watch.h"
#include "display/design.h"
#include "display/local_ip.h"
#include "display/text_metrics.h"
#include "display/tick.h"

namespace quadrimo {

struct WindowEnvironment {
    std::filesystem::path executable_dir;
    std::function<void()> hide_pointer = [] {};
    std::uint16_t port = 1022;
    // The start screen's address: looked up when its texts are set, then again every
    // address_interval while the start screen is up.
    std::function<std::string()> look_up_address = [] { return local_address(); };
    std::chrono::milliseconds address_interval{2000};
    // Told the name of each start-up step as it begins; lets a test see the order.
    std::function<void(std::string_view step)> trace = [](std::string_view) {};
    // Called on a server thread once a request that may have changed the state is done, so that
    // the screen can show it before the next tick. Must neither block nor throw.
    std::function<void()> state_changed = [] {};
    // The control half when the program made it (and perhaps started it) ahead of the window; it
    // must outlive the window. None: the window makes its own, on port.
    ScoreboardControl* control = nullptr;
};

class MainWindow {
public:
    // Creates the design; the server exists but does not listen yet. The metrics and the
    // translator must outlive the window.
    MainWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
               WindowEnvironment environment);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Translates the design's texts.
    void on_create();
    // Hides the pointer, registers the font files, composes the sponsor line and starts control.
    void on_show();
    // Starts the server, shows the start screen, loads the state, and places both screens.
    void start_control();
    // The display tick, then the start screen's address brought up to date.
    void on_tick();
    // A request changed the state: show it now, leaving everything the tick counts alone.
    void on_state_changed() { tick_.refresh(); }
    // True when the key ends the program (Esc, whatever the modifiers).
    bool ends_program(int key_code) const;
    // A key pressed on the scoreboard's own keyboard. Delete ends the current control: the tick
    // brings the start screen back, and its address is followed again. True when the key ends
    // the program.
    bool on_key_down(int key_code);

    FormDesign& design() { return design_; }
    Scoreboard& state() { return control_.state(); }
    // The port the server listens on, once started.
    std::uint16_t server_port() const { return control_.port(); }

    // Stops listening and ends the server's threads. Part of ending, before the state goes.
    void stop_server();

private:
    // Shows the address last looked up while the start screen is up; stops looking while it is
    // gone for the scoreboard.
    void follow_address();

    WindowEnvironment env_;
    const Translator& translator_;
    int width_, height_;
    std::unique_ptr<ScoreboardControl> own_control_;
    ScoreboardControl& control_;
    FormDesign design_;
    DisplayTick tick_;
    std::string shown_address_;
    std::optional<AddressWatch> address_watch_;
};

}  // namespace quadrimo
