#pragma once
// One request as the handler sees it: what the reader took out of the connection's bytes and who
// sent it. One value that owns its parts, built once by the reader and carried whole by whichever
// route the request takes to the handler, so that no route can drop or reorder a part of it.
#include <string>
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

// The cookie that the scoreboard's replies leave in a browser. Sent only with requests that the
// scoreboard's own pages or the browser itself start (SameSite=Strict), it shows that a request
// without any other mark was not started by another site's page.
inline constexpr std::string_view page_cookie_name = "quadrimo_page";

struct Request {
    // The raw parameter text: the body, then CR LF and the query text; no escape decoded.
    std::string params;
    // The peer's IPv4 address, dotted decimal.
    std::string peer;
    RequestSite site = RequestSite::Own;
    // The value of the credential cookie the request carries; empty when it carries none.
    std::string credential = {};
    // A HEAD request: its reply goes without the body.
    bool head = false;
    // The Host header's value as sent; empty without one.
    std::string host = {};
    // A browser sent it: its User-Agent says so, or it carries a header that only browsers add.
    bool browser = false;
    // It carries the page cookie.
    bool page_cookie = false;
    // The browser shows that the scoreboard's own page, or the browser itself, started it: it
    // marks it so (Sec-Fetch-Site), names this host in Origin or Referer, or sends the page
    // cookie. Over plain HTTP on a venue's network, a page of another site that sends no referrer
    // leaves none of these on the requests it starts.
    bool own_page = false;
    // The request target up to its query, raw. The control port serves every path alike; the view
    // port serves each of its pages at its own.
    std::string path = {};
};

}  // namespace quadrimo
