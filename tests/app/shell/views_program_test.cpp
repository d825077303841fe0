// The real program's view port (1023 unless told otherwise), in a network namespace of its own,
// with SDL's offscreen video driver: its pages and faces, the feed that follows every press on
// 1022 and the chronometer, that nothing on it changes anything, and the option that moves it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::kProgramPort;

// Starts the real program as a child for each test and speaks to it over plain sockets, checking
// both the bytes that come back and the config file it leaves behind. Single requests go through
// view_get, which parses one whole reply, while a FeedReader holds its connection open and gathers
// the event stream. The fixture owns the home folder, so a test that needs its own settings writes
// them before run() starts the child. Tests then wait for the view port before using it, and
// finish by expecting a clean stop on SIGTERM.
constexpr std::uint16_t kViewPort = 1023;

// The target goes into the request line exactly as given, with no escaping or path clean-up, so a
// test can send "/fonts/../CONFIG.ini" and have the server see the dots. The result is optional:
// check it before use wherever the program may not be ready yet.
std::optional<test::Response> view_get(const std::string& target, std::uint16_t port = kViewPort) {
    const auto exchange = test::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: placar:1023\r\n\r\n");
    return test::parse_response(exchange.bytes);
}

// A client of the feed: the events as they arrive.
class FeedReader {
public:
    // Only sends the request. The status line and headers are read later by wait_for, into the
    // same buffer as the events.
    explicit FeedReader(std::uint16_t port = kViewPort) : fd_(test::connect_socket(port)) {
        test::send_what_fits(fd_, "GET /feed HTTP/1.1\r\nHost: placar\r\nAccept: text/event-stream\r\n\r\n");
    }
    // The reader owns its socket; a negative descriptor means there is nothing to close.
    ~FeedReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Waits for an event holding what; true when one came.
    bool wait_for(const std::string& what, std::chrono::milliseconds timeout = 10s) {
        // What is read is added to received_, so a test can still check the stream from its status
        // line after waiting for a later event.
        return test::read_until(fd_, received_, what, timeout);
    }
    const std::string& received() const { return received_; }

private:
    int fd_;
    std::string received_;
};

class Views : public ::testing::Test {
protected:
    // Outlives the child, which each test holds as a local and so destroys before the fixture
    // goes.
    test::ProgramHome home;

    std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments = {}) {
        auto child = home.start({.arguments = std::move(arguments)});
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(test::serves(*child));
        return child;
    }
};

TEST_F(Views, ThePagesAndTheFacesAreServedAndOtherPathsAreNotFound) {
    auto program = run();
    ASSERT_TRUE(test::wait_for_port(kViewPort, 10s));
    struct PathCase {
        const char* target;
        int status;
        const char* content_type;
    };
    const PathCase cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/?corner=top-right", 200, "text/html; charset=utf-8"},
        {"/overlay?delay=3&corner=bottom-left", 200, "text/html; charset=utf-8"},
        {"/fonts/digits.ttf", 200, "font/ttf"},
        {"/fonts/counter.ttf", 200, "font/ttf"},
        {"/fonts/letters.ttf", 200, "font/ttf"},
        {"/fonts/../CONFIG.ini", 404, "text/plain; charset=utf-8"},
        {"/CONFIG.ini", 404, "text/plain; charset=utf-8"},
        {"/overlay/", 404, "text/plain; charset=utf-8"},
    };
    for (const PathCase& c : cases) {
        // Kept outside the loop so that the last answer is the one checked below, whether or not
        // its status ever matched.
        std::optional<test::Response> reply;
        // The faces are found once the window is up, a moment after the port answers.
        for (int i = 0; i < 100; ++i) {
            // A 404 row is satisfied by its first 404; a font row that gets another status is
            // asked again, up to 100 times with 50 ms between, about five seconds of waiting.
            reply = view_get(c.target);
            if (reply && reply->status == c.status) break;
            std::this_thread::sleep_for(50ms);
        }
        // Stops here on a missing reply, since the lines below dereference it.
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, c.status) << c.target;
        EXPECT_EQ(reply->header("Content-Type").value_or(""), c.content_type) << c.target;
        if (c.status == 200) {
            EXPECT_FALSE(reply->body.empty()) << c.target;
        }
    }
    EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
}

