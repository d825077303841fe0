#pragma once
// The body of a reply sent in chunks (Transfer-Encoding: chunked), with its framing taken off, so
// that a leader behind a server or proxy that chunks a stream is followed as well as one that
// writes it plain until it closes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quadrimo {

class ChunkedBody {
public:
    enum class State {
        Going,      // more may come
        Ended,      // the last chunk and the trailer have come: the stream is over
        Malformed,  // framing that is no chunk; fed no more
    };

    // A size line (with its extensions) or a trailer line no longer than this.
    static constexpr std::size_t kMaxLine = 4 * 1024;

    // Takes the next bytes, cut anywhere, and appends the content they carry to out.
    State feed(std::string_view bytes, std::string& out);

private:
    enum class Part { SizeLine, Data, DataEnd, Trailer };

    // A whole line of the framing, without its LF.
    void take_line(std::string_view line);

    Part part_ = Part::SizeLine;
    State state_ = State::Going;
    std::string line_;
    std::uint64_t left_ = 0;  // of the chunk's data
};

}  // namespace quadrimo
