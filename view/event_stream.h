#pragma once
// Server-sent events as a browser's EventSource reads them, from the body of a reply: "data:"
// lines gathered (several joined by LF), an empty line ending the event, comments (":") and other
// fields ("event:", "id:", "retry:") passed over. Lines end with LF or CR LF.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quadrimo {

class EventStream {
public:
    // The longest line, and the most data one event gathers: an event holds one game, far less,
    // and a leader that sends more is not followed into holding it all.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Takes the next bytes, cut anywhere; on_event is called with each event's data as its
    // empty line arrives. False once a line or an event is over the bound: the stream is broken
    // and is fed no more.
    bool feed(std::string_view bytes, const std::function<void(const std::string& data)>& on_event);

private:
    void take_line(std::string_view line, const std::function<void(const std::string& data)>& on_event);

    std::string line_;  // the line under way, without its end
    std::string data_;  // the event's data so far
    bool has_data_ = false;
    bool first_line_ = true;
    bool broken_ = false;
};

}  // namespace quadrimo
