#include "view/feed_reception.h"

#include "base/text.h"

namespace quadrimo {
namespace {

// The status line of a 200 reply of HTTP/1.0 or 1.1: "HTTP/1.1 200 OK", reason optional.
bool is_ok_status(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9') return false;
    return line.substr(8, 5) == " 200 " || line.substr(8) == " 200";
}

// The media type of a Content-Type value, without its parameters ("; charset=utf-8").
bool is_event_stream(std::string_view content_type) {
    return iequals(trim_blanks(content_type.substr(0, content_type.find(';'))), "text/event-stream");
}

}  // namespace

bool FeedReception::take(std::string_view bytes, const std::function<void(const std::string& data)>& on_event) {
    if (done_) return false;
    if (!streaming_) {
        const std::optional<std::string_view> body = take_head(bytes);
        if (done_ || !body) return !done_;
        bytes = *body;
    }
    if (!take_body(bytes, on_event)) done_ = true;
    return !done_;
}

std::optional<std::string_view> FeedReception::take_head(std::string_view bytes) {
    const std::size_t before = head_.size();
    head_.append(bytes);
    // The empty line ends the head, after LF or CR LF; a LF seen in the last call may be the
    // start of it still.
    std::size_t end = std::string::npos;
    for (std::size_t lf = head_.find('\n', before > 2 ? before - 2 : 0); lf != std::string::npos;
         lf = head_.find('\n', lf + 1)) {
        if (head_.compare(lf + 1, 1, "\n") == 0) end = lf + 2;
        else if (head_.compare(lf + 1, 2, "\r\n") == 0) end = lf + 3;
        if (end != std::string::npos) break;
    }
    if (end == std::string::npos) {
        if (head_.size() > kMaxHead) done_ = true;
        return std::nullopt;
    }
    if (end > kMaxHead || !accept_head(std::string_view(head_).substr(0, end))) {
        done_ = true;
        return std::nullopt;
    }
    streaming_ = true;
    head_ = std::string();
    return bytes.substr(end - before);
}

bool FeedReception::accept_head(std::string_view head) {
    bool event_stream = false;
    bool status_line = true;
    while (!head.empty()) {
        const std::size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (status_line) {
            if (!is_ok_status(line)) return false;
            status_line = false;
            continue;
        }
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (iequals(name, "Content-Type")) {
            if (!is_event_stream(value)) return false;
            event_stream = true;
        } else if (iequals(name, "Transfer-Encoding")) {
            // Any coding but the chunks (a compressed stream) is one this follower cannot read.
            if (iequals(value, "chunked")) chunks_.emplace();
            else if (!iequals(value, "identity")) return false;
        }
    }
    return event_stream;
}

bool FeedReception::take_body(std::string_view bytes, const std::function<void(const std::string& data)>& on_event) {
    if (!chunks_) return events_.feed(bytes, on_event);
    unchunked_.clear();
    const ChunkedBody::State state = chunks_->feed(bytes, unchunked_);
    // What came before the end or the fault is the leader's all the same.
    const bool fed = events_.feed(unchunked_, on_event);
    return fed && state == ChunkedBody::State::Going;
}

}  // namespace quadrimo
