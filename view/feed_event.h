#pragma once
// One event of the game's feed (server-sent events): a single "data:" line of JSON in UTF-8 with
// the whole game in it, so that a client never adds events up and one that reconnects is up to
// date with its first event. The README documents the format for other clients.
#include <optional>
#include <string>
#include <string_view>

#include "view/shown_game.h"

namespace quadrimo {

// "data: {...}\n\n".
std::string feed_event(const ShownGame& game);

// The game in the JSON of one event's data (without "data: "); none when it is not such an
// object. Keys it does not know are skipped, so that the format can grow.
std::optional<ShownGame> parse_feed_data(std::string_view json);

}  // namespace quadrimo
