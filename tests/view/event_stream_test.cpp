// Server-sent events read from a body however it is cut: the events' data as EventSource reads
// it, and a line or an event over the bound ending the stream.
#include "view/event_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrimo {
namespace {

// going turns false when feed refuses the stream; the events dispatched before that stay in the
// list.
struct Reading {
    std::vector<std::string> events;
    bool going = true;
};

// The stream fed in pieces of the given size.
Reading read(const std::string& stream, std::size_t piece) {
    // A new reader for each call, so nothing carries over from one piece size to the next.
    EventStream reader;
    Reading r;
    for (std::size_t at = 0; at < stream.size() && r.going; at += piece)
        r.going = reader.feed(std::string_view(stream).substr(at, piece),
                              [&](const std::string& data) { r.events.push_back(data); });
    return r;
}

struct StreamCase {
    const char* what;
    std::string stream;
    std::vector<std::string> events;
};

// Every stream here stays within the bound, so each reading must still be going at its end,
// whatever the events.
TEST(EventStream, ReadsEventsAsEventSourceDoes) {
    // Two bare "data" lines are two empty lines joined by a line feed, hence "\n", while a blank
    // line without any data before it dispatches nothing. The byte order mark at the start is a
    // string literal of its own because the d of "data" would otherwise be read as a further
    // hexadecimal digit of \xBF; the later one is followed by x and needs no such split.
    const std::vector<StreamCase> cases = {
        {"one event", "data: x\n\n", {"x"}},
        {"CR LF line ends", "data: x\r\n\r\ndata: y\r\n\n", {"x", "y"}},
        {"several data lines, joined", "data: a\ndata: b\r\ndata:c\n\n", {"a\nb\nc"}},
        {"one space after the colon is dropped, no more", "data:x\n\ndata:  x\n\n", {"x", " x"}},
        {"a colon in the value", "data: a:b\n\n", {"a:b"}},
        {"comments", ": hello\n:\n\n: between\ndata: x\n: inside\n\n", {"x"}},
        {"other fields", "event: score\nid: 7\nretry: 10\nfoo: bar\ndata: x\nbare\n\n", {"x"}},
        {"fields by their exact names", "Data: x\ndata : y\ndatum: z\n\n", {}},
        {"data without a colon is an empty line of data", "data\n\ndata\ndata\n\n", {"", "\n"}},
        {"blank lines alone dispatch nothing", "\n\r\n\n", {}},
        {"an unfinished event is not dispatched", "data: x\n\ndata: y\n", {"x"}},
        {"a byte order mark at the start", "\xEF\xBB\xBF" "data: x\n\n", {"x"}},
        {"a byte order mark later is data", "data: \xEF\xBB\xBFx\n\n", {"\xEF\xBB\xBFx"}},
        {"a lone CR stays in the line", "data: a\rb\n\n", {"a\rb"}},
    };
    for (const StreamCase& c : cases) {
        // The small pieces cut between CR and LF, inside field names and within the three bytes of
        // the byte order mark.
        for (const std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const Reading r = read(c.stream, piece);
            EXPECT_TRUE(r.going);
            EXPECT_EQ(r.events, c.events);
        }
    }
}

// Each stream holds a single event, so going also tells how many events to expect: one when true,
// none when false.
struct BoundCase {
    const char* what;
    std::string stream;
    bool going;
};

TEST(EventStream, BoundsLinesAndEvents) {
    const std::size_t max = EventStream::kMaxLine;
    // "data: " takes 6 bytes, so this line is exactly kMaxLine long. Its line end does not count,
    // which is why the CR LF form must pass as well.
    const std::string at_bound = "data: " + std::string(max - 6, 'x');
    // The bound also covers an event's joined data, with the line feed between its lines counted.
    // Were kMaxLine 100, 50 + 1 + 49 = 100 bytes would pass and 50 + 1 + 50 = 101 would not,
    // though each line alone is short enough. Comment lines are bounded like the others, and a
    // line that never ends must be refused without its end being seen.
    const std::vector<BoundCase> cases = {
        {"a line at the bound", at_bound + "\n\n", true},
        {"a line at the bound, with CR LF", at_bound + "\r\n\r\n", true},
        {"a line one over", at_bound + "x\n\n", false},
        {"a line one over, with CR LF", at_bound + "x\r\n\r\n", false},
        {"a line one over that never ends", at_bound + "xx", false},
        {"a comment one over", ":" + std::string(max, 'c') + "\n", false},
        {"an event of many lines at the bound", "data: " + std::string(max / 2, 'a') + "\ndata: " +
                                                    std::string(max - max / 2 - 1, 'b') + "\n\n",
         true},
        {"an event of many lines one over", "data: " + std::string(max / 2, 'a') + "\ndata: " +
                                                std::string(max - max / 2, 'b') + "\n\n",
         false},
    };
    for (const BoundCase& c : cases) {
        for (const std::size_t piece : {c.stream.size(), std::size_t{4096}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const Reading r = read(c.stream, piece);
            EXPECT_EQ(r.going, c.going);
            // The list must be empty after a refusal: data gathered before the bound was crossed
            // is not dispatched as a shortened event.
            EXPECT_EQ(r.events.size(), c.going ? 1u : 0u);
        }
    }
}

TEST(EventStream, StaysBrokenOnceOverTheBound) {
    EventStream reader;
    std::vector<std::string> events;
    const auto keep = [&](const std::string& data) { events.push_back(data); };
    // The input has no line end, so the refusal rests on the length alone.
    EXPECT_FALSE(reader.feed(std::string(EventStream::kMaxLine + 2, 'x'), keep));
    // The first line feed would end the long line, and the rest is an event that a new reader
    // would dispatch; this one must not recover.
    EXPECT_FALSE(reader.feed("\ndata: y\n\n", keep));
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace quadrimo
