#pragma once
// What the control server sends back for one request: a page, the redirect to "/" after the
// claim, or the error reply whose whole body is the failure's message.
#include <string>

namespace quadrimo {

struct Reply {
    enum class Kind { Page, Redirect, Error } kind = Kind::Page;
    std::string body;  // the page text (Windows-1252), or the failure's message
    // The run's credential, handed to the browser that has just taken control; empty for none.
    std::string credential = {};
};

// The bytes sent for a reply. A HEAD request gets the status line and headers only, with the
// Content-Length that the body would have had.
std::string reply_bytes(const Reply& reply, bool head);

}  // namespace quadrimo
