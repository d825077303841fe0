#include "net/reply.h"

#include "net/request.h"

namespace quadrimo {
namespace {

// The browser keeps the credential for a day, through a closed and reopened browser, sends it to
// every path of the scoreboard but only with requests the scoreboard's own pages or the browser
// itself start, and never shows it to a script.
void add_credential(std::string& out, const std::string& credential) {
    if (credential.empty()) return;
    out += "Set-Cookie: ";
    out += credential_cookie;
    out += '=';
    out += credential;
    out += "; Max-Age=86400; Path=/; SameSite=Strict; HttpOnly\r\n";
}

// What a browser is told besides: never to show the reply inside another site's frame, and, for
// one that has not got it yet, the page cookie, for a year, so that a phone that has seen a page of
// the scoreboard once claims with a typed address at once next time (it holds nothing secret).
// Clients that are no browser get neither, and the bytes they always got.
void add_browser_headers(std::string& out, const Reply& reply) {
    if (!reply.browser) return;
    out += "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";
    if (!reply.page_cookie) return;
    out += "Set-Cookie: ";
    out += page_cookie_name;
    out += "=1; Max-Age=31536000; Path=/; SameSite=Strict; HttpOnly\r\n";
}

}  // namespace

std::string reply_bytes(const Reply& reply, bool head) {
    std::string out;
    if (reply.kind == Reply::Kind::Redirect) {
        out = "HTTP/1.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n";
        add_credential(out, reply.credential);
        add_browser_headers(out, reply);
        out += "\r\n";
        return out;
    }
    switch (reply.kind) {
        case Reply::Kind::Page:
        case Reply::Kind::Stream: out = "HTTP/1.1 200 OK\r\n"; break;
        case Reply::Kind::NotFound: out = "HTTP/1.1 404 Not Found\r\n"; break;
        default: out = "HTTP/1.1 500 Internal Server Error\r\n"; break;
    }
    out += "Connection: close\r\nContent-Type: ";
    out += reply.content_type;
    if (reply.kind == Reply::Kind::Stream) {
        // No length: the stream ends when either side closes it. Nothing on the way may keep it.
        out += "\r\nCache-Control: no-store";
    } else {
        out += "\r\nContent-Length: ";
        out += std::to_string(reply.body.size());
    }
    out += "\r\n";
    add_credential(out, reply.credential);
    add_browser_headers(out, reply);
    out += "\r\n";
    if (!head) out += reply.body;
    return out;
}

}  // namespace quadrimo
