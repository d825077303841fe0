#pragma once
// The one form of the program: it owns the design with both screens, the scoreboard state, its
// settings file and the control server Sock, and runs the handlers in the order of start-up.
// It knows nothing of SDL: the window, the pointer and the message box reach it as callbacks, so
// that the whole start-up can run in a test without a display.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n/language.h"
#include "app/i18n/translation.h"
#include "control/config_file.h"
#include "control/scoreboard.h"
#include "control/server.h"
#include "display/design.h"
#include "display/text_metrics.h"

namespace quadrimo {

struct FormEnvironment {
    std::filesystem::path executable_dir;
    std::vector<std::string> arguments;  // after the program name
    EnvironmentGetter environment = process_environment;
    std::function<void()> hide_pointer = [] {};
    std::uint16_t port = 1022;
    // Told the name of each start-up step as it begins; lets a test see the order.
    std::function<void(std::string_view step)> trace = [](std::string_view) {};
};

class TFrmInicial {
public:
    // Creates the form from its design; the server exists but does not listen yet.
    TFrmInicial(TextMetrics& metrics, int width, int height, TranslationEngine& engine,
                FormEnvironment environment);
    ~TFrmInicial();
    TFrmInicial(const TFrmInicial&) = delete;
    TFrmInicial& operator=(const TFrmInicial&) = delete;

    void FormCreate();
    void FormShow();
    void StartServer();
    void TimerTimer();
    // True when the key ends the program (Esc, whatever the modifiers).
    bool FormKeyDown(int key_code) const;

    FormDesign& design() { return design_; }
    Scoreboard& state() { return state_; }
    // The port Sock listens on, once started.
    std::uint16_t server_port() const { return Sock.port(); }

    // Stops listening and ends the server's threads. Part of ending, before the state goes.
    void stop_server();

private:
    FormEnvironment env_;
    TranslationEngine& engine_;
    int width_, height_;
    ConfigFile settings_;
    Scoreboard state_;
    FormDesign design_;
    // Declared last so that it is destroyed first: its threads use the state above.
    ControlServer Sock;
};

}  // namespace quadrimo
