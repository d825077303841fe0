#include "app/shell/follower_window.h"

#include <algorithm>
#include <utility>

#include "app/i18n/translate_component.h"
#include "display/font_files.h"
#include "display/screens.h"
#include "display/tick.h"

namespace quadrimo {
namespace {

constexpr int kEscape = 27;
constexpr Color red{0xFF, 0x00, 0x00};

}  // namespace

FollowerWindow::FollowerWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
                               std::function<FollowedFeed()> latest, WindowEnvironment environment)
    : env_(std::move(environment)),
      translator_(translator),
      width_(width),
      height_(height),
      latest_(std::move(latest)),
      design_(metrics, width, height),
      silent_mark_(&design_.scoreboard->add<Panel>("pnlSilentLeader")) {
    silent_mark_->set_color(red);
}

void FollowerWindow::on_create() { translate_texts(design_.form, translator_); }

void FollowerWindow::on_show() {
    env_.hide_pointer();
    register_font_files(env_.executable_dir);
    layout_scoreboard(design_, width_, height_);
    // A small square in the bottom right-hand corner, clear of the teams and the chronometer.
    const int side = std::max(8, height_ / 40);
    silent_mark_->set_bounds({width_ - side * 3 / 2, height_ - side * 3 / 2, side, side});
    design_.start_screen->set_visible(false);
    design_.scoreboard->set_visible(true);
    show_latest();
}

void FollowerWindow::on_tick() {
    design_.sponsor_line->set_caption(scroll_once(design_.sponsor_line->caption()));
    show_latest();
}

void FollowerWindow::show_latest() {
    const FollowedFeed feed = latest_();
    silent_mark_->set_visible(feed.silent);
    if (!feed.game) return;
    const ShownGame& game = *feed.game;
    show_teams(design_, game.teams, translator_);
    design_.chronometer->set_caption(game.chronometer);
    if (game.sponsor != sponsor_) {
        sponsor_ = game.sponsor;
        design_.sponsor_line->set_caption(sponsor_);
    }
}

AfterKey FollowerWindow::on_key(int key_code) {
    return key_code == kEscape ? AfterKey::end_program : AfterKey::carry_on;
}

}  // namespace quadrimo
