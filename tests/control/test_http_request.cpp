#include <gtest/gtest.h>

#include <string>

#include "control/http_request.h"

namespace quadrimo {
namespace {

using State = RequestParser::State;

struct Case {
    std::string request;
    bool half_close;     // the client closes its side after the bytes
    std::string params;  // "<reject>" or "<more>" for those outcomes
    bool head = false;
};

class RequestText : public ::testing::TestWithParam<Case> {};

// Fed one byte at a time, so that every split of the stream is exercised.
TEST_P(RequestText, FormsTheParameterText) {
    const Case& c = GetParam();
    RequestParser parser(RequestLimits{64, 32});
    State state = State::NeedMore;
    for (char ch : c.request) state = parser.feed(std::string_view(&ch, 1));
    if (c.half_close) state = parser.finish();
    if (c.params == "<reject>") {
        EXPECT_EQ(state, State::Reject);
    } else if (c.params == "<more>") {
        EXPECT_EQ(state, State::NeedMore);
    } else {
        ASSERT_EQ(state, State::Complete);
        EXPECT_EQ(parser.params(), c.params);
        EXPECT_EQ(parser.is_head(), c.head);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestText,
    ::testing::Values(
        Case{"GET / HTTP/1.1\r\n\r\n", false, ""},
        Case{"GET /?pontos1=MA HTTP/1.1\r\n\r\n", false, "pontos1=MA"},
        Case{"get /x/y?a=b?c HTTP/1.0\r\n\r\n", false, "a=b?c"},
        Case{"GET /?x=a b HTTP/1.1\r\n\r\n", false, "x=a b"},
        Case{"GET /?q\n\n", false, "q"},
        Case{"HeAd /?pontos1=MA HTTP/1.1\r\n\r\n", false, "pontos1=MA", true},
        Case{"POST /?x HTTP/1.1\r\ncontent-length: 10\r\n\r\npontos1=MA", false, "pontos1=MA\r\nx"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", false, "abc"},
        Case{"POST /?q HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, "q"},
        Case{"POST / HTTP/1.1\r\n\r\niniciar=1", true, "iniciar=1"},
        Case{"POST / HTTP/1.1\r\n\r\niniciar=1", false, "<more>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\nab", true, "ab"},
        Case{"GET /?a HTTP/1.1\r\nContent-Length: 2\r\n\r\nzz", false, "zz\r\na"},
        Case{"GET / HTTP/1.1\r\n\r\n", true, ""},
        // rejected: no blank, other methods, unfinished requests, over the limits
        Case{"GET\r\n\r\n", false, "<reject>"},
        Case{"PUT / HTTP/1.1\r\n\r\n", false, "<reject>"},
        Case{"OPTIONS * HTTP/1.1\r\n\r\n", false, "<reject>"},
        Case{"GET / HTTP/1.1\r\nHost: x\r\n", true, "<reject>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", true, "<reject>"},
        Case{"GET / HTTP/1.1\r\nX: " + std::string(80, 'a') + "\r\n\r\n", false, "<reject>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 33\r\n\r\n", false, "<reject>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, "<reject>"},
        Case{"POST / HTTP/1.1\r\n\r\n" + std::string(40, 'a'), true, "<reject>"}));

}  // namespace
}  // namespace quadrimo