TEST_F(Views, TheFeedFollowsEveryPressAndTheChronometerAndNothingOnItChangesAnything) {
    // A name in Windows-1252, as CONFIG.ini keeps it; the feed speaks UTF-8.
    home.write_config("[INFO]\r\nNOMECASA=\xC1GUIA \"1\"\r\nPONTOS1=4\r\nCRONOMETRO=59\r\n");
    // The config has to be on disk before this start. CRONOMETRO=59 sets the clock just short of a
    // minute, so the wait for 01:01, which is 61 seconds, needs only about two ticks and also
    // proves the carry from 00:59 to 01:00.
    auto program = run();
    ASSERT_TRUE(test::wait_for_port(kViewPort, 10s));
    FeedReader feed;
    // This text spans the blank line after the headers and the first thing sent on the stream, so
    // the headers are complete when their exact beginning is compared next.
    ASSERT_TRUE(feed.wait_for("\r\n\r\nretry: 1000\n\n")) << feed.received();
    EXPECT_EQ(feed.received().rfind("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/event-stream; "
                                    "charset=utf-8\r\nCache-Control: no-store\r\n\r\n",
                                    0),
              0u)
        << feed.received();
    // The quotes in the name must arrive escaped as JSON wants them, and the single Windows-1252
    // byte C1 must arrive as a UTF-8 Á.
    ASSERT_TRUE(feed.wait_for(R"("name":"ÁGUIA \"1\"","points":"4")")) << feed.received();
    // The chronometer's seconds, one event each.
    ASSERT_TRUE(feed.wait_for(R"("chronometer":"01:01")")) << feed.received();

    // The view port takes no changes, whatever it is sent.
    const std::string before = home.config_text();
    // Both requests carry a change that would raise the home points from 4 to 5 if it were obeyed.
    // The GET is still answered with the page.
    EXPECT_EQ(view_get("/?PONTOS1=MA")->status, 200);
    test::exchange(kViewPort, "POST / HTTP/1.1\r\nHost: placar\r\nContent-Length: 10\r\n\r\nPONTOS1=MA");
    ASSERT_TRUE(test::claimed());
    EXPECT_EQ(test::request_status("PONTOS2=MA"), 200);
    // The visitors' press is sent after the two ignored requests and serves as a marker: once its
    // event is here, a home score of 5 would already have shown in the stream. The home side
    // stands at 4, so "1" can only be the visitors' points.
    ASSERT_TRUE(feed.wait_for(R"("points":"1","fouls")")) << feed.received();
    const std::size_t visitors_point = feed.received().find(R"("points":"1","fouls")");
    EXPECT_EQ(feed.received().find(R"("points":"5")"), std::string::npos) << "the view port changed the points";

    // A viewer that comes later begins with the game as it is.
    FeedReader late;
    // One search text covers the end of the home side and the start of the visitors', so both
    // scores must stand together in a single event.
    ASSERT_TRUE(late.wait_for(R"("points":"4")" + std::string(R"(,"fouls":"0","tempos":"0"},{"name":"VISITANTE","points":"1")")))
        << late.received();
    EXPECT_NE(visitors_point, std::string::npos);
    EXPECT_NE(home.config_text(), before);
    // The file is expected to differ by now, so comparing it with the earlier text cannot clear
    // the view port; the home points still being 4 does.
    EXPECT_NE(home.config_text().find("PONTOS1=4"), std::string::npos);
    EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
}

TEST_F(Views, LongRequestsGetTheErrorReplyAndBadOnesAreClosedWithoutOne) {
    auto program = run();
    ASSERT_TRUE(test::wait_for_port(kViewPort, 10s));
    struct BadCase {
        const char* what;
        std::string request;
        std::string reply_starts;  // empty: closed without a reply
    };
    // The first two rows go well past their limits: 20000 bytes against 16384, and 5000 against
    // 1024. The second declares its true length, so its size is the only thing wrong with it.
    const BadCase cases[] = {
        {"a header over the view port's 16 KiB", "GET / HTTP/1.1\r\nX-Fill: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 500 Internal Server Error\r\n"},
        {"a body over its 1 KiB", "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b'),
         "HTTP/1.1 500 Internal Server Error\r\n"},
        {"another method", "DELETE /feed HTTP/1.1\r\n\r\n", ""},
        {"no request line", "\r\n\r\n", ""},
    };
    for (const BadCase& c : cases) {
        const auto reply = test::exchange(kViewPort, c.request);
        // Tells a closed connection from one left hanging, which would also have given no bytes.
        EXPECT_TRUE(reply.closed_by_server) << c.what;
        if (c.reply_starts.empty()) {
            EXPECT_EQ(reply.bytes, "") << c.what;
        } else {
            EXPECT_EQ(reply.bytes.rfind(c.reply_starts, 0), 0u) << c.what << ": " << reply.bytes.substr(0, 200);
            EXPECT_NE(reply.bytes.find("\r\n\r\nRequest too long"), std::string::npos) << c.what;
        }
    }
    EXPECT_EQ(view_get("/")->status, 200) << "the port goes on serving";
    EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
}

TEST_F(Views, TheOptionMovesOrEndsTheViewPortAndATakenOneLeavesTheScoreboardRunning) {
    {
        auto program = run({"--view-port", "8023"});
        EXPECT_TRUE(test::wait_for_port(8023, 10s));
        // Port 8023 has answered by now, so a short wait is enough to show that the usual port
        // stays shut.
        EXPECT_FALSE(test::wait_for_port(kViewPort, 200ms));
        EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
    }
    {
        auto program = run({"--view-port", "0"});
        EXPECT_FALSE(test::wait_for_port(kViewPort, 500ms));
        EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
    }
    {
        // Something else holds the view port: the scoreboard runs and is controlled as ever.
        const int holder = test::listen_on(kViewPort);
        // The port must be held before the program starts, or the program would take it first.
        ASSERT_GE(holder, 0);
        auto program = run();
        // The message may come after the program begins serving, so stderr is polled for up to
        // five seconds before its wording is checked.
        for (int i = 0; i < 200 && program->stderr_text().find("1023") == std::string::npos; ++i)
            std::this_thread::sleep_for(25ms);
        EXPECT_NE(program->stderr_text().find("the views on port 1023 are off"), std::string::npos)
            << program->stderr_text();
        EXPECT_TRUE(test::claimed());
        EXPECT_EQ(test::request_status("PONTOS1=MA"), 200);
        EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
        ::close(holder);
    }
}

}  // namespace
}  // namespace quadrimo
