#include "app/shell/main_window.h"

#include "app/i18n/translate_component.h"
#include "app/shell/sponsor.h"
#include "display/font_files.h"
#include "display/screens.h"

namespace quadrimo {

namespace {
constexpr int kEscape = 27;
}

MainWindow::MainWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
                       WindowEnvironment environment)
    : env_(std::move(environment)),
      translator_(translator),
      width_(width),
      height_(height),
      config_file_(env_.executable_dir / "CONFIG.ini"),
      state_(config_file_),
      handler_(state_, translator),
      design_(metrics, width, height),
      tick_(design_, state_, translator),
      server_(
          [this](std::string_view params, std::string_view peer, RequestSite site) {
              // Also after a failure: what the request did before it stays done and is shown.
              struct Announce {
                  const std::function<void()>& state_changed;
                  ~Announce() { state_changed(); }
              } announce{env_.state_changed};
              return handler_.handle_request(peer, params, site);
          },
          {},
          // Pages that neither wait nor write are answered without leaving the I/O thread.
          [this](std::string_view params, std::string_view peer, RequestSite site) {
              return handler_.answer_at_once(peer, params, site);
          }) {}

MainWindow::~MainWindow() { stop_server(); }

void MainWindow::stop_server() {
    // A request may still be waiting for the load that never came.
    state_.open_gate();
    server_.stop();
}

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
    server_.start(env_.port);
    // Whatever fails from here on, requests must not wait for a load that will never come.
    struct OpenGate {
        Scoreboard& s;
        ~OpenGate() { s.open_gate(); }
    } gate{state_};
    env_.trace("start screen");
    show_start_screen(design_);
    env_.trace("load");
    state_.load();
    env_.trace("start texts");
    shown_address_ = env_.look_up_address();
    set_start_texts(design_, width_, height_, shown_address_, server_.port(), translator_);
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
    std::string address = address_watch_->latest();
    if (address == shown_address_) return;
    shown_address_ = std::move(address);
    set_start_texts(design_, width_, height_, shown_address_, server_.port(), translator_);
}

bool MainWindow::ends_program(int key_code) const { return key_code == kEscape; }

}  // namespace quadrimo
