#include "app/shell/application.h"

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/i18n/language.h"
#include "app/i18n/translation.h"
#include "app/shell/failure_boundary.h"
#include "app/shell/follower_window.h"
#include "app/shell/main_window.h"
#include "app/shell/scoreboard_control.h"
#include "app/shell/sponsor.h"
#include "app/shell/view_port.h"
#include "app/shell/video_driver.h"
#include "app/shell/wake_signal.h"
#include "app/shell/wifi_file.h"
#include "display/font_library.h"
#include "display/renderer.h"
#include "display/screens.h"
#include "display/sdl_owners.h"
#include "display/tick.h"
#include "control/control_port.h"
#include "control/pages.h"
#include "view/feed_client.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/network.h"
#include "platform/session.h"

namespace quadrimo {
namespace {

void show_problem(const std::string& title, const std::string& text) {
    // No owner window: the window is not shown yet, and the box must come up on its own.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title.c_str(), text.c_str(), nullptr) == 0) return;
    // No box could be shown (an X server without core fonts, no helper program to draw one): the
    // operator still learns the reason from the log, and start-up goes on as after the box.
    std::cerr << "quadrimo: " << title << ": " << text << '\n'
              << "quadrimo: (no message box could be shown: " << SDL_GetError() << ")\n";
}

// SDL's video and events for the whole run. SDL turns SIGINT and SIGTERM into a quit event, so a
// service manager ends the program the same way Esc does; on Windows the platform layer does the
// same for the console's Ctrl+C and the session's end.
class SdlSession {
public:
    SdlSession() : ok_(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {}
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// The screen side of the program, in the order it is made and the reverse order it goes; it stays
// where it was made, since the renderer keeps a reference to the fonts.
struct Screen {
    // Where no desktop runs: the KMS screen that the window's frames are shown on.
    std::unique_ptr<platform::DirectScreen> direct;
    WindowPtr window;
    int width = 0, height = 0;
    std::optional<FontLibrary> fonts;
    std::optional<Renderer> renderer;
};

// The window, its fonts (once the font configuration has been loaded) and its renderer, on the
// direct screen when there is one; nothing, with the reason on standard error, when any of them
// cannot be made.
std::unique_ptr<Screen> open_screen(bool through_renderer, std::unique_ptr<platform::DirectScreen> direct,
                                    const std::future<void>& font_configuration) {
    auto screen = std::make_unique<Screen>();
    screen->direct = std::move(direct);
    screen->window = create_scoreboard_window(&screen->width, &screen->height, screen->direct.get());
    if (!screen->window) {
        std::cerr << "quadrimo: cannot create the window: " << SDL_GetError() << '\n';
        return nullptr;
    }
    try {
        font_configuration.wait();
        screen->fonts.emplace();
        screen->renderer.emplace(screen->window.get(), *screen->fonts, through_renderer, screen->direct.get());
    } catch (const std::exception& e) {
        std::cerr << "quadrimo: " << e.what() << '\n';
        return nullptr;
    }
    return screen;
}

// At boot the scoreboard may start while the display's driver is still loading, or before its
// device is the kiosk's to open (the system sets the device's permissions moments after it
// appears): it waits a while for one rather than ending at once and being started again seconds
// later. The journal says when it waits. False when a quit request (a service manager stopping
// the scoreboard) ended the wait.
bool wait_for_kms_device() {
    if (platform::DirectScreen::device_ready()) return true;
    std::cerr << "quadrimo: no KMS device yet; waiting up to 10 s for one" << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::DirectScreen::device_ready() && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        if (SDL_HasEvent(SDL_QUIT)) return false;
        SDL_Delay(100);
    }
    return true;
}

// The port of the views, with the reason on standard error when the option does not give one.
std::uint16_t view_port_or_default(const std::vector<std::string>& arguments) {
    if (const auto port = view_port_in(arguments)) return *port;
    std::cerr << "quadrimo: --view-port takes a port number from 0 to 65535; the views use port "
              << default_view_port << '\n';
    return default_view_port;
}

std::string file_bytes(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : std::string();
}

ViewFaces faces_for_views(FontLibrary& fonts) {
    return {file_bytes(fonts.face_file(bold_led_board_face, false)), file_bytes(fonts.face_file(digital_counter_face, false)),
            file_bytes(fonts.face_file(led_counter_face, false))};
}

int wait_ms(const TickCadence& cadence) {
    using namespace std::chrono;
    return static_cast<int>(ceil<milliseconds>(cadence.wait()).count());
}

// The event that a request's change posts; none (and the tick alone shows changes) when SDL has
// no user event left.
struct StateChangedEvent {
    Uint32 type = SDL_RegisterEvents(1);
    bool post() const {
        if (type == static_cast<Uint32>(-1)) return false;
        SDL_Event e{};
        e.type = type;
        return SDL_PushEvent(&e) == 1;
    }
};

// Until Esc or a quit event: events as they come, the display tick on its cadence, and a frame
// whenever something visible changed. Every handler runs behind the failure boundary. The window
// is the scoreboard's own or a follower's.
template <typename Window>
void run_event_loop(Window& window, Renderer& renderer, TickCadence& cadence, FailureBoundary& boundary,
                    const StateChangedEvent& state_changed, WakeSignal& wake) {
    bool running = true;
    const auto handle = [&](const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: running = false; break;
            case SDL_KEYDOWN:
                boundary.run([&] {
                    if (window.on_key(static_cast<int>(e.key.keysym.sym)) == AfterKey::end_program) running = false;
                });
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    renderer.invalidate();
                break;
            default:
                if (e.type == state_changed.type && wake.take()) boundary.run([&] { window.on_state_changed(); });
                break;
        }
    };
    bool first_frame_shown = false;
    while (running) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms(cadence))) {
            handle(e);
            while (running && SDL_PollEvent(&e)) handle(e);
        }
        if (!running) break;
        if (cadence.due()) boundary.run([&] { window.on_tick(); });
        boundary.run([&] {
            if (renderer.render_if_dirty(window.design().form) && !first_frame_shown) {
                first_frame_shown = true;
                platform::report_first_frame_shown();
            }
        });
    }
}

