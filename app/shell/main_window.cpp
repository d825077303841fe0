#include "app/shell/main_window.h"

#include <exception>
#include <stdexcept>
#include <utility>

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

// How long the start texts wait for the first look-up of the address. A look-up takes a few
// milliseconds; one that waits for a silent name server leaves the start screen without an
// address until it returns, rather than the window frozen until then.
constexpr std::chrono::seconds kFirstAddressWait{1};

}  // namespace

MainWindow::MainWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
                       ScoreboardControl& control, ControlStart started, WindowEnvironment environment)
    : env_(std::move(environment)),
      translator_(translator),
      width_(width),
      height_(height),
      control_(control),
      started_(std::move(started)),
      design_(metrics, width, height),
      tick_(design_, control_.scoreboard(), translator),
      address_lookup_(AddressWatch::share(env_.look_up_address)) {}

void MainWindow::on_create() { translate_texts(design_.form, translator_); }

void MainWindow::on_show() {
    env_.hide_pointer();
    register_font_files(env_.executable_dir);
    design_.sponsor_line->set_caption(compose_sponsor_line(translator_));
    meet_control_start();
}

void MainWindow::meet_control_start() {
    // The server's start and the load ran ahead of the window; each failure is met at its own
    // step here, so that a port that could not be bound leaves the screen black with nothing
    // loaded, and a failed load leaves the start screen without its texts.
    if (!started_.listening()) throw std::runtime_error(started_.message);
    show_start_screen(design_);
    if (!started_.loaded()) throw std::runtime_error(started_.message);
    address_watch_.emplace(address_lookup_, env_.address_interval);
    shown_address_ = address_watch_->first(kFirstAddressWait).value_or("");
    set_start_texts_now();
    layout_scoreboard(design_, width_, height_);
}

void MainWindow::on_tick() {
    // With a chronometer that does not parse, the tick fails every time; the operator then needs
    // the address more than ever, to reach the page that zeroes it.
    std::exception_ptr tick_failure;
    const bool second = tick_.second_due();
    try {
        tick_.on_tick();
    } catch (...) {
        tick_failure = std::current_exception();
    }
    if (second) env_.second_shown();
    follow_address();
    if (tick_failure) std::rethrow_exception(tick_failure);
}

void MainWindow::follow_address() {
    if (!design_.start_screen->showing()) {
        // Gone for the scoreboard: no look-up starts again, and one running is not waited for.
        address_watch_.reset();
        return;
    }
    if (!address_watch_) {
        // A start that failed at the load leaves the start screen without its texts.
        if (!started_.loaded()) return;
        // Back on the start screen after a release: the address shown stays until a look-up
        // from now on returns another (or the one still in flight, which the new watch joins).
        // The Wi-Fi file may have changed while the scoreboard was up.
        address_watch_.emplace(address_lookup_, env_.address_interval);
        set_start_texts_now();
        return;
    }
    std::optional<std::string> address = address_watch_->latest();
    if (!address || *address == shown_address_) return;
    shown_address_ = std::move(*address);
    set_start_texts_now();
}

void MainWindow::set_start_texts_now() {
    set_start_texts(design_, width_, height_, shown_address_, control_.port(), translator_, env_.read_wifi_network());
}

AfterKey MainWindow::on_key(int key_code) {
    if (key_code == kEscape) return AfterKey::end_program;
    if (key_code == kRelease) control_.release_control();
    return AfterKey::carry_on;
}

}  // namespace quadrimo
