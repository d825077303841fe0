/*
 * Turns a reply into the HTTP/1.1 bytes to send; a redirect returns early with headers alone,
 * whatever head and the body are.
 */
#include "control/reply.h"

namespace quadrimo {

std::string reply_bytes(const Reply& reply, bool head) {
    std::string out;
    if (reply.kind == Reply::Kind::Redirect) {
        out = "HTTP/1.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n\r\n";
        return out;
    }
    out = reply.kind == Reply::Kind::Page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 500 Internal Server Error\r\n";
    out += "Connection: close\r\nContent-Type: text/html\r\nContent-Length: ";
    // size() counts bytes, which is what Content-Length needs.
    out += std::to_string(reply.body.size());
    out += "\r\n\r\n";
    if (!head) out += reply.body;
    return out;
}

}  // namespace quadrimo
