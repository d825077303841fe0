#pragma once
// Reads one request of the control protocol from the bytes of a connection and forms the raw
// parameter text the handler wants: the body, then CR LF and the query text. No escape is decoded.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/request.h"

namespace quadrimo {

// What one request may hold, each port sized to what its own protocol can use, so that a full
// house of connections holds a few megabytes at most. By default every header a browser sends (a
// Referer of up to 4 KiB among them) fits, with a short request line and body.
struct RequestLimits {
    std::size_t max_header = 24 * 1024;
    std::size_t max_body = 8 * 1024;
};

class RequestParser {
public:
    enum class State {
        NeedMore,  // keep reading
        Complete,  // params() and is_head() are ready
        Reject,    // close without a reply: bad request line, other method, unfinished
        TooLarge,  // over a limit: answered with the error reply, and nothing is handled
    };

    explicit RequestParser(RequestLimits limits = {}) : limits_(limits) {}

    // Takes the next bytes of the connection.
    State feed(std::string_view bytes);
    // The client closed its side: a POST without Content-Length ends its body here; any other
    // unfinished request is dropped.
    State finish();

    State state() const { return state_; }
    const std::string& params() const { return request_.params; }
    bool is_head() const { return request_.head; }
    RequestSite site() const { return request_.site; }
    // The credential cookie's value; empty when the request carries none.
    const std::string& credential() const { return request_.credential; }
    // The complete request as the handler takes it, from the given peer. The parser gives it away:
    // the request travels on as this one value.
    Request take_request(std::string peer) {
        request_.peer = std::move(peer);
        return std::move(request_);
    }

private:
    // Where the header section ends, and where the body starts after the empty line.
    struct HeaderEnd {
        std::size_t header_end, body_start;
    };
    std::optional<HeaderEnd> find_header_end();
    // False for a request that is closed without a reply.
    bool read_header(std::string_view header);
    bool read_request_line(std::string_view line);
    void read_fields(std::string_view fields);
    State read_body();
    State complete();

    RequestLimits limits_;
    State state_ = State::NeedMore;
    std::string buffer_;
    bool header_done_ = false;
    bool post_ = false;
    bool until_close_ = false;
    std::size_t body_length_ = 0;
    std::size_t scanned_ = 0;
    std::string query_;
    // What is read of the request so far; its peer is the connection's.
    Request request_;
};

}  // namespace quadrimo