// What every kind of program runs on, made first and gone last: the failure boundary, the
// executable's folder, the language chosen once, the wake-up that other threads hand the event
// loop, and the display once it is opened. Whatever posts wake-ups (a server, a feed) belongs to
// the program made on it, and so has stopped before SDL goes.
class ProgramBasis {
public:
    explicit ProgramBasis(const std::vector<std::string>& arguments)
        : translation(executable_dir, choose_language(arguments, process_environment, platform::system_locale()),
                      show_problem) {}
    ProgramBasis(const ProgramBasis&) = delete;
    ProgramBasis& operator=(const ProgramBasis&) = delete;

    // SDL, the renderer's choice and the window with its fonts. Where the run ends here instead,
    // its exit status: 1, with the reason on standard error, when the display cannot start; 0 when
    // the program was asked to end before it could.
    std::optional<int> open_display();
    // What a window needs of the system around it.
    WindowEnvironment window_environment() const;
    // Shows the window made on the display and runs the event loop until Esc or a quit event;
    // shown runs once the window is on the screen.
    template <typename Window>
    void show_and_run(Window& window, const std::function<void()>& shown = [] {});

    FailureBoundary boundary{std::cerr};
    // CONFIG.ini, the font files and the catalogues are found here, whatever the working folder.
    const std::filesystem::path executable_dir = platform::executable_dir();
    // Chosen here, once, and its catalogue opened (a problem with it is shown before anything else
    // starts); it outlives every thread that looks texts up.
    const Translation translation;
    // A wake-up asked for before the display has started is refused by SDL and not kept pending,
    // so the first tick shows that change.
    const StateChangedEvent state_changed;
    WakeSignal wake{[this] { return state_changed.post(); }};
    // Loaded on a thread of its own from the start, while SDL opens the display; waited for before
    // the fonts are first looked up.
    std::future<void> font_configuration = std::async(std::launch::async, platform::load_font_configuration);
    std::optional<SdlSession> sdl;
    std::unique_ptr<Screen> screen;
};

