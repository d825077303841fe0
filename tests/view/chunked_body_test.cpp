// A body in chunks with its framing taken off, however it is cut, and framing that is no chunk
// refused.
#include "view/chunked_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrimo {
namespace {

// content is what must have been handed out by the time state is reached, so a malformed body may
// still have delivered the data before its fault.
struct ChunkCase {
    const char* what;
    std::string framed;
    std::string content;
    ChunkedBody::State state;
};

TEST(ChunkedBody, TakesTheFramingOff) {
    using State = ChunkedBody::State;
    // In "several chunks" the data of the second chunk is a line feed and that of the third is CR
    // LF, so data must be taken by count and not by line ends. The sizes a and B are 10 and 11.
    // Sixteen digits are refused though leading zeros are allowed, and the lines over the bound
    // have no line end, so they must be refused without waiting for one.
    const std::vector<ChunkCase> cases = {
        {"one chunk, then the end", "5\r\nhello\r\n0\r\n\r\n", "hello", State::Ended},
        {"several chunks", "3\r\nabc\r\n1\r\n\n\r\n2\r\n\r\n\r\n", "abc\n\r\n", State::Going},
        {"hexadecimal sizes of either case", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n", "0123456789abcdefghijk",
         State::Going},
        {"extensions and blanks", "3 ;name=value\r\nabc\r\n0;last\r\n\r\n", "abc", State::Ended},
        {"LF line ends", "3\nabc\n0\n\n", "abc", State::Ended},
        {"a trailer", "3\r\nabc\r\n0\r\nX-After: 1\r\nX-More: 2\r\n\r\n", "abc", State::Ended},
        {"an unfinished chunk", "8\r\nabc", "abc", State::Going},
        {"leading zeros", "0003\r\nabc\r\n", "abc", State::Going},
        {"a size that is no number", "zz\r\nabc\r\n", "", State::Malformed},
        {"an empty size line", "\r\nabc\r\n", "", State::Malformed},
        {"a size of sixteen digits", "1000000000000000\r\nabc", "", State::Malformed},
        {"more data than the size", "3\r\nabcd\r\n", "abc", State::Malformed},
        {"a size line over the bound", std::string(ChunkedBody::kMaxLine + 1, '0'), "", State::Malformed},
        {"a trailer line over the bound", "0\r\n" + std::string(ChunkedBody::kMaxLine + 1, 't'), "", State::Malformed},
    };
    for (const ChunkCase& c : cases) {
        // Pieces of one and two bytes cut inside size lines, CR LF pairs and data; the outcome
        // must equal that of the whole body fed at once.
        for (const std::size_t piece : {c.framed.size(), std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            ChunkedBody body;
            std::string content;
            ChunkedBody::State state = State::Going;
            // Feeding stops at the first state other than Going; substr shortens the last piece.
            for (std::size_t at = 0; at < c.framed.size() && state == State::Going; at += piece)
                state = body.feed(std::string_view(c.framed).substr(at, piece), content);
            EXPECT_EQ(state, c.state);
            EXPECT_EQ(content, c.content);
            if (state != State::Going) {
                // Ended and Malformed are final: even a well-formed chunk must change neither the
                // state nor the content.
                EXPECT_EQ(body.feed("3\r\nabc\r\n", content), state) << "fed no more";
                EXPECT_EQ(content, c.content);
            }
        }
    }
}

}  // namespace
}  // namespace quadrimo
