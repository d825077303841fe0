#pragma once
// The window of a follower display: the scoreboard of another scoreboard's game, as its feed brings
// it, with no control of its own. While the leader is silent it keeps the last game and shows a
// small mark in a corner. It knows nothing of SDL or of the network: the game reaches it through a
// callback, so that it runs whole in a test.
#include <functional>
#include <string>

#include "app/shell/main_window.h"
#include "control/translator.h"
#include "display/design.h"
#include "display/text_metrics.h"
#include "view/feed_client.h"

namespace quadrimo {

class FollowerWindow {
public:
    // latest gives the game as last heard and whether the leader is silent; it must not block.
    FollowerWindow(TextMetrics& metrics, int width, int height, const Translator& translator,
                   std::function<FollowedFeed()> latest, WindowEnvironment environment);

    // Translates the design's texts.
    void on_create();
    // Hides the pointer, registers the font files and shows the scoreboard with the game last heard.
    void on_show();
    // The sponsor line scrolls as the leader's does; the game is shown as last heard.
    void on_tick();
    // The feed brought something: show it now.
    void on_state_changed() { show_latest(); }
    // Esc ends the program, whatever the modifiers; there is nothing else to control.
    AfterKey on_key(int key_code);

    FormDesign& design() { return design_; }
    // The mark shown while the leader is silent.
    const Component& silent_mark() const { return *silent_mark_; }

private:
    void show_latest();

    WindowEnvironment env_;
    const Translator& translator_;
    int width_, height_;
    const std::function<FollowedFeed()> latest_;
    FormDesign design_;
    Panel* silent_mark_;
    // The sponsor line as the leader last sent it; the caption scrolls it.
    std::string sponsor_;
};

}  // namespace quadrimo
