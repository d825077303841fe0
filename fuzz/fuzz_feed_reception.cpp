// What a follower reads on one connection, against arbitrary bytes from a leader: read in pieces
// of the size the first input byte chooses, it gives the same events, the same verdict and the
// same state as read whole, and holds no event over its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "view/feed_event.h"
#include "view/feed_reception.h"

using namespace quadrimo;

namespace {

struct Reading {
    std::vector<std::string> events;
    bool going = true;
    bool streaming = false;
};

Reading read(std::string_view bytes, std::size_t piece) {
    FeedReception reception;
    Reading r;
    while (!bytes.empty() && r.going) {
        const std::string_view part = bytes.substr(0, piece);
        bytes.remove_prefix(part.size());
        r.going = reception.take(part, [&](const std::string& data) {
            if (data.size() > EventStream::kMaxLine) std::abort();
            // Every event's data goes to the game's reader, as the follower does.
            (void)parse_feed_data(data);
            r.events.push_back(data);
        });
    }
    r.streaming = reception.streaming();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 32 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = read(bytes, bytes.size() + 1);
    const Reading cut = read(bytes, piece);
    if (whole.events != cut.events || whole.going != cut.going || whole.streaming != cut.streaming) std::abort();
    if (!whole.streaming && !whole.events.empty()) std::abort();
    return 0;
}
