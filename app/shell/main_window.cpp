#include "app/shell/main_window.h"

#include "app/i18n/translate_component.h"
#include "app/shell/sponsor.h"
#include "display/font_files.h"
#include "display/screens.h"

namespace quadrimo {

namespace {
// SDL's key codes of Esc and Delete. Delete lies far from Esc on every keyboard, so a hand that
// reaches for one does not press the other.
constexpr int kEscape = 27;
constexpr int kRelease = 127;
}  // namespace

MainWindow::MainWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
                       WindowEnvironment environment)
    : env_(std::move(environment)),
      translator_(translator),
      width_(width),
      height_(height),
      own_control_(env_.control ? nullptr
                                : std::make_unique<ScoreboardControl>(env_.executable_dir, translator, env_.port,
                                                                     env_.state_changed)),
      control_(env_.control ? *env_.control : *own_control_),
      design_(metrics, width, height),
      tick_(design_, control_.state(), translator) {}

MainWindow::~MainWindow() { stop_server(); }

void MainWindow::stop_server() { control_.stop(); }

void MainWindow::on_create() {
    env_.trace("create");
    env_.trace("translate texts");
    translate_texts(design_.form, translator_);
}

void MainWindow::on_show() {
    env_.trace("hide pointer");
    env_.hide_pointer();
    env_.trace("register fonts");
    register_font_files(env_.executable_dir);
    env_.trace("sponsor line");
    design_.sponsor_line->set_caption(compose_sponsor_line(translator_));
    start_control();
}

void MainWindow::start_control() {
    env_.trace("server start");
    control_.start_server();
    // Whatever fails from here on, requests must not wait for a load that will never come.
    struct OpenGate {
        Scoreboard& s;
        ~OpenGate() { s.open_gate(); }
    } gate{control_.state()};
    env_.trace("start screen");
    show_start_screen(design_);
    env_.trace("load");
    control_.load();
    env_.trace("start texts");
    shown_address_ = env_.look_up_address();
    set_start_texts(design_, width_, height_, shown_address_, control_.port(), translator_);
    env_.trace("layout");
    layout_scoreboard(design_, width_, height_);
}

void MainWindow::on_tick() {
    tick_.on_tick();
    follow_address();
}

void MainWindow::follow_address() {
    if (!design_.start_screen->showing()) {
        // Stopped, not yet joined: the thread may be waiting for a name server.
        if (address_watch_) address_watch_->stop();
        return;
    }
    if (!address_watch_) {
        address_watch_.emplace(shown_address_, env_.look_up_address, env_.address_interval);
        return;
    }
    // Back on the start screen after a release.
    address_watch_->resume();
    std::string address = address_watch_->latest();
    if (address == shown_address_) return;
    shown_address_ = std::move(address);
    set_start_texts(design_, width_, height_, shown_address_, control_.port(), translator_);
}

bool MainWindow::ends_program(int key_code) const { return key_code == kEscape; }

bool MainWindow::on_key_down(int key_code) {
    if (ends_program(key_code)) return true;
    if (key_code == kRelease) control_.release_control();
    return false;
}

}  // namespace quadrimo
