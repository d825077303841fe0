#pragma once
// One request as the handler sees it: what the reader took out of the connection's bytes and who
// sent it. One value, so that the reader, the server and the handler cannot pass its parts in
// different orders.
#include <string_view>

namespace quadrimo {

// Where the browser says the request comes from. Another site's page (a picture, a form sent by a
// script) can make the controller's browser send any request; browsers mark it with
// "Sec-Fetch-Site", and name that page in "Origin" (forms sent by POST) and "Referer". Requests
// without these headers (older browsers, command-line clients, an address typed into the
// browser) count as the scoreboard's own.
enum class RequestSite { Own, Other };

// The cookie in which the controller's browser keeps the run's credential. Browsers send it only
// with requests that the scoreboard's own pages or the browser itself start (SameSite=Strict),
// never with one that another site's page starts.
inline constexpr std::string_view credential_cookie = "quadrimo_control";

// Views into buffers that outlive the handling of the request (the reader's and the connection's).
struct Request {
    // The raw parameter text: the body, then CR LF and the query text; no escape decoded.
    std::string_view params;
    // The peer's IPv4 address, dotted decimal.
    std::string_view peer;
    RequestSite site = RequestSite::Own;
    // The value of the credential cookie the request carries; empty when it carries none.
    std::string_view credential = {};
};

}  // namespace quadrimo
