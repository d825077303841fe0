#include "app/shell/frm_inicial.h"

#include "app/i18n/fonts.h"
#include "app/i18n/translate_component.h"
#include "app/shell/sponsor.h"
#include "display/local_ip.h"
#include "display/screens.h"
#include "display/tick.h"

namespace quadrimo {

namespace {
constexpr int kEscape = 27;
}

TFrmInicial::TFrmInicial(TextMetrics& metrics, int width, int height, TranslationEngine& engine,
                         FormEnvironment environment)
    : env_(std::move(environment)),
      engine_(engine),
      width_(width),
      height_(height),
      settings_(env_.executable_dir / "CONFIG.ini"),
      state_(settings_),
      design_(metrics, width, height),
      Sock(
          [this](std::string_view params, std::string_view peer, RequestSite site) {
              return state_.SockCommandGet(params, peer, site);
          },
          {},
          // Pages that neither wait nor write are answered without leaving the I/O thread.
          [this](std::string_view params, std::string_view peer, RequestSite site) {
              return state_.answer_at_once(params, peer, site);
          }) {}

TFrmInicial::~TFrmInicial() { stop_server(); }

void TFrmInicial::stop_server() {
    // A request may still be waiting for the load that never came.
    state_.open_gate();
    Sock.stop();
}

void TFrmInicial::FormCreate() {
    env_.trace("FormCreate");
    const auto& args = env_.arguments;
    if (!args.empty() && args.front() == "-lang")
        engine_.set_language(choose_language(args, env_.environment));
    env_.trace("TranslateComponent");
    TranslateComponent(design_.form);
}

void TFrmInicial::FormShow() {
    env_.trace("hide pointer");
    env_.hide_pointer();
    env_.trace("register fonts");
    register_font_files(env_.executable_dir);
    env_.trace("sponsor line");
    design_.lblPlacarMensagem->set_caption(compose_sponsor_line());
    StartServer();
}

void TFrmInicial::StartServer() {
    env_.trace("server start");
    Sock.start(env_.port);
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
    set_start_texts(design_, width_, height_, GetLocalIP(), Sock.port());
    env_.trace("layout");
    layout_scoreboard(design_, width_, height_);
}

void TFrmInicial::TimerTimer() { quadrimo::TimerTimer(design_, state_); }

bool TFrmInicial::FormKeyDown(int key_code) const { return key_code == kEscape; }

}  // namespace quadrimo
