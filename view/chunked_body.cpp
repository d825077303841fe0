/*
 * Takes the framing off a chunked body that arrives in pieces of any size. feed() copies chunk
 * data straight to out and gathers the rest into lines, from which take_line() chooses the next
 * part. The part, the unfinished line and the count of data still due are kept between calls.
 */
#include "view/chunked_body.h"

#include <algorithm>

#include "base/text.h"

namespace quadrimo {

ChunkedBody::State ChunkedBody::feed(std::string_view bytes, std::string& out) {
    while (state_ == State::Going && !bytes.empty()) {
        if (part_ == Part::Data) {
            // Compared in 64 bits, so a large chunk size is not cut down before the smaller value
            // is taken.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            left_ -= n;
            if (left_ == 0) part_ = Part::DataEnd;
            continue;
        }
        const std::size_t end = bytes.find('\n');
        line_.append(bytes.substr(0, end));
        if (line_.size() > kMaxLine) {
            state_ = State::Malformed;
            break;
        }
        // The start of the line waits in line_: "1" now and "a" with its line end later make "1a".
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
        std::string_view line = line_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        take_line(line);
        line_.clear();
    }
    return state_;
}

void ChunkedBody::take_line(std::string_view line) {
    switch (part_) {
        case Part::DataEnd:
            // The line end that closes a chunk's data, and nothing before it.
            if (!line.empty()) state_ = State::Malformed;
            part_ = Part::SizeLine;
            return;
        case Part::Trailer:
            // Trailer lines are dropped until the empty one.
            if (line.empty()) state_ = State::Ended;
            return;
        case Part::Data: return;
        case Part::SizeLine: break;
    }
    const std::string_view size = trim_blanks(line.substr(0, line.find(';')));
    // Fifteen digits hold any size that can ever arrive, and cannot overflow.
    if (size.empty() || size.size() > 15) {
        state_ = State::Malformed;
        return;
    }
    left_ = 0;
    for (const char c : size) {
        const int digit = hex_digit_value(c);
        if (digit < 0) {
            state_ = State::Malformed;
            return;
        }
        // For "1a": 1, then 1 * 16 + 10 = 26 bytes.
        left_ = left_ * 16 + static_cast<std::uint64_t>(digit);
    }
    part_ = left_ == 0 ? Part::Trailer : Part::Data;
}

}  // namespace quadrimo
