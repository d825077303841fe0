#include "http_request.h"

#include <optional>

#include "text.h"

namespace quadrimo {
namespace {

// A Content-Length that is not a plain decimal number counts as absent; a huge one as too large.
std::optional<std::size_t> parse_length(std::string_view v, std::size_t cap) {
    v = trim_blanks(v);
    if (v.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > cap) return cap + 1;
    }
    return n;
}

}  // namespace

RequestParser::State RequestParser::feed(std::string_view bytes) {
    if (state_ != State::NeedMore) return state_;
    buffer_.append(bytes);
    if (!header_done_) {
        // The header section ends at the first empty line; lines end in LF, with or without CR.
        std::size_t end = std::string::npos, body_start = 0;
        // Resumes where the last search stopped, so a client trickling bytes costs no rescans.
        for (std::size_t pos = buffer_.find('\n', scanned_ > 2 ? scanned_ - 2 : 0);
             pos != std::string::npos;
             pos = buffer_.find('\n', pos + 1)) {
            const std::size_t next = pos + 1;
            if (next < buffer_.size() && buffer_[next] == '\n') {
                end = next; body_start = next + 1;
                break;
            }
            if (next + 1 < buffer_.size() && buffer_[next] == '\r' && buffer_[next + 1] == '\n') {
                end = next; body_start = next + 2;
                break;
            }
        }
        if (end == std::string::npos) {
            scanned_ = buffer_.size();
            if (buffer_.size() > limits_.max_header) return state_ = State::Reject;
            return state_;
        }
        if (body_start > limits_.max_header) return state_ = State::Reject;
        const std::string header = buffer_.substr(0, end);
        buffer_.erase(0, body_start);
        header_done_ = true;
        std::string_view h(header);
        // Blank lines before the request line are tolerated, as most servers do.
        while (!h.empty() && (h.front() == '\r' || h.front() == '\n')) h.remove_prefix(1);
        const std::size_t eol = h.find('\n');
        std::string_view request_line = h.substr(0, eol);
        if (!request_line.empty() && request_line.back() == '\r') request_line.remove_suffix(1);

        const std::size_t first = request_line.find(' ');
        if (first == std::string_view::npos) return state_ = State::Reject;
        const std::size_t last = request_line.rfind(' ');
        const std::string_view method = request_line.substr(0, first);
        const std::string_view target = first == last ? request_line.substr(first + 1)
                                                      : request_line.substr(first + 1, last - first - 1);
        const bool post = iequals(method, "POST");
        head_ = iequals(method, "HEAD");
        if (!post && !head_ && !iequals(method, "GET")) return state_ = State::Reject;
        if (const std::size_t q = target.find('?'); q != std::string_view::npos)
            query_ = std::string(target.substr(q + 1));

        std::optional<std::size_t> length;
        std::string_view rest = eol == std::string_view::npos ? std::string_view{} : h.substr(eol + 1);
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            if (iequals(trim_blanks(line.substr(0, colon)), "Content-Length"))
                length = parse_length(line.substr(colon + 1), limits_.max_body);
        }
        if (length && *length > limits_.max_body) return state_ = State::Reject;
        if (length && *length > 0) body_length_ = *length;
        else if (!length && post) until_close_ = true;
    }
    if (until_close_) {
        if (buffer_.size() > limits_.max_body) return state_ = State::Reject;
        return state_;
    }
    if (buffer_.size() >= body_length_) {
        buffer_.resize(body_length_);
        return complete();
    }
    return state_;
}

RequestParser::State RequestParser::finish() {
    if (state_ != State::NeedMore) return state_;
    if (header_done_ && until_close_) return complete();
    return state_ = State::Reject;
}

RequestParser::State RequestParser::complete() {
    params_ = std::move(buffer_);
    buffer_.clear();
    if (!query_.empty()) {
        if (!params_.empty()) params_ += "\r\n";
        params_ += query_;
    }
    return state_ = State::Complete;
}

}  // namespace quadrimo
