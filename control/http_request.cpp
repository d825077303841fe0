#include "http_request.h"

#include <optional>

namespace quadrimo {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A Content-Length that is not a plain decimal number counts as absent; a huge one as too large.
std::optional<std::size_t> parse_length(std::string_view v, std::size_t cap) {
    v = trim(v);
    if (v.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > cap) return cap + 1;
    }
    return n;
}

// The host and port of an Origin or a Referer ("http://10.0.0.5:1022/?x" gives "10.0.0.5:1022"), as
// the browser also sends them in Host; empty when there is none ("null").
std::string_view authority_of(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return {};
    url.remove_prefix(sep + 3);
    return url.substr(0, url.find_first_of("/?#"));
}

bool names_another_site(std::optional<std::string_view> url, std::optional<std::string_view> host) {
    if (!url) return false;
    const std::string_view authority = authority_of(*url);
    return !host || authority.empty() || !iequals(authority, *host);
}

// Same-origin requests, navigations typed or bookmarked ("none") and unmarked ones pass. A request
// that the browser marks as sent by another site's page does not, nor one whose Origin or Referer
// names another host than the one it was sent to. Browsers send Sec-Fetch-Site only to
// trustworthy addresses (loopback, HTTPS), and Origin only with a POST, so over plain HTTP on a
// venue's network the Referer, which a browser sends by default, is what tells another site's
// picture or form apart.
RequestSite site_of(std::optional<std::string_view> fetch_site, std::optional<std::string_view> origin,
                    std::optional<std::string_view> referer, std::optional<std::string_view> host) {
    if (fetch_site && (iequals(*fetch_site, "cross-site") || iequals(*fetch_site, "same-site")))
        return RequestSite::Other;
    if (names_another_site(origin, host) || names_another_site(referer, host)) return RequestSite::Other;
    return RequestSite::Own;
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
            if (buffer_.size() > limits_.max_header) return state_ = State::TooLarge;
            return state_;
        }
        if (body_start > limits_.max_header) return state_ = State::TooLarge;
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
        // The method ends at the first blank and the version starts after the last, so a line
        // with a single blank has an empty target.
        const std::size_t last = request_line.rfind(' ');
        const std::string_view method = request_line.substr(0, first);
        const std::string_view target =
            first == last ? std::string_view{} : request_line.substr(first + 1, last - first - 1);
        const bool post = iequals(method, "POST");
        head_ = iequals(method, "HEAD");
        if (!post && !head_ && !iequals(method, "GET")) return state_ = State::Reject;
        if (const std::size_t q = target.find('?'); q != std::string_view::npos)
            query_ = std::string(target.substr(q + 1));

        std::optional<std::size_t> length;
        std::optional<std::string_view> fetch_site, origin, referer, host;
        std::string_view rest = eol == std::string_view::npos ? std::string_view{} : h.substr(eol + 1);
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = trim(line.substr(0, colon));
            const std::string_view value = trim(line.substr(colon + 1));
            if (iequals(name, "Content-Length")) length = parse_length(value, limits_.max_body);
            else if (iequals(name, "Sec-Fetch-Site")) fetch_site = value;
            else if (iequals(name, "Origin")) {
                // Two differing Origin headers cannot both be the scoreboard's own.
                if (origin && !iequals(*origin, value)) origin = std::string_view{};
                else origin = value;
            } else if (iequals(name, "Referer")) referer = value;
            else if (iequals(name, "Host")) host = value;
        }
        site_ = site_of(fetch_site, origin, referer, host);
        if (length && *length > limits_.max_body) return state_ = State::TooLarge;
        if (length && *length > 0) body_length_ = *length;
        else if (!length && post) until_close_ = true;
    }
    if (until_close_) {
        if (buffer_.size() > limits_.max_body) return state_ = State::TooLarge;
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
