/*
 * Builds the game as displays show it from the scoreboard's state and publishes it as one feed
 * event at each change.
 */
#include "view/game_feed.h"

#include <utility>

#include "control/counter_text.h"
#include "control/errors.h"
#include "view/feed_event.h"

namespace quadrimo {

GameFeed::GameFeed(std::string sponsor, Publish publish) : sponsor_(std::move(sponsor)), publish_(std::move(publish)) {}

ShownGame GameFeed::shown(const ScoreboardState& state, const std::string& sponsor, const std::string& last_chronometer) {
    // Starts from the last chronometer, which stays when the new one does not convert.
    ShownGame game{state.teams, last_chronometer, sponsor};
    try {
        game.chronometer = format_chronometer(parse_counter(state.chronometer));
    } catch (const ConversionError&) {
    }
    return game;
}

void GameFeed::changed(const Scoreboard& board) {
    // Held until publish_ returns, so events go out in the order of their snapshots.
    const std::lock_guard lock(mutex_);
    const ShownGame game = shown(board.snapshot(), sponsor_, chronometer_);
    chronometer_ = game.chronometer;
    publish_(feed_event(game));
}

}  // namespace quadrimo
