#pragma once
// The game's feed: after every change of the state (a step, the chronometer's second) the game as
// the television shows it goes out as one event to every view.
#include <functional>
#include <mutex>
#include <string>

#include "control/scoreboard.h"
#include "view/shown_game.h"

namespace quadrimo {

class GameFeed {
public:
    // publish takes each event, in order, and must neither block for long nor throw.
    using Publish = std::function<void(std::string event)>;
    GameFeed(std::string sponsor, Publish publish);

    // From any thread, after a change of board's state, never while holding it.
    void changed(const Scoreboard& board);

    // The game as the views show this state. A chronometer that does not parse leaves the last
    // shown, as the screen does.
    static ShownGame shown(const ScoreboardState& state, const std::string& sponsor, const std::string& last_chronometer);

private:
    // Across the look at the state and the publishing, so that the events go out in the order of
    // the states they show.
    std::mutex mutex_;
    const std::string sponsor_;
    const Publish publish_;
    std::string chronometer_ = "00:00";
};

}  // namespace quadrimo
