#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "control/pages.h"
#include "control/scoreboard.h"
#include "control/request_handler.h"
#include "control/control_port.h"
#include "net/server.h"
#include "tests/support/http_client.h"
#include "tests/control/board_fixture.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::get;
using test::read_file;

std::string page_reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A page for a browser that has no page cookie yet: never to be framed, and leaving the cookie.
std::string browser_page_reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nX-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"
           "Set-Cookie: quadrimo_page=1; Max-Age=31536000; Path=/; SameSite=Strict; HttpOnly\r\n\r\n" +
           body;
}

std::string error_reply(const std::string& message) {
    return "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
           "Content-Length: " +
           std::to_string(message.size()) + "\r\n\r\n" + message;
}

// The claim's reply: the redirect, which also hands the browser the run's credential.
::testing::AssertionResult is_claim_reply(const std::string& bytes) {
    static const std::regex claim(
        "HTTP/1\\.1 302 Moved Temporarily\r\nConnection: close\r\nLocation: /\r\n"
        "Set-Cookie: quadrimo_control=[0-9a-f]{64}; Max-Age=86400; Path=/; SameSite=Strict; HttpOnly\r\n\r\n");
    if (std::regex_match(bytes, claim)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the claim's reply: " << bytes;
}

test::ClientOptions options(std::chrono::milliseconds timeout, bool half_close = false) {
    test::ClientOptions o;
    o.timeout = timeout;
    o.half_close = half_close;
    return o;
}

test::ClientOptions from(const std::string& address) {
    test::ClientOptions o;
    o.bind_address = address;
    return o;
}

std::string get_request(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

const NoTranslation untranslated;

// The scoreboard behind a control server on a free loopback port.
class ServerTest : public ::testing::Test, protected test::BoardInTempFolder {
protected:
    std::unique_ptr<ControlServer> server;

    // quick: what need not wait is answered on the I/O threads, as in the program; else every
    // request goes to the pool.
    void start(ServerLimits limits = control_server_limits(), bool load = true, bool quick = false) {
        server = std::make_unique<ControlServer>(
            [this, quick](const Request& request, Waiting waiting, const Respond& respond) {
                if (!quick && waiting == Waiting::NotAllowed) return false;
                return handler.answer(request, waiting, respond);
            },
            limits);
        server->start(0, "127.0.0.1");
        if (load) board.load();
    }

    void TearDown() override {
        board.open_gate();
        if (server) server->stop();
    }

    std::uint16_t port() const { return server->port(); }

    std::string send(const std::string& request, test::ClientOptions options = {}) {
        return exchange(port(), request, options).bytes;
    }

    void claim() { ASSERT_TRUE(is_claim_reply(send(get_request("/?iniciar=1")))); }
};

TEST_F(ServerTest, ClaimRedirectsAndTheMenuFollows) {
    start();
    EXPECT_EQ(send(get_request("/favicon.ico")), page_reply(start_page(untranslated)));
    EXPECT_TRUE(is_claim_reply(send(get_request("/?iniciar=1"))));
    EXPECT_EQ(board.snapshot().controller, "127.0.0.1");
    EXPECT_EQ(send(get_request("/")), page_reply(menu_page(untranslated)));
}

TEST_F(ServerTest, AnotherAddressIsDenied) {
    start();
    claim();
    const test::ClientOptions second = from("127.0.0.2");
    for (const char* target : {"/", "/?iniciar=1", "/?pontos1=MA"})
        EXPECT_EQ(send(get_request(target), second), page_reply(access_denied_page(untranslated))) << target;
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
}

TEST_F(ServerTest, TheSecondAddressCanBeTheController) {
    start();
    EXPECT_TRUE(is_claim_reply(send(get_request("/?INICIAR=1"), from("127.0.0.2"))));
    EXPECT_EQ(board.snapshot().controller, "127.0.0.2");
    EXPECT_EQ(send(get_request("/")), page_reply(access_denied_page(untranslated)));
}

struct RowCase {
    std::string target;
    std::string expect;  // "menu", "prompt:<field>" or the error message
};

class ServerRow : public ServerTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ServerRow, AnswersOverTheWire) {
    start();
    claim();
    std::string expected;
    if (GetParam().expect == "menu") expected = page_reply(menu_page(untranslated));
    else if (GetParam().expect == "prompt:nome-casa") expected = page_reply(name_prompt_page(home_team, untranslated));
    else if (GetParam().expect == "prompt:nome-visitante")
        expected = page_reply(name_prompt_page(visiting_team, untranslated));
    else expected = error_reply(GetParam().expect);
    EXPECT_EQ(send(get_request(GetParam().target)), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerRow,
                         ::testing::Values(RowCase{"/?pontos1=MA", "menu"}, RowCase{"/x/y?pontos2=ME", "menu"},
                                           RowCase{"/?faltas1=MA", "menu"}, RowCase{"/?faltas2=MA", "menu"},
                                           RowCase{"/?tempos1=ME", "menu"}, RowCase{"/?tempos2=MA", "menu"},
                                           RowCase{"/?placar-zerar=OK", "menu"}, RowCase{"/?placar-zerar", "menu"},
                                           RowCase{"/?nome-casa=OK", "prompt:nome-casa"},
                                           RowCase{"/?nome-visitante=ok", "prompt:nome-visitante"},
                                           RowCase{"/?nome-casa=sao+paulo", "menu"}, RowCase{"/?foo=bar", "menu"},
                                           RowCase{"/?pontos1", "List index out of bounds (1)"},
                                           RowCase{"/?nome-casa=", "List index out of bounds (1)"},
                                           RowCase{"/?=", "List index out of bounds (0)"}));

TEST_F(ServerTest, EachRowChangesItsFieldAndKey) {
    start();
    claim();
    for (const char* q : {"pontos1=MA", "pontos1=MA", "pontos2=ME", "faltas1=MA", "faltas2=MA", "tempos1=ME",
                          "tempos2=MA", "nome-casa=s%C3%A3o+paulo", "nome-visitante=Fla", "placar-zerar"})
        ASSERT_EQ(get(port(), q)->status, 200) << q;
    const ScoreboardState s = board.snapshot();
    const Team& home = s.teams[home_team];
    const Team& visitors = s.teams[visiting_team];
    EXPECT_EQ(home.points, "2");
    EXPECT_EQ(visitors.points, "-1");
    EXPECT_EQ(home.fouls, "1");
    EXPECT_EQ(visitors.fouls, "1");
    EXPECT_EQ(home.timeouts, "-1");
    EXPECT_EQ(visitors.timeouts, "1");
    EXPECT_EQ(home.name, "S\xC3O PAULO");
    EXPECT_EQ(visitors.name, "FLA");
    EXPECT_EQ(s.chronometer, "0");
    EXPECT_EQ(read_file(path),
              "[INFO]\r\nPONTOS1=2\r\nPONTOS2=-1\r\nFALTAS1=1\r\nFALTAS2=1\r\nTEMPOS1=-1\r\nTEMPOS2=1\r\n"
              "NOMECASA=S\xC3O PAULO\r\nNOMEVISITANTE=FLA\r\nCRONOMETRO=0\r\n");
}

TEST_F(ServerTest, BadStoredCounterGivesTheConversionError) {
    test::write_file(path, "[INFO]\r\nFALTAS1=abc\r\n");
    start();
    claim();
    EXPECT_EQ(send(get_request("/?faltas1=MA")), error_reply("'abc' is not a valid integer value"));
}

// The request line is split as the method before the first blank, the version after the last,
// and the target between them: with a single blank there is no target, so nothing changes.
TEST_F(ServerTest, ARequestLineWithOneBlankHasNoTarget) {
    start();
    claim();
    EXPECT_EQ(send("GET /?pontos2=MA\r\n\r\n"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(send("POST /?pontos2=MA\r\nContent-Length: 0\r\n\r\n"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].points, "0");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(send("GET /?pontos2=MA HTTP/1.0\r\n\r\n"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].points, "1");
}

// What browsers add to a request that another site's page made them send, against what they add
// to the menu's own buttons and to an address typed in.
TEST_F(ServerTest, RequestsFromAnotherSiteChangeNothingOverTheWire) {
    start();
    const std::string own = "Host: 127.0.0.1:1022\r\n";
    for (const std::string& marks : {own + "Sec-Fetch-Site: cross-site\r\n", own + "Sec-Fetch-Site: same-site\r\n",
                                     own + "Referer: http://127.0.0.1:8080/\r\n",
                                     own + "Origin: http://evil.example\r\n", own + "Origin: null\r\n"}) {
        EXPECT_EQ(send("GET /?iniciar=1 HTTP/1.1\r\n" + marks + "\r\n"), browser_page_reply(other_site_page(untranslated)))
            << marks;
        EXPECT_EQ(board.snapshot().controller, "") << marks;
    }
    claim();
    for (const std::string& marks : {own + "Sec-Fetch-Site: cross-site\r\n", own + "Sec-Fetch-Site: same-site\r\n",
                                     own + "Referer: http://127.0.0.1:8080/\r\n",
                                     own + "Origin: http://evil.example\r\n", own + "Origin: null\r\n"}) {
        EXPECT_EQ(send("GET /?faltas2=MA HTTP/1.1\r\n" + marks + "\r\n"), browser_page_reply(other_site_page(untranslated)))
            << marks;
        EXPECT_EQ(send("POST / HTTP/1.1\r\n" + marks + "Content-Length: 19\r\n\r\nnome-visitante=CSRF"),
                  browser_page_reply(other_site_page(untranslated)))
            << marks;
    }
    EXPECT_EQ(board.snapshot().teams[visiting_team].fouls, "0");
    EXPECT_EQ(board.snapshot().teams[visiting_team].name, "VISITANTE");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The menu's own buttons, an address typed in, and clients that mark nothing.
    for (const std::string& marks : {own + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:1022/\r\n",
                                     own + "Sec-Fetch-Site: none\r\n"})
        EXPECT_EQ(send("GET /?faltas2=MA HTTP/1.1\r\n" + marks + "\r\n"), browser_page_reply(menu_page(untranslated)))
            << marks;
    for (const std::string& marks : {own, std::string()})
        EXPECT_EQ(send("GET /?faltas2=MA HTTP/1.1\r\n" + marks + "\r\n"), page_reply(menu_page(untranslated))) << marks;
    EXPECT_EQ(send("POST / HTTP/1.1\r\n" + own +
                   "Origin: http://127.0.0.1:1022\r\nContent-Length: 19\r\n\r\n"
                   "nome-visitante=ok+1"),
              browser_page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].fouls, "4");
    EXPECT_EQ(board.snapshot().teams[visiting_team].name, "OK 1");
}

TEST_F(ServerTest, PostAndHeadAndMethodCase) {
    start();
    claim();
    // A body and a query text joined: "PONTOS1=MAX" steps down.
    EXPECT_EQ(send("POST /?x HTTP/1.1\r\nContent-Length: 10\r\n\r\npontos1=MA"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "-1");
    // Without Content-Length the body runs until the client closes its side.
    EXPECT_EQ(send("post / HTTP/1.1\r\n\r\npontos2=MA", options(5s, true)), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].points, "1");
    // HEAD acts like GET but gets no body, only the length it would have had.
    const std::string menu_head =
        page_reply(menu_page(untranslated)).substr(0, page_reply(menu_page(untranslated)).find("\r\n\r\n") + 4);
    EXPECT_EQ(send("HEAD /?pontos1=MA HTTP/1.1\r\n\r\n"), menu_head);
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
    EXPECT_EQ(send("gEt /?faltas1=MA HTTP/1.0\r\n\r\n"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].fouls, "1");
}

class Rejected : public ServerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Rejected, ClosesWithoutReplyAndChangesNothing) {
    start();
    claim();
    const test::Exchange e = exchange(port(), GetParam(), options(10s, true));
    EXPECT_TRUE(e.connected);
    EXPECT_TRUE(e.closed_by_server);
    EXPECT_EQ(e.bytes, "");
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(get(port(), "")->status, 200) << "the server still answers";
}

INSTANTIATE_TEST_SUITE_P(Table, Rejected,
                         ::testing::Values("PUT /?pontos1=MA HTTP/1.1\r\n\r\n", "DELETE /?pontos1=MA HTTP/1.1\r\n\r\n",
                                           "OPTIONS /?pontos1=MA HTTP/1.1\r\n\r\n",
                                           "GETX /?pontos1=MA HTTP/1.1\r\n\r\n", "GET\r\n\r\n", "garbage\r\n\r\n",
                                           "GET /?pontos1=MA HTTP/1.1\r\nHost: x\r\n",
                                           "POST /?pontos1=MA HTTP/1.1\r\nContent-Length: 20\r\n\r\nshort", ""));

TEST_F(ServerTest, OversizedRequestsGetTheErrorReplyAndChangeNothing) {
    start();
    claim();
    const RequestLimits limits = control_request_limits();
    const std::string big_header =
        "GET /?pontos1=MA HTTP/1.1\r\nX-Fill: " + std::string(limits.max_header, 'a') + "\r\n\r\n";
    const std::string big_length =
        "POST /?pontos1=MA HTTP/1.1\r\nContent-Length: " + std::to_string(limits.max_body + 1) + "\r\n\r\n";
    const std::string big_body = "POST /?pontos1=MA HTTP/1.1\r\n\r\n" + std::string(limits.max_body + 1000, 'a');
    const std::string long_name = get_request("/?nome-casa=" + std::string(100000, 'a'));
    for (const std::string* request : {&big_header, &big_length, &big_body, &long_name}) {
        const test::Exchange e = exchange(port(), *request, options(10s, true));
        EXPECT_TRUE(e.closed_by_server);
        EXPECT_EQ(e.bytes, error_reply("Request too long: a team name holds at most 2047 characters"));
    }
    // Just within the limits still works.
    const std::string fits = "POST /?pontos1=MA HTTP/1.1\r\nContent-Length: " + std::to_string(limits.max_body) +
                             "\r\n\r\n" + std::string(limits.max_body, 'z');
    EXPECT_EQ(send(fits, options(10s)), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0") << "an unknown keyword changes nothing";
    EXPECT_EQ(board.snapshot().teams[home_team].name, "LOCAL");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ServerTest, IdleConnectionsAreClosed) {
    ServerLimits limits = control_server_limits();
    limits.idle = 300ms;
    start(limits);
    claim();
    const int silent = test::connect_socket(port());
    const int partial = test::connect_socket(port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    ASSERT_GT(::send(partial, "GET /?pontos1=MA HTTP/1.1\r\n", 27, MSG_NOSIGNAL), 0);
    std::string received;
    EXPECT_TRUE(test::wait_for_close(silent, 10s, &received));
    EXPECT_TRUE(test::wait_for_close(partial, 10s, &received));
    EXPECT_EQ(received, "");
    ::close(silent);
    ::close(partial);
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
}

TEST_F(ServerTest, AtTheCapTheOldestUnfinishedRequestMakesRoom) {
    ServerLimits limits = control_server_limits();
    limits.max_connections = 4;
    start(limits);
    claim();
    // Four clients that connect and stall, the first one with half a request.
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(test::connect_socket(port()));
        ASSERT_GE(held.back(), 0);
        if (i == 0) {
            ASSERT_GT(::send(held[0], "GET /?pontos1=MA HTTP/1.1\r\n", 27, MSG_NOSIGNAL), 0);
        }
        std::this_thread::sleep_for(20ms);  // so that their order of arrival is clear
    }
    // The controller is served at once: the stalled client that came first gives way.
    for (int i = 0; i < 3; ++i) {
        const auto r = get(port(), "pontos1=MA", options(5s));
        ASSERT_TRUE(r) << "press " << i;
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_EQ(board.snapshot().teams[home_team].points, "3");
    EXPECT_TRUE(test::wait_for_close(held[0], 5s)) << "the first stalled client gave way";
    EXPECT_FALSE(test::wait_for_close(held[3], 200ms)) << "the newest stalled client is left alone";
    for (int fd : held) ::close(fd);
}

TEST_F(ServerTest, AtTheCapWithEveryRequestCompleteANewcomerIsClosedAtOnce) {
    ServerLimits limits = control_server_limits();
    limits.max_connections = 4;
    start(limits, /*load=*/false);
    // Four complete requests wait for the load, and with them the whole cap.
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(test::connect_socket(port()));
        ASSERT_GE(waiting.back(), 0);
        const std::string request = get_request("/");
        ASSERT_EQ(::send(waiting.back(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    std::this_thread::sleep_for(300ms);  // read by the server, now waiting at the gate
    const test::Exchange probe = exchange(port(), get_request("/?iniciar=1"), options(5s));
    EXPECT_TRUE(probe.closed_by_server);
    EXPECT_EQ(probe.bytes, "") << "a newcomer is turned away while every connection holds a whole request";
    board.load();
    for (int fd : waiting) {
        std::string reply;
        EXPECT_TRUE(test::wait_for_close(fd, 5s, &reply));
        EXPECT_EQ(reply.substr(0, 17), "HTTP/1.1 200 OK\r\n");
        ::close(fd);
    }
    EXPECT_EQ(board.snapshot().controller, "") << "the refused claim changed nothing";
}

// A stranger at another address that fills the cap, with connections that hold their answered
// requests open or with unfinished ones opened faster than the controller's, while the
// controller's own request arrives 200 ms after its connection opened.
class Flood : public ServerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Flood, NeverMakesTheControllersRequestGoUnanswered) {
    ServerLimits limits = control_server_limits();
    limits.max_connections = 8;
    start(limits);
    claim();
    std::vector<int> stranger;
    const auto open_stranger = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = test::connect_socket(port(), "127.0.0.2");
            ASSERT_GE(fd, 0);
            // Complete requests ("answered") or, every other one for "both", nothing at all.
            if (GetParam() == "answered" || (GetParam() == "both" && i % 2 == 0))
                ::send(fd, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL);
            stranger.push_back(fd);
        }
    };
    open_stranger(8);
    std::this_thread::sleep_for(100ms);  // the complete ones answered, now draining
    for (int press = 0; press < 3; ++press) {
        const int controller = test::connect_socket(port());
        ASSERT_GE(controller, 0);
        std::this_thread::sleep_for(20ms);  // accepted before the stranger's next ones
        open_stranger(20);
        std::this_thread::sleep_for(200ms);
        const std::string request = get_request("/?pontos1=MA");
        ::send(controller, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        EXPECT_TRUE(test::wait_for_close(controller, 5s, &reply));
        EXPECT_EQ(reply, page_reply(menu_page(untranslated))) << "press " << press;
        ::close(controller);
    }
    EXPECT_EQ(board.snapshot().teams[home_team].points, "3");
    for (int fd : stranger) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Flood, ::testing::Values("answered", "unfinished", "both"));

TEST_F(ServerTest, AtTheCapAnAnsweredConnectionGivesWayFirst) {
    ServerLimits limits = control_server_limits();
    limits.max_connections = 4;
    start(limits);
    claim();
    // One address holds three unfinished requests, another one answered connection that is
    // still draining.
    std::vector<int> unfinished;
    for (int i = 0; i < 3; ++i) {
        unfinished.push_back(test::connect_socket(port(), "127.0.0.2"));
        ASSERT_GE(unfinished.back(), 0);
    }
    const int answered = test::connect_socket(port(), "127.0.0.3");
    ASSERT_GE(answered, 0);
    ::send(answered, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL);
    std::string received;
    ASSERT_TRUE(test::wait_for_close(answered, 5s, &received));  // its reply, then the server's end
    EXPECT_EQ(received.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(get(port(), "pontos1=MA", options(5s))->status, 200);
    for (int fd : unfinished)
        EXPECT_FALSE(test::wait_for_close(fd, 300ms)) << "an unfinished request gave way before the answered one";
    for (int fd : unfinished) ::close(fd);
    ::close(answered);
}

// A reply that is ready on the I/O thread needs no pool thread; one that comes later from a thread
// of its own (a step's, once it is durable) goes out all the same.
TEST_F(ServerTest, AQuickAnswerNeedsNoFreeHandlerThread) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> slow_calls{0};
    std::promise<Respond> later;
    ControlServer quick_server([&](const Request& request, Waiting waiting, const Respond& respond) {
        if (waiting == Waiting::NotAllowed) {
            if (request.params == "fast") respond(Reply{Reply::Kind::Page, "fast"});
            else if (request.params == "later") later.set_value(respond);
            else return false;
            return true;
        }
        ++slow_calls;
        released.wait();
        respond(Reply{Reply::Kind::Page, "slow"});
        return true;
    });
    quick_server.start(0, "127.0.0.1");
    // Every handler thread waits, and one more request queues behind them.
    std::vector<std::future<std::string>> slow;
    for (int i = 0; i < 5; ++i)
        slow.push_back(std::async(std::launch::async, [&] {
            return exchange(quick_server.port(), get_request("/?slow"), options(20s)).bytes;
        }));
    for (int i = 0; i < 200 && slow_calls < 4; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(slow_calls, 4);
    EXPECT_EQ(exchange(quick_server.port(), get_request("/?fast"), options(5s)).bytes, page_reply("fast"));
    auto waiting = std::async(std::launch::async,
                              [&] { return exchange(quick_server.port(), get_request("/?later"), options(20s)).bytes; });
    std::thread([respond = later.get_future().get()] { respond(Reply{Reply::Kind::Page, "later"}); }).join();
    EXPECT_EQ(waiting.get(), page_reply("later"));
    release.set_value();
    for (auto& f : slow) EXPECT_EQ(f.get(), page_reply("slow"));
    quick_server.stop();
}

// The idle limit runs out in the same pass of the event loop in which the rest of a request
// arrives. With an idle time of nothing, a deadline has passed by the time the event loop next
// looks; a request longer than one read takes is left unfinished by the read that follows its
// accept, and completed by a second read, which the event loop takes up in the same pass as the
// wake-up of its deadline. The connection gets its whole reply, and no other is touched.
// Nothing is left to timing: the one I/O thread is held by a quick answer that waits while the
// request is sent whole and a silent connection opened after it, and the handler answers only once
// the silent one has been closed by its own deadline, which is due after the long request's.
TEST(ServerDeadline, ARequestCompletedAsItsDeadlinePassesGetsItsWholeReply) {
    ServerLimits limits = control_server_limits();
    limits.idle = 0ms;
    limits.io_threads = 1;
    std::promise<void> holding, release, handling, silent_closed;
    std::shared_future<void> released = release.get_future().share();
    std::shared_future<void> silent_gone = silent_closed.get_future().share();
    ControlServer server(
        [&](const Request& request, Waiting waiting, const Respond& respond) {
            if (waiting == Waiting::NotAllowed) {
                if (request.params != "hold") return false;
                holding.set_value();
                released.wait();
                respond(Reply{Reply::Kind::Page, "held"});
                return true;
            }
            handling.set_value();
            silent_gone.wait();
            respond(Reply{Reply::Kind::Page, "answered"});
            return true;
        },
        limits);
    server.start(0, "127.0.0.1");
    // The holder's own request must be there when its connection is taken up, or its deadline of
    // nothing closes it first; then it tries again.
    std::future<void> held = holding.get_future();
    std::future<std::string> holder;
    for (int attempt = 0; held.wait_for(0ms) != std::future_status::ready; ++attempt) {
        ASSERT_LT(attempt, 100) << "the holder's request never came with its connection";
        holder = std::async(std::launch::async,
                            [&] { return exchange(server.port(), get_request("/?hold"), options(20s)).bytes; });
        while (held.wait_for(10ms) != std::future_status::ready && holder.wait_for(0ms) != std::future_status::ready) {
        }
    }
    const std::string long_request =
        "GET /?long HTTP/1.1\r\nHost: x\r\nX-Fill: " + std::string(12000, 'a') + "\r\n\r\n";
    const int answered = test::connect_socket(server.port());
    ASSERT_GE(answered, 0);
    ASSERT_EQ(::send(answered, long_request.data(), long_request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(long_request.size()));
    const int silent = test::connect_socket(server.port());
    ASSERT_GE(silent, 0);
    release.set_value();
    ASSERT_EQ(handling.get_future().wait_for(20s), std::future_status::ready) << "the long request was not handled";
    std::string nothing;
    EXPECT_TRUE(test::wait_for_close(silent, 20s, &nothing)) << "the silent connection was not closed";
    EXPECT_EQ(nothing, "");
    silent_closed.set_value();
    std::string reply;
    EXPECT_TRUE(test::wait_for_close(answered, 20s, &reply));
    EXPECT_EQ(reply, page_reply("answered")) << "the long request lost its reply";
    EXPECT_EQ(holder.get(), page_reply("held"));
    ::close(answered);
    ::close(silent);
    server.stop();
}

// Both routes to the handler, end to end with the program's wiring: a request that finds the state
// free is answered on the I/O thread, one that finds it held waits on the pool. The test holds the
// state itself and lets go only once the request waits for it, so the waiting route is taken every
// time, and what the browser sends (its cookie, its address) must reach the rules all the same.
class BothRoutes : public ServerTest {
protected:
    void SetUp() override {
        start(control_server_limits(), /*load=*/true, /*quick=*/true);
        const test::Exchange claimed = exchange(port(), get_request("/?iniciar=1"));
        ASSERT_TRUE(is_claim_reply(claimed.bytes));
        const std::size_t at = claimed.bytes.find("quadrimo_control=") + sizeof("quadrimo_control=") - 1;
        secret = claimed.bytes.substr(at, 64);
    }

    std::string with_cookie(const std::string& target) const {
        return "GET " + target + " HTTP/1.1\r\nHost: x\r\nCookie: quadrimo_control=" + secret + "\r\n\r\n";
    }

    // Each request is sent while the test holds the state, and answered once it lets go.
    std::vector<std::string> send_while_held(const std::vector<std::pair<std::string, test::ClientOptions>>& requests) {
        std::promise<void> release;
        std::promise<void> holding;
        std::thread holder([&] {
            board.change_control([&](Scoreboard::Step&) {
                holding.set_value();
                release.get_future().wait();
            });
        });
        holding.get_future().wait();
        std::vector<std::future<std::string>> replies;
        for (const auto& [request, options] : requests)
            replies.push_back(std::async(std::launch::async, [this, request, options] {
                test::ClientOptions o = options;
                o.timeout = 20s;
                return exchange(port(), request, o).bytes;
            }));
        while (board.steps_waiting() < requests.size()) std::this_thread::yield();
        release.set_value();
        holder.join();
        std::vector<std::string> bytes;
        for (auto& r : replies) bytes.push_back(r.get());
        return bytes;
    }
    std::string send_while_held(const std::string& request, test::ClientOptions options = {}) {
        return send_while_held({{request, options}}).front();
    }

    std::string secret;
};

TEST_F(BothRoutes, APressWithTheShownCredentialCounts) {
    ASSERT_EQ(send(with_cookie("/")), page_reply(menu_page(untranslated)));
    EXPECT_EQ(send_while_held(with_cookie("/?pontos1=MA")), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "1");
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=1\r\n");
}

TEST_F(BothRoutes, TheCredentialFromANewAddressMovesControl) {
    const std::string moved = send_while_held(with_cookie("/?pontos1=MA"), from("127.0.0.2"));
    EXPECT_NE(moved.find("Set-Cookie: quadrimo_control=" + secret), std::string::npos) << moved;
    EXPECT_NE(moved.find(menu_page(untranslated)), std::string::npos) << moved;
    EXPECT_EQ(board.snapshot().controller, "127.0.0.2");
    EXPECT_EQ(board.snapshot().teams[home_team].points, "1");
    EXPECT_EQ(send(get_request("/?pontos1=MA")), page_reply(access_denied_page(untranslated)));
}

TEST_F(BothRoutes, ACookieLessClientIsKnownByItsAddress) {
    EXPECT_EQ(send_while_held(get_request("/?pontos2=MA")), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].points, "1");
    EXPECT_EQ(send_while_held(get_request("/?pontos2=MA"), from("127.0.0.2")),
              page_reply(access_denied_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[visiting_team].points, "1");
}

TEST_F(BothRoutes, OnceShownAPressWithoutTheCredentialIsRefused) {
    ASSERT_EQ(send(with_cookie("/")), page_reply(menu_page(untranslated)));
    EXPECT_EQ(send_while_held(get_request("/?pontos1=MA")), page_reply(missing_credential_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
}

TEST_F(BothRoutes, AfterAReleaseTheOldCredentialHoldsNothingAndAClaimTakesControl) {
    handler.release_control();
    EXPECT_EQ(send_while_held(with_cookie("/?pontos1=MA")), page_reply(start_page(untranslated)));
    EXPECT_TRUE(is_claim_reply(send_while_held(get_request("/?iniciar=1"), from("127.0.0.2"))));
    EXPECT_EQ(board.snapshot().controller, "127.0.0.2");
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
}

// A double tap for a two-point basket, or two tabs: both presses wait together, and both count.
TEST_F(BothRoutes, TwoPressesInFlightFromOneBrowserBothCount) {
    ASSERT_EQ(send(with_cookie("/")), page_reply(menu_page(untranslated)));
    const std::vector<std::string> replies =
        send_while_held({{with_cookie("/?pontos1=MA"), {}}, {with_cookie("/?pontos1=MA"), {}}});
    for (const std::string& reply : replies) EXPECT_EQ(reply, page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "2");
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=2\r\n");
}

// A page of another site whose name now resolves to the scoreboard sends a Host, an Origin and a
// Referer that agree with each other: only the name tells it apart, before and after the claim.
TEST_F(ServerTest, AChangeUnderAnotherSitesNameIsRefused) {
    start(control_server_limits(), /*load=*/true, /*quick=*/true);
    const auto from_rebound_page = [](const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: evil.test:1022\r\nOrigin: http://evil.test:1022\r\n"
               "Referer: http://evil.test:1022/\r\n\r\n";
    };
    const std::string refused = browser_page_reply(foreign_host_page(untranslated, "evil.test"));
    EXPECT_EQ(send(from_rebound_page("/?iniciar=1")), refused);
    EXPECT_EQ(board.snapshot().controller, "");
    EXPECT_EQ(send(from_rebound_page("/")), browser_page_reply(start_page(untranslated)));
    claim();
    EXPECT_EQ(send(from_rebound_page("/?pontos1=MA")), refused);
    EXPECT_EQ(send("GET /?pontos1=MA HTTP/1.1\r\nHost: placar.local:1022\r\n\r\n"), page_reply(menu_page(untranslated)));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "1");
}

// What Chromium sends over plain HTTP to a private address for another site's picture, script or
// hidden form with no referrer (no Sec-Fetch-Site, no Referer, no Origin, no cookie of the
// scoreboard's), against what it sends for the start page's button, and then for an address typed
// in once a page of the scoreboard has left its cookie.
TEST_F(ServerTest, ABrowsersClaimCountsOnlyFromTheScoreboardsOwnPage) {
    start(control_server_limits(), /*load=*/true, /*quick=*/true);
    const std::string browser =
        "Host: 127.0.0.1:1022\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0\r\n"
        "Accept: image/avif,image/webp,*/*\r\n";
    const std::string page_cookie = "quadrimo_page=1; Max-Age=31536000; Path=/; SameSite=Strict; HttpOnly";
    for (int i = 0; i < 3; ++i) {
        const std::string reply = send("GET /?iniciar=1 HTTP/1.1\r\n" + browser + "\r\n");
        EXPECT_EQ(reply, browser_page_reply(start_page(untranslated)));
        EXPECT_EQ(send("GET /?pontos1=MA HTTP/1.1\r\n" + browser + "\r\n"), browser_page_reply(start_page(untranslated)));
    }
    EXPECT_EQ(board.snapshot().controller, "");
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string button = send("GET /?iniciar=1 HTTP/1.1\r\n" + browser + "Referer: http://127.0.0.1:1022/\r\n\r\n");
    EXPECT_NE(button.find("302 Moved Temporarily"), std::string::npos) << button;
    EXPECT_NE(button.find("Set-Cookie: " + page_cookie), std::string::npos) << button;
    EXPECT_EQ(board.snapshot().controller, "127.0.0.1");

    handler.release_control();
    const std::string typed = send("GET /?iniciar=1 HTTP/1.1\r\n" + browser + "Cookie: quadrimo_page=1\r\n\r\n");
    EXPECT_NE(typed.find("302 Moved Temporarily"), std::string::npos) << typed;
    EXPECT_NE(typed.find("X-Frame-Options: DENY"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("quadrimo_page"), std::string::npos) << "a browser that has the cookie keeps it as it is";
    EXPECT_EQ(board.snapshot().controller, "127.0.0.1");

    handler.release_control();
    EXPECT_TRUE(is_claim_reply(send("GET /?iniciar=1 HTTP/1.1\r\nHost: 127.0.0.1:1022\r\nUser-Agent: curl/7.88.1\r\n\r\n")))
        << "a client that is no browser claims as it always did";
}

TEST_F(ServerTest, RequestsBeforeTheLoadWaitForIt) {
    test::write_file(path, "[INFO]\r\nPONTOS1=9\r\n");
    start(control_server_limits(), /*load=*/false);
    auto reply = std::async(std::launch::async, [this] { return send(get_request("/?iniciar=1"), options(20s)); });
    EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout);
    board.load();
    EXPECT_TRUE(is_claim_reply(reply.get()));
    EXPECT_EQ(board.snapshot().teams[home_team].points, "9");
}

TEST_F(ServerTest, AFailingHandlerNeverStopsTheServer) {
    std::atomic<int> calls{0};
    ControlServer odd(answering_at_once([&calls](const Request&) -> Reply {
        switch (calls++ % 3) {
            case 0: throw 42;
            // A library's message is no business of the browser's.
            case 1: throw std::runtime_error("basic_string::_M_create");
            default: return Reply{Reply::Kind::Error, "returned failure"};
        }
    }));
    odd.start(0, "127.0.0.1");
    EXPECT_EQ(exchange(odd.port(), get_request("/")).bytes, error_reply("Unknown failure"));
    EXPECT_EQ(exchange(odd.port(), get_request("/")).bytes, error_reply("Unknown failure"));
    EXPECT_EQ(exchange(odd.port(), get_request("/")).bytes, error_reply("returned failure"));
    // A client that resets mid-request.
    const int fd = test::connect_socket(odd.port());
    ::send(fd, "GET / HT", 8, MSG_NOSIGNAL);
    ::close(fd);
    EXPECT_EQ(exchange(odd.port(), get_request("/")).bytes, error_reply("Unknown failure"));
    odd.stop();
}

TEST_F(ServerTest, ABoundPortCannotBeBoundTwice) {
    start();
    ControlServer second(answering_at_once([](const Request&) { return Reply{}; }));
    try {
        second.start(port(), "127.0.0.1");
        FAIL() << "bound twice";
    } catch (const BindError& e) {
        EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
    }
}

TEST_F(ServerTest, EightClientsStepOneCounterWithoutLosingAStep) {
    constexpr int kClients = 8, kSteps = 500;
    start();
    claim();
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < kSteps; ++i) {
                const auto r = get(port(), "pontos1=MA", options(60s));
                if (!r || r->status != 200) ++failures;
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(board.snapshot().teams[home_team].points, std::to_string(kClients * kSteps));
    EXPECT_EQ(file.read("PONTOS1", ""), std::to_string(kClients * kSteps));
}

// Connections run on several I/O threads at once: the first claim still wins alone, whichever
// thread it lands on, and every later request of either address meets the one controller.
TEST_F(ServerTest, ManyConcurrentClientsFromTwoAddressesMakeOneController) {
    constexpr int kClientsPerAddress = 16, kPresses = 10;
    ServerLimits limits = control_server_limits();
    limits.io_threads = 4;
    start(limits, /*load=*/true, /*quick=*/true);
    const std::string addresses[] = {"127.0.0.1", "127.0.0.2"};
    std::atomic<int> ready{0}, redirects{0}, failures{0};
    std::atomic<bool> go{false};
    std::atomic<int> menus[2] = {0, 0}, denials[2] = {0, 0};
    const std::string menu = menu_page(untranslated), denied = access_denied_page(untranslated);
    std::vector<std::thread> clients;
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < kClientsPerAddress; ++c)
            clients.emplace_back([&, a] {
                const test::ClientOptions me = [&] {
                    test::ClientOptions o = from(addresses[a]);
                    o.timeout = 60s;
                    return o;
                }();
                ++ready;
                while (!go) std::this_thread::yield();
                const auto count = [&](const std::optional<test::Response>& r) {
                    if (!r) ++failures;
                    else if (r->status == 302) ++redirects;
                    else if (r->status == 200 && r->body == menu) ++menus[a];
                    else if (r->status == 200 && r->body == denied) ++denials[a];
                    else ++failures;
                };
                count(get(port(), "iniciar=1", me));
                for (int i = 0; i < kPresses; ++i) count(get(port(), "pontos1=MA", me));
            });
    while (ready < 2 * kClientsPerAddress) std::this_thread::yield();
    go = true;
    for (auto& t : clients) t.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(redirects, 1) << "one claim wins";
    const std::string controller = board.snapshot().controller;
    ASSERT_TRUE(controller == addresses[0] || controller == addresses[1]) << controller;
    const int won = controller == addresses[0] ? 0 : 1, lost = 1 - won;
    EXPECT_EQ(denials[won], 0);
    EXPECT_EQ(menus[lost], 0);
    EXPECT_EQ(denials[lost], kClientsPerAddress * (kPresses + 1)) << "the other address is denied every time";
    // The winner's later claims are plain menus; each of its presses counted once.
    EXPECT_EQ(menus[won], kClientsPerAddress * (kPresses + 1) - 1);
    EXPECT_EQ(board.snapshot().teams[home_team].points, std::to_string(kClientsPerAddress * kPresses));
    EXPECT_EQ(file.read("PONTOS1", ""), std::to_string(kClientsPerAddress * kPresses));
}

}  // namespace
}  // namespace quadrimo
