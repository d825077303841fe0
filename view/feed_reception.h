#pragma once
// What a follower reads on one connection to its leader, in the order it comes: the head of the
// reply to GET /feed, followed only when it is 200 with a Content-Type of text/event-stream, then
// the body, plain until the leader closes or in chunks, and the events in it. Everything it holds
// is bounded, whatever the leader sends.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "view/chunked_body.h"
#include "view/event_stream.h"

namespace quadrimo {

class FeedReception {
public:
    // The reply's head, with its empty line, is no longer than this.
    static constexpr std::size_t kMaxHead = 16 * 1024;

    // Takes the next bytes of the connection, cut anywhere; on_event is called with each event's
    // data. False once the connection is of no more use: the head was refused or too long, the
    // body broke its bounds or its framing, or a body in chunks ended. It is then fed no more.
    bool take(std::string_view bytes, const std::function<void(const std::string& data)>& on_event);

    // The head was accepted: what arrives now is the leader's stream.
    bool streaming() const { return streaming_; }

private:
    // The bytes after the head that completes in this call; none while the head is incomplete.
    std::optional<std::string_view> take_head(std::string_view bytes);
    bool accept_head(std::string_view head);
    bool take_body(std::string_view bytes, const std::function<void(const std::string& data)>& on_event);

    std::string head_;
    bool streaming_ = false;
    bool done_ = false;
    std::optional<ChunkedBody> chunks_;
    std::string unchunked_;
    EventStream events_;
};

}  // namespace quadrimo
