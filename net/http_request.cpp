#include "net/http_request.h"

#include <optional>

#include "base/text.h"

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

bool names_this_host(std::optional<std::string_view> url, std::optional<std::string_view> host) {
    return url && host && !authority_of(*url).empty() && iequals(authority_of(*url), *host);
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

// The value of a cookie in a Cookie header ("a=1; quadrimo_control=f00d; b=2").
std::optional<std::string_view> cookie_in(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        const std::string_view pair = trim_blanks(cookies.substr(0, end));
        cookies = end == std::string_view::npos ? std::string_view{} : cookies.substr(end + 1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && trim_blanks(pair.substr(0, eq)) == name) return trim_blanks(pair.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

RequestParser::State RequestParser::feed(std::string_view bytes) {
    if (state_ != State::NeedMore) return state_;
    buffer_.append(bytes);
    if (!header_done_) {
        const std::optional<HeaderEnd> end = find_header_end();
        if (!end) return state_ = buffer_.size() > limits_.max_header ? State::TooLarge : State::NeedMore;
        if (end->body_start > limits_.max_header) return state_ = State::TooLarge;
        const std::string header = buffer_.substr(0, end->header_end);
        buffer_.erase(0, end->body_start);
        header_done_ = true;
        if (!read_header(header)) return state_ = State::Reject;
    }
    return read_body();
}

// The header section ends at the first empty line; lines end in LF, with or without CR.
std::optional<RequestParser::HeaderEnd> RequestParser::find_header_end() {
    // Resumes where the last search stopped, so a client trickling bytes costs no rescans.
    for (std::size_t pos = buffer_.find('\n', scanned_ > 2 ? scanned_ - 2 : 0); pos != std::string::npos;
         pos = buffer_.find('\n', pos + 1)) {
        const std::size_t next = pos + 1;
        if (next < buffer_.size() && buffer_[next] == '\n') return HeaderEnd{next, next + 1};
        if (next + 1 < buffer_.size() && buffer_[next] == '\r' && buffer_[next + 1] == '\n')
            return HeaderEnd{next, next + 2};
    }
    scanned_ = buffer_.size();
    return std::nullopt;
}

bool RequestParser::read_header(std::string_view header) {
    // Blank lines before the request line are tolerated, as most servers do.
    while (!header.empty() && (header.front() == '\r' || header.front() == '\n')) header.remove_prefix(1);
    const std::size_t eol = header.find('\n');
    std::string_view request_line = header.substr(0, eol);
    if (!request_line.empty() && request_line.back() == '\r') request_line.remove_suffix(1);
    if (!read_request_line(request_line)) return false;
    read_fields(eol == std::string_view::npos ? std::string_view{} : header.substr(eol + 1));
    return true;
}

// Only GET, POST and HEAD are served, in any case; the query text is kept raw.
bool RequestParser::read_request_line(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return false;
    // The method ends at the first blank and the version starts after the last, so a line with a
    // single blank has an empty target.
    const std::size_t last = line.rfind(' ');
    const std::string_view method = line.substr(0, first);
    const std::string_view target = first == last ? std::string_view{} : line.substr(first + 1, last - first - 1);
    post_ = iequals(method, "POST");
    request_.head = iequals(method, "HEAD");
    if (!post_ && !request_.head && !iequals(method, "GET")) return false;
    const std::size_t q = target.find('?');
    if (q != std::string_view::npos) query_ = std::string(target.substr(q + 1));
    request_.path = std::string(target.substr(0, q));
    return true;
}

// Content-Length says where the body ends (a POST without it runs to the end of the connection);
// Sec-Fetch-Site, Origin, Referer and Host say which site the request comes from; Cookie carries
// the controller's credential and the page cookie; User-Agent and the headers only browsers add
// say whether a browser sent it.
void RequestParser::read_fields(std::string_view fields) {
    std::optional<std::size_t> length;
    std::optional<std::string_view> fetch_site, origin, referer, host;
    bool browser_marks = false;
    while (!fields.empty()) {
        const std::size_t nl = fields.find('\n');
        const std::string_view line = fields.substr(0, nl);
        fields = nl == std::string_view::npos ? std::string_view{} : fields.substr(nl + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim_blanks(line.substr(0, colon));
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (iequals(name, "Content-Length")) length = parse_length(value, limits_.max_body);
        else if (iequals(name, "Sec-Fetch-Site")) fetch_site = value;
        else if (iequals(name, "User-Agent")) browser_marks |= value.starts_with("Mozilla/");
        else if (iequals(name, "Upgrade-Insecure-Requests") || iequals(name.substr(0, 10), "Sec-Fetch-"))
            browser_marks = true;
        else if (iequals(name, "Origin")) {
            // Two differing Origin headers cannot both be the scoreboard's own.
            if (origin && !iequals(*origin, value)) origin = std::string_view{};
            else origin = value;
        } else if (iequals(name, "Referer")) referer = value;
        else if (iequals(name, "Host")) host = value;
        else if (iequals(name, "Cookie")) {
            if (const auto credential = cookie_in(value, credential_cookie); credential && request_.credential.empty())
                request_.credential = std::string(*credential);
            request_.page_cookie |= cookie_in(value, page_cookie_name).has_value();
        }
    }
    request_.site = site_of(fetch_site, origin, referer, host);
    request_.browser = browser_marks || fetch_site || origin || referer;
    request_.own_page = request_.site == RequestSite::Own &&
                        (request_.page_cookie || (fetch_site && (iequals(*fetch_site, "same-origin") || iequals(*fetch_site, "none"))) ||
                         names_this_host(origin, host) || names_this_host(referer, host));
    if (host) request_.host = std::string(*host);
    if (length) body_length_ = *length;
    else if (post_) until_close_ = true;
}

RequestParser::State RequestParser::read_body() {
    if (body_length_ > limits_.max_body) return state_ = State::TooLarge;
    if (until_close_) return state_ = buffer_.size() > limits_.max_body ? State::TooLarge : State::NeedMore;
    if (buffer_.size() < body_length_) return state_;
    buffer_.resize(body_length_);
    return complete();
}

RequestParser::State RequestParser::finish() {
    if (state_ != State::NeedMore) return state_;
    if (header_done_ && until_close_) return complete();
    return state_ = State::Reject;
}

RequestParser::State RequestParser::complete() {
    std::string& params = request_.params;
    params = std::move(buffer_);
    buffer_.clear();
    if (!query_.empty()) {
        if (!params.empty()) params += "\r\n";
        params += query_;
    }
    return state_ = State::Complete;
}

}  // namespace quadrimo
