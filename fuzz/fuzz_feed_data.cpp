// The feed's event reader against arbitrary data, and the writer against arbitrary games: what
// the reader takes, written again, reads back as the same game; and every game the writer writes,
// whatever bytes its texts hold, reads back as itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "view/feed_event.h"

using namespace quadrimo;

namespace {

std::string data_of(const std::string& event) { return event.substr(6, event.size() - 8); }

// The input's bytes cut at each NUL into the game's ten texts.
ShownGame game_of(std::string_view bytes) {
    std::array<std::string, 10> texts;
    for (std::size_t i = 0; i < texts.size() && !bytes.empty(); ++i) {
        const std::size_t end = bytes.find('\0');
        texts[i] = std::string(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    ShownGame game;
    game.teams[0] = {texts[0], texts[1], texts[2], texts[3]};
    game.teams[1] = {texts[4], texts[5], texts[6], texts[7]};
    game.chronometer = texts[8];
    game.sponsor = texts[9];
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const std::optional<ShownGame> read = parse_feed_data(bytes)) {
        const std::optional<ShownGame> again = parse_feed_data(data_of(feed_event(*read)));
        if (!again || !(*again == *read)) std::abort();
    }

    const ShownGame game = game_of(bytes);
    const std::string event = feed_event(game);
    if (event.compare(0, 6, "data: ") != 0 || event.find('\n') != event.size() - 2) std::abort();
    const std::optional<ShownGame> back = parse_feed_data(data_of(event));
    if (!back || !(*back == game)) std::abort();
    return 0;
}
