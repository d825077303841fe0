#pragma once
// The one window of the program: it owns the design with both screens and the display tick, works
// with the control half it is given (the scoreboard state with its settings file, the request
// handler and the control server), and runs the start-up steps in their order. It knows nothing of
// SDL: the pointer reaches it as a callback, so that the whole start-up can run in a test without
// a display.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/scoreboard_control.h"
#include "control/translator.h"
#include "display/address_watch.h"
#include "display/design.h"
#include "display/local_ip.h"
#include "display/text_metrics.h"
#include "display/tick.h"
#include "display/wifi_code.h"

namespace quadrimo {

// What the window needs of the system around it.
struct WindowEnvironment {
    std::filesystem::path executable_dir;
    std::function<void()> hide_pointer = [] {};
    // The start screen's address, looked up off the user-interface thread from the start texts on,
    // then again every address_interval while the start screen is up. It may still run after the
    // window is gone, so it owns whatever it uses.
    AddressWatch::Lookup look_up_address = [] { return local_address(); };
    std::chrono::milliseconds address_interval{2000};
    // The hall's Wi-Fi network, read again whenever the start texts are set, so that a network
    // written by a boot script, or changed since, shows when the start screen next comes up. A
    // small local file, read on the user-interface thread. None without --wifi-file.
    std::function<std::optional<WifiNetwork>()> read_wifi_network = [] { return std::nullopt; };
    // After each tick that completed a second of the chronometer.
    std::function<void()> second_shown = [] {};
};

// What the event loop does after a key.
enum class AfterKey { carry_on, end_program };

class MainWindow {
public:
    // Creates the design. The control half has been started ahead of the window, and started says
    // what came of it. The metrics, the translator and the control must outlive the window.
    MainWindow(TextMetrics& metrics, int width, int height, const Translator& translator, ScoreboardControl& control,
               ControlStart started, WindowEnvironment environment);

    // Translates the design's texts.
    void on_create();
    // Hides the pointer, registers the font files, composes the sponsor line and meets the
    // control's start: the start screen, its texts and the scoreboard's layout, each as far as
    // the control's start allows.
    void on_show();
    // The display tick, then the start screen's address brought up to date, whatever the tick did.
    void on_tick();
    // A request changed the state: show it now, leaving everything the tick counts alone.
    void on_state_changed() { tick_.refresh(); }
    // Every key pressed. Esc ends the program, whatever the modifiers; Delete ends the current
    // control, and the tick brings the start screen back with its address followed again.
    AfterKey on_key(int key_code);

    FormDesign& design() { return design_; }

private:
    void meet_control_start();
    // The start texts with the address shown and the Wi-Fi network as its file gives it now.
    void set_start_texts_now();
    // Shows the address last looked up while the start screen is up; stops looking once it is
    // gone for the scoreboard.
    void follow_address();

    WindowEnvironment env_;
    const Translator& translator_;
    int width_, height_;
    ScoreboardControl& control_;
    const ControlStart started_;
    FormDesign design_;
    DisplayTick tick_;
    std::string shown_address_;
    // Shared by every watch below: each return of the start screen makes a new one.
    const std::shared_ptr<AddressWatch::SharedLookup> address_lookup_;
    // From the start texts on, while the start screen is up.
    std::optional<AddressWatch> address_watch_;
};

}  // namespace quadrimo