std::optional<int> ProgramBasis::open_display() {
    sdl.emplace();
    if (!sdl->ok()) {
        std::cerr << "quadrimo: cannot start the display: " << SDL_GetError() << '\n';
        return 1;
    }
    const std::string running_driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (drawn_where_nobody_sees(running_driver, process_environment)) {
        // The end of the run, so that whoever started the scoreboard (a service manager) starts it
        // again once the display can be reached.
        std::cerr << "quadrimo: cannot start the display: no screen could be reached (SDL fell back on its \""
                  << running_driver << "\" driver)\n";
        return 1;
    }
    // Without a desktop the program shows its frames on the KMS screen itself. When there is none
    // to show (no television connected yet, another program holding it) the run ends, so that
    // whoever started the scoreboard (a service manager) starts it again.
    std::unique_ptr<platform::DirectScreen> direct;
    if (shown_by_the_program(running_driver)) {
        if (!wait_for_kms_device()) return 0;
        std::string reason;
        direct = platform::DirectScreen::open(reason);
        if (!direct) {
            std::cerr << "quadrimo: cannot start the display: " << reason << '\n';
            return 1;
        }
    }
    // SDL's own kmsdrm driver (asked for by name) has no plain window surface: SDL makes one from
    // a renderer's texture, and it must be GLES 2, the API of a Pi's GPU. Left to itself SDL takes
    // the desktop OpenGL renderer first, whose window texture stays black on a KMS screen drawn by
    // Mesa's software rasteriser (a virtual machine's screen).
    const bool through_renderer = window_surface_through_renderer(running_driver, process_environment);
    if (through_renderer) SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "opengles2", SDL_HINT_OVERRIDE);
    platform::end_on_system_request([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    screen = open_screen(through_renderer, std::move(direct), font_configuration);
    if (!screen) return 1;
    return std::nullopt;
}

WindowEnvironment ProgramBasis::window_environment() const {
    WindowEnvironment env;
    env.executable_dir = executable_dir;
    env.hide_pointer = [] { SDL_ShowCursor(SDL_DISABLE); };
    return env;
}

template <typename Window>
void ProgramBasis::show_and_run(Window& window, const std::function<void()>& shown) {
    TickCadence cadence;  // the timer is armed with the window
    boundary.run([&] { window.on_create(); });
    SDL_ShowWindow(screen->window.get());
    SDL_RaiseWindow(screen->window.get());
    boundary.run([&] { window.on_show(); });
    shown();
    run_event_loop(window, *screen->renderer, cadence, boundary, state_changed, wake);
}

// The scoreboard's run and the one order of its ending. The control half starts first, ahead of
// the screen, so that the port answers while the window is still being made. Every way out of the
// run ends here: Esc, a quit event, and the early returns when the display or the window cannot
// be made.
class Program {
public:
    explicit Program(const std::vector<std::string>& arguments);
    // The window with its panels first; then the server and its threads, which post wake-ups into
    // SDL until they are stopped, before the screen and SDL go with the basis; the state they used
    // goes with the control.
    ~Program() {
        window_.reset();
        control_.stop();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The screen's start-up and the event loop; the process's exit status.
    int run();

private:
    ProgramBasis basis_;
    const std::optional<std::filesystem::path> wifi_file_;
    // Before the control, whose threads tell it of every change until they are stopped.
    ViewPort views_;
    ScoreboardControl control_;
    // The server's start and the load, in that order, before the display: making the window and
    // finding the fonts takes most of start-up, and the port need not wait for it.
    const ControlStart started_ = control_.start();
    std::optional<MainWindow> window_;
};

Program::Program(const std::vector<std::string>& arguments)
    : basis_(arguments),
      wifi_file_(wifi_file_option(arguments)),
      views_(view_port_or_default(arguments), compose_sponsor_line(basis_.translation)),
      control_(
          basis_.executable_dir, basis_.translation, control_port,
          [this] {
              basis_.wake.notify();
              views_.changed(control_.scoreboard());
          },
          OwnHostNames{platform::host_name(), allowed_host_names(arguments)}) {}

int Program::run() {
    if (const auto ended = basis_.open_display()) return *ended;
    // Once SDL has started, so that the time between the control port answering and SDL taking over
    // SIGINT and SIGTERM (which would otherwise end the program at once) stays as short as it was;
    // with the game as loaded.
    views_.start();
    views_.changed(control_.scoreboard());
    Screen& screen = *basis_.screen;
    WindowEnvironment env = basis_.window_environment();
    env.second_shown = [this] { views_.changed(control_.scoreboard()); };
    if (wifi_file_) env.read_wifi_network = [file = *wifi_file_] { return read_wifi_file(file); };
    MainWindow& window =
        window_.emplace(*screen.fonts, screen.width, screen.height, basis_.translation, control_, started_, env);
    // Once the font files are registered, the pages draw with the faces the screen found.
    basis_.show_and_run(window, [&] { views_.set_faces(faces_for_views(*screen.fonts)); });
    // Ending: nothing is written, since every change was written when it was made.
    return 0;
}

// A follower display: another scoreboard's game from its feed, on a window of its own, and on port
// 1022 (where it can bind it) a page that says which scoreboard it follows. It keeps no CONFIG.ini
// and changes nothing.
class FollowerProgram {
public:
    FollowerProgram(const std::vector<std::string>& arguments, FollowAddress leader);
    // The window first; then the port; the feed, whose thread posts wake-ups into SDL, goes before
    // the basis with SDL.
    ~FollowerProgram() {
        window_.reset();
        port_.stop();
    }
    FollowerProgram(const FollowerProgram&) = delete;
    FollowerProgram& operator=(const FollowerProgram&) = delete;

    int run();

private:
    ProgramBasis basis_;
    const FollowAddress leader_address_;
    const std::string leader_;
    ControlServer port_;
    FeedClient feed_;
    std::optional<FollowerWindow> window_;
};

FollowerProgram::FollowerProgram(const std::vector<std::string>& arguments, FollowAddress leader)
    : basis_(arguments),
      leader_address_(leader),
      leader_(host_header(leader)),
      port_(answering_at_once([this](const Request&) {
                return Reply{Reply::Kind::Page, follower_page(basis_.translation, leader_)};
            }),
            control_server_limits()),
      feed_(std::move(leader), [this] { basis_.wake.notify(); }) {}

int FollowerProgram::run() {
    // A leader on this PC (a second television on a second output) holds port 1022 itself, or is
    // about to: the follower leaves it alone, whichever starts first.
    if (names_this_machine(leader_address_)) {
        std::cerr << "quadrimo: following " << leader_ << " on this machine; port " << control_port
                  << " is left to it\n";
    } else {
        try {
            port_.start(control_port);
        } catch (const std::exception& e) {
            std::cerr << "quadrimo: following " << leader_ << "; port " << control_port
                      << " is not answered here: " << e.what() << '\n';
        }
    }
    if (const auto ended = basis_.open_display()) return *ended;
    Screen& screen = *basis_.screen;
    FollowerWindow& window = window_.emplace(*screen.fonts, screen.width, screen.height, basis_.translation,
                                             [this] { return feed_.latest(); }, basis_.window_environment());
    basis_.show_and_run(window);
    return 0;
}

// The leader that "--follow ADDRESS" names, anywhere among the arguments.
std::optional<std::string> follow_option(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == "--follow") return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    return std::nullopt;
}

}  // namespace

int run_application(const std::vector<std::string>& arguments) {
    platform::keep_large_allocations_in_the_heap();
    platform::raise_open_file_limit();
    // Without a desktop the scoreboard draws on the KMS screen itself (open_display).
    if (const auto driver = video_driver_to_request(process_environment))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver->c_str());
    // Here, while no other thread reads the environment.
    if (const auto address = session_bus_address_to_set(process_environment))
        SDL_setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    if (const auto follow = follow_option(arguments)) {
        const auto leader = parse_follow_address(*follow, default_view_port);
        if (!leader) {
            std::cerr << "quadrimo: --follow takes the address of another scoreboard, as HOST or HOST:PORT (its view "
                         "port, "
                      << default_view_port << " unless given), not \"" << *follow << "\"\n";
            return 2;
        }
        return FollowerProgram(arguments, *leader).run();
    }
    return Program(arguments).run();
}

}  // namespace quadrimo
