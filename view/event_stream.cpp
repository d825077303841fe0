#include "view/event_stream.h"

namespace quadrimo {

bool EventStream::feed(std::string_view bytes, const std::function<void(const std::string& data)>& on_event) {
    while (!broken_ && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        line_.append(bytes.substr(0, end));
        // One byte over the bound may be the CR of a CR LF, known only once the LF arrives.
        if (line_.size() > kMaxLine + 1) broken_ = true;
        if (end == std::string_view::npos || broken_) break;
        bytes.remove_prefix(end + 1);
        std::string_view line = line_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLine) broken_ = true;
        else take_line(line, on_event);
        line_.clear();
    }
    return !broken_;
}

void EventStream::take_line(std::string_view line, const std::function<void(const std::string& data)>& on_event) {
    // A byte order mark may open the stream, as EventSource allows.
    if (first_line_ && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    first_line_ = false;
    if (line.empty()) {
        if (!has_data_) return;
        has_data_ = false;
        const std::string data = std::move(data_);
        data_.clear();
        on_event(data);
        return;
    }
    if (line.front() == ':') return;
    const std::size_t colon = line.find(':');
    if (line.substr(0, colon) != "data") return;
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (data_.size() + value.size() + 1 > kMaxLine) {
        broken_ = true;
        return;
    }
    if (has_data_) data_ += '\n';
    data_.append(value);
    has_data_ = true;
}

}  // namespace quadrimo
