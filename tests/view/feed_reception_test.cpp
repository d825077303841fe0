// One connection's bytes as the follower reads them, however they are cut: the reply's head
// judged, the body read plain or in chunks, and every bound kept.
#include "view/feed_reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrimo {
namespace {

// One reply and what must come of it, the same for every way of cutting its bytes.
struct ReceptionCase {
    const char* what;
    std::string bytes;
    // The data of each event in order of arrival; comments such as \": hi\" add nothing here.
    std::vector<std::string> events;
    // What the last call to take returned; false means the connection is of no more use.
    bool going;
    // Whether the head was accepted. It stays true when the body fails later, which tells a broken
    // stream from a refused reply.
    bool streaming;
};

TEST(FeedReception, FollowsOnlyAStreamItCanRead) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/event-stream\r\n\r\n";
    const std::string events = ": hi\n\ndata: a\n\ndata: b\n\n";
    const std::vector<std::string> both = {"a", "b"};
    // Chunk sizes are hexadecimal and count the body bytes alone: \"data: a\" with two line feeds
    // is 9. In the case that cuts lines, chunks of 4 and 5 bytes join into that same event, and
    // the last chunk holds a comment line. Events completed before a fault are still expected,
    // while a refused head yields none even when events follow it.
    const std::vector<ReceptionCase> cases = {
        {"a stream", ok + events, both, true, true},
        {"the head alone", ok, {}, true, true},
        {"part of the head", ok.substr(0, ok.size() - 1), {}, true, false},
        {"a charset and other headers",
         "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache\r\n"
         "Connection: close\r\n\r\n" + events,
         both, true, true},
        {"names and type of any case", "HTTP/1.1 200 OK\r\ncontent-TYPE:TEXT/Event-Stream \r\n\r\n" + events, both,
         true, true},
        {"HTTP/1.0 without a reason, LF line ends", "HTTP/1.0 200\nContent-Type: text/event-stream\n\n" + events, both,
         true, true},
        {"identity coding", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: identity\r\n\r\n" +
                                events,
         both, true, true},
        {"chunks that cut lines", chunked + "4\r\ndata\r\n5\r\n: a\n\n\r\n2\r\n:\n\r\n", {"a"}, true, true},
        {"chunks that end, after their events", chunked + "9\r\ndata: a\n\n\r\n0\r\n\r\n", {"a"}, false, true},
        {"chunks that break, after their events", chunked + "9\r\ndata: a\n\n\r\nxyz\r\n", {"a"}, false, true},
        {"a stream that breaks its bound, after its events",
         ok + "data: a\n\n" + std::string(EventStream::kMaxLine + 2, 'x'), {"a"}, false, true},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/event-stream\r\n\r\n" + events, {}, false, false},
        {"a status that only starts with 200", "HTTP/1.1 2000 OK\r\nContent-Type: text/event-stream\r\n\r\n" + events,
         {}, false, false},
        {"a status run into its reason", "HTTP/1.1 200OK\r\nContent-Type: text/event-stream\r\n\r\n", {}, false, false},
        {"HTTP/2 framing", "HTTP/2 200\r\nContent-Type: text/event-stream\r\n\r\n", {}, false, false},
        {"no status line", "Content-Type: text/event-stream\r\n\r\n" + events, {}, false, false},
        {"an empty head", "\r\n\r\n" + events, {}, false, false},
        {"another type", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + events, {}, false, false},
        {"a type that only starts like it", "HTTP/1.1 200 OK\r\nContent-Type: text/event-streams\r\n\r\n", {}, false,
         false},
        {"a second type", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Type: text/plain\r\n\r\n",
         {}, false, false},
        {"no type", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" + events, {}, false, false},
        {"a coding it cannot read",
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", {}, false,
         false},
        {"a header line without a colon", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nbroken\r\n\r\n", {},
         false, false},
        {"a head at the bound",
         [] {
             const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nX-Pad: ";
             // The 4 taken off are the two line ends that close the head, so head and empty line
             // together come to exactly kMaxHead, which is still accepted.
             return start + std::string(FeedReception::kMaxHead - start.size() - 4, 'p') + "\r\n\r\ndata: a\n\n";
         }(),
         {"a"}, true, true},
        {"a head one over the bound",
         [] {
             const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nX-Pad: ";
             // Taking off 3 in place of 4 makes the head kMaxHead + 1 bytes long, the smallest
             // that must be refused.
             return start + std::string(FeedReception::kMaxHead - start.size() - 3, 'p') + "\r\n\r\ndata: a\n\n";
         }(),
         {}, false, false},
        {"a head that never ends", "HTTP/1.1 200 OK\r\n" + std::string(FeedReception::kMaxHead, 'h'), {}, false, false},
    };
    for (const ReceptionCase& c : cases) {
        // Whole first, then in small pieces, so that line ends, chunk sizes and the end of the
        // head are each split across calls. No case may have empty bytes, as a piece of size zero
        // would never advance the loop.
        for (const std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            // A new reception for each size, since it carries the state of its connection from
            // call to call.
            FeedReception reception;
            std::vector<std::string> events;
            bool going = true;
            // Stops at the first false, as a client would, so bytes after a fault are not offered;
            // substr shortens the last piece by itself.
            for (std::size_t at = 0; at < c.bytes.size() && going; at += piece)
                going = reception.take(std::string_view(c.bytes).substr(at, piece),
                                       [&](const std::string& data) { events.push_back(data); });
            EXPECT_EQ(events, c.events);
            EXPECT_EQ(going, c.going);
            EXPECT_EQ(reception.streaming(), c.streaming);
            if (!going) {
                // A failure is final: even a well-formed event offered afterwards is refused and
                // reaches no callback.
                EXPECT_FALSE(reception.take("data: z\n\n", [&](const std::string&) { ADD_FAILURE(); }));
            }
        }
    }
}

}  // namespace
}  // namespace quadrimo
