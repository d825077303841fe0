#pragma once
// What a server sends back for one request: a page, the redirect to "/" after the claim, the error
// reply whose whole body is the failure's message; on the view port also "not found" and a stream
// of events.
#include <functional>
#include <string>

namespace quadrimo {

// The whole body of the error reply to a failure that is not the protocol's: what such a failure
// says names library internals, which the browser has no use for.
inline constexpr const char* kUnknownFailure = "Unknown failure";

struct Reply {
    // A Stream's body is what goes first; then come the events the server publishes, beginning
    // with the last one published, for as long as the client reads them.
    enum class Kind { Page, Redirect, Error, NotFound, Stream } kind = Kind::Page;
    std::string body;  // the page text (Windows-1252 on the control port), or the failure's message
    // The run's credential, handed to the browser that has just taken control; empty for none.
    std::string credential = {};
    // The reply goes to a browser, which may show it only as a page of its own, never inside
    // another site's frame, where a hidden button of the scoreboard could be clicked unawares.
    bool browser = false;
    // Leaves the page cookie (request.h) in a browser that has none yet.
    bool page_cookie = false;
    std::string content_type = "text/html";
};

// How a reply reaches its connection: called once, on whichever thread the reply is ready (the
// one that asked, or the one that finished what the reply waited for). It must neither block nor
// throw.
using Respond = std::function<void(Reply)>;

// Whether answering may wait for another request or for the state's load.
enum class Waiting { NotAllowed, Allowed };

// The bytes sent for a reply. A HEAD request gets the status line and headers only, with the
// Content-Length that the body would have had.
std::string reply_bytes(const Reply& reply, bool head);

}  // namespace quadrimo
