/*
 * Pins the exact bytes that reply_bytes gives for redirects, pages and errors. Every row of the
 * table holds a reply, the head flag and the full text expected, and a single parameterised test
 * compares them whole, so a header that is moved, renamed or added makes a row fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/reply.h"

namespace quadrimo {
namespace {

struct ReplyCase {
    Reply reply;
    // When set, the body is left out but Content-Length still counts it: the "<html>" page says 6
    // either way. A redirect has no body, so its two rows with a credential expect the same bytes.
    bool head;
    std::string bytes;
};

class ReplyBytes : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyBytes, AreExact) { EXPECT_EQ(reply_bytes(GetParam().reply, GetParam().head), GetParam().bytes); }

// Carries its own line break, so a row adds just one more "\r\n" after it to close the headers.
const std::string kCookie = "Set-Cookie: quadrimo_control=c0ffee; Max-Age=86400; Path=/; SameSite=Strict; HttpOnly\r\n";

// Without a credential the bytes are as they always were; with one, its cookie is the last header.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyBytes,
    ::testing::Values(
        ReplyCase{Reply{Reply::Kind::Redirect, {}}, false,
                  "HTTP/1.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n\r\n"},
        ReplyCase{Reply{Reply::Kind::Redirect, {}, "c0ffee"}, false,
                  "HTTP/1.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n" + kCookie + "\r\n"},
        ReplyCase{Reply{Reply::Kind::Redirect, {}, "c0ffee"}, true,
                  "HTTP/1.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n" + kCookie + "\r\n"},
        ReplyCase{Reply{Reply::Kind::Page, "<html>"}, false,
                  "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>"},
        ReplyCase{Reply{Reply::Kind::Page, "<html>", "c0ffee"}, false,
                  "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n" + kCookie +
                      "\r\n<html>"},
        ReplyCase{Reply{Reply::Kind::Page, "<html>", "c0ffee"}, true,
                  "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n" + kCookie +
                      "\r\n"},
        ReplyCase{Reply{Reply::Kind::Error, "x"}, false,
                  "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
                  "Content-Length: 1\r\n\r\nx"}));

}  // namespace
}  // namespace quadrimo
