#include <gtest/gtest.h>

#include <string>

#include "control/control_port.h"
#include "net/http_request.h"

namespace quadrimo {
namespace {

using State = RequestParser::State;

struct Case {
    std::string request;
    bool half_close;     // the client closes its side after the bytes
    std::string params;  // "<reject>", "<too large>" or "<more>" for those outcomes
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
    } else if (c.params == "<too large>") {
        EXPECT_EQ(state, State::TooLarge);
    } else if (c.params == "<more>") {
        EXPECT_EQ(state, State::NeedMore);
    } else {
        ASSERT_EQ(state, State::Complete) << c.request;
        EXPECT_EQ(parser.params(), c.params);
        EXPECT_EQ(parser.is_head(), c.head);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestText,
    ::testing::Values(
        Case{"GET / HTTP/1.1\r\n\r\n", false, ""}, Case{"GET /?pontos1=MA HTTP/1.1\r\n\r\n", false, "pontos1=MA"},
        Case{"get /x/y?a=b?c HTTP/1.0\r\n\r\n", false, "a=b?c"}, Case{"GET /?x=a b HTTP/1.1\r\n\r\n", false, "x=a b"},
        // With a single blank the method ends and the version starts there: no target at all.
        Case{"GET /?q\n\n", false, ""}, Case{"GET /?pontos2=MA\r\n\r\n", false, ""},
        Case{"GET /?pontos2=MA \r\n\r\n", false, "pontos2=MA"},
        Case{"GET  /?pontos2=MA HTTP/1.1\r\n\r\n", false, "pontos2=MA"},
        Case{"HeAd /?pontos1=MA HTTP/1.1\r\n\r\n", false, "pontos1=MA", true},
        Case{"POST /?x HTTP/1.1\r\ncontent-length: 10\r\n\r\npontos1=MA", false, "pontos1=MA\r\nx"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", false, "abc"},
        Case{"POST /?q HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, "q"},
        Case{"POST / HTTP/1.1\r\n\r\niniciar=1", true, "iniciar=1"},
        Case{"POST / HTTP/1.1\r\n\r\niniciar=1", false, "<more>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\nab", true, "ab"},
        Case{"GET /?a HTTP/1.1\r\nContent-Length: 2\r\n\r\nzz", false, "zz\r\na"},
        Case{"GET / HTTP/1.1\r\n\r\n", true, ""},
        // rejected: no blank, other methods, unfinished requests
        Case{"GET\r\n\r\n", false, "<reject>"}, Case{"PUT / HTTP/1.1\r\n\r\n", false, "<reject>"},
        Case{"OPTIONS * HTTP/1.1\r\n\r\n", false, "<reject>"}, Case{"GET / HTTP/1.1\r\nHost: x\r\n", true, "<reject>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", true, "<reject>"},
        // over the limits
        Case{"GET / HTTP/1.1\r\nX: " + std::string(80, 'a') + "\r\n\r\n", false, "<too large>"},
        Case{"GET / HTTP/1.1\r\nX: " + std::string(80, 'a'), false, "<too large>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 33\r\n\r\n", false, "<too large>"},
        Case{"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, "<too large>"},
        Case{"POST / HTTP/1.1\r\n\r\n" + std::string(40, 'a'), true, "<too large>"},
        // just within them
        Case{"POST / HTTP/1.1\r\n\r\n" + std::string(32, 'a'), true, std::string(32, 'a')},
        Case{"GET /?" + std::string(40, 'a') + " HTTP/1.1\r\n\r\n", false, std::string(40, 'a')}));

TEST(RequestLimits, HoldTheLongestNameEscapedInTheBodyOrTheRequestLine) {
    const RequestLimits limits = control_request_limits();
    std::string name;
    for (std::size_t i = 0; i < kLongestName; ++i) name += "%E2%82%AC";  // the euro sign in UTF-8
    const std::string param = "nome-visitante=" + name;
    EXPECT_EQ(param.size(), kLongestParameter);
    RequestParser get(limits);
    ASSERT_EQ(get.feed("GET /?" + param + " HTTP/1.1\r\nHost: 192.168.0.5:1022\r\nReferer: http://192.168.0.5:1022/?" +
                       std::string(4000, 'r') + "\r\nUser-Agent: " + std::string(1000, 'u') + "\r\n\r\n"),
              State::Complete);
    EXPECT_EQ(get.params(), param);
    RequestParser post(limits);
    ASSERT_EQ(post.feed("POST / HTTP/1.1\r\nContent-Length: " + std::to_string(param.size()) + "\r\n\r\n" + param),
              State::Complete);
    EXPECT_EQ(post.params(), param);
    RequestParser longer(limits);
    EXPECT_EQ(longer.feed("POST / HTTP/1.1\r\nContent-Length: " + std::to_string(param.size() + 1) + "\r\n\r\n"),
              State::TooLarge);
}

struct SiteCase {
    std::string headers;
    RequestSite site;
};

class Site : public ::testing::TestWithParam<SiteCase> {};

TEST_P(Site, FollowsWhatTheBrowserSaysOfTheSender) {
    RequestParser parser;
    ASSERT_EQ(parser.feed("GET /?pontos1=MA HTTP/1.1\r\n" + GetParam().headers + "\r\n"), State::Complete);
    EXPECT_EQ(parser.site(), GetParam().site) << GetParam().headers;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Site,
    ::testing::Values(
        // no mark at all: an old browser, curl
        SiteCase{"", RequestSite::Own}, SiteCase{"Host: 10.0.0.5:1022\r\n", RequestSite::Own},
        // the menu page's own buttons, an address typed or bookmarked
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: same-origin\r\n", RequestSite::Own},
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: none\r\n", RequestSite::Own},
        SiteCase{"Host: 10.0.0.5:1022\r\nOrigin: http://10.0.0.5:1022\r\n", RequestSite::Own},
        SiteCase{"host: SCOREBOARD:1022\r\norigin:  http://scoreboard:1022 \r\nsec-fetch-site: Same-Origin\r\n",
                 RequestSite::Own},
        SiteCase{"Host: 10.0.0.5:1022\r\nReferer: http://10.0.0.5:1022/?pontos1=MA\r\n", RequestSite::Own},
        SiteCase{"Host: 10.0.0.5:1022\r\nReferer: http://10.0.0.5:1022\r\n", RequestSite::Own},
        // another site's page
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: cross-site\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: same-site\r\n", RequestSite::Other},
        SiteCase{"sec-fetch-site: CROSS-SITE\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nOrigin: http://10.0.0.5:8080\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nOrigin: http://evil.example\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nOrigin: null\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nReferer: http://evil.example/page.html\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nReferer: http://10.0.0.5:8080/\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nReferer: http://10.0.0.5:10220/\r\n", RequestSite::Other},
        SiteCase{"Referer: http://10.0.0.5:1022/\r\n", RequestSite::Other},
        SiteCase{"Origin: http://10.0.0.5:1022\r\n", RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nOrigin: http://10.0.0.5:1022\r\nOrigin: http://evil.example\r\n",
                 RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: same-origin\r\nOrigin: http://evil.example\r\n",
                 RequestSite::Other},
        SiteCase{"Host: 10.0.0.5:1022\r\nSec-Fetch-Site: cross-site\r\nOrigin: http://10.0.0.5:1022\r\n",
                 RequestSite::Other}));

// Whether a browser sent the request, and whether it shows that the scoreboard's own page or the
// browser itself started it. Chromium and Firefox, over plain HTTP to a private address, send no
// Sec-Fetch-Site; a page of another site with a referrer policy of no-referrer leaves neither
// Referer nor Origin on what it starts, and the page cookie (SameSite=Strict) never comes with it.
struct OriginCase {
    std::string headers;
    bool browser;
    bool own_page;
};

class StartedBy : public ::testing::TestWithParam<OriginCase> {};

TEST_P(StartedBy, TellsABrowserAndItsOwnPage) {
    RequestParser parser;
    ASSERT_EQ(parser.feed("GET /?iniciar=1 HTTP/1.1\r\nHost: 10.0.0.5:1022\r\n" + GetParam().headers + "\r\n"),
              State::Complete);
    const Request request = parser.take_request("10.0.0.7");
    EXPECT_EQ(request.browser, GetParam().browser) << GetParam().headers;
    EXPECT_EQ(request.own_page, GetParam().own_page) << GetParam().headers;
}

const std::string kChromium = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0\r\n";
const std::string kFirefox = "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, StartedBy,
    ::testing::Values(
        // curl, scripts, anything that is not a browser
        OriginCase{"", false, false}, OriginCase{"User-Agent: curl/7.88.1\r\nAccept: */*\r\n", false, false},
        OriginCase{"User-Agent: python-requests/2.28\r\n", false, false},
        // a browser with no mark: a first visit typed in, or another site's picture, script or
        // hidden form with no referrer
        OriginCase{kChromium, true, false}, OriginCase{kFirefox + "Upgrade-Insecure-Requests: 1\r\n", true, false},
        OriginCase{"Upgrade-Insecure-Requests: 1\r\n", true, false},
        OriginCase{kChromium + "Cookie: quadrimo_control=f00d\r\n", true, false},
        OriginCase{kChromium + "Cookie: quadrimo_pagex=1\r\n", true, false},
        // the start page's button, the menu's, an address typed in a browser that has seen a page
        OriginCase{kChromium + "Referer: http://10.0.0.5:1022/\r\n", true, true},
        OriginCase{kFirefox + "Origin: http://10.0.0.5:1022\r\n", true, true},
        OriginCase{kChromium + "Cookie: a=1; quadrimo_page=1\r\n", true, true},
        OriginCase{"Cookie: quadrimo_page=1\r\n", false, true},
        OriginCase{kChromium + "Sec-Fetch-Site: same-origin\r\n", true, true},
        OriginCase{kChromium + "Sec-Fetch-Site: none\r\n", true, true},
        // another site's page, marked as such: never its own, whatever cookie comes along
        OriginCase{kChromium + "Referer: http://10.0.0.5:8080/\r\nCookie: quadrimo_page=1\r\n", true, false},
        OriginCase{kChromium + "Sec-Fetch-Site: cross-site\r\n", true, false},
        OriginCase{"Origin: null\r\n", true, false}));

struct CookieCase {
    std::string headers;
    std::string credential;
};

class CredentialCookie : public ::testing::TestWithParam<CookieCase> {};

TEST_P(CredentialCookie, IsTheValueOfItsCookieAlone) {
    RequestParser parser;
    ASSERT_EQ(parser.feed("GET /?pontos1=MA HTTP/1.1\r\nHost: 10.0.0.5:1022\r\n" + GetParam().headers + "\r\n"),
              State::Complete);
    EXPECT_EQ(parser.credential(), GetParam().credential) << GetParam().headers;
    EXPECT_EQ(parser.take_request("10.0.0.7").credential, GetParam().credential);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CredentialCookie,
    ::testing::Values(CookieCase{"", ""}, CookieCase{"Cookie: quadrimo_control=f00d\r\n", "f00d"},
                      CookieCase{"Cookie: a=1; quadrimo_control=f00d; b=2\r\n", "f00d"},
                      CookieCase{"cookie:  a=1;quadrimo_control = f00d \r\n", "f00d"},
                      CookieCase{"Cookie: a=1\r\nCookie: quadrimo_control=f00d\r\n", "f00d"},
                      // The first one counts, as the browser sends the most specific first.
                      CookieCase{"Cookie: quadrimo_control=f00d; quadrimo_control=beef\r\n", "f00d"},
                      CookieCase{"Cookie: xquadrimo_control=f00d\r\n", ""},
                      CookieCase{"Cookie: QUADRIMO_CONTROL=f00d\r\n", ""},
                      CookieCase{"Cookie: a=quadrimo_control=f00d\r\n", ""},
                      CookieCase{"Cookie: quadrimo_control\r\n", ""}, CookieCase{"Cookie: quadrimo_control=\r\n", ""},
                      CookieCase{"Set-Cookie: quadrimo_control=f00d\r\n", ""},
                      CookieCase{"X-Cookie: quadrimo_control=f00d\r\n", ""}));

}  // namespace
}  // namespace quadrimo
