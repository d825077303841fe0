// The follower's client against a leader on loopback whose every step the test takes: the feed's
// events followed however they are cut, silence marked and the last game kept, and the leader
// followed across restarts, refusals and replies the client cannot use; and the client stopped at
// once, connected or waiting.
#include "view/feed_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/view/fake_leader.h"
#include "tests/view/follower.h"
#include "view/feed_event.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using test::FakeLeader;
using test::Follower;
using test::LeaderConnection;
using test::showing;

// Silence never comes within a test, and a lost connection is made again at once.
constexpr FeedClient::Timing kSteady{1h, 5ms, 20ms};
// Silence comes soon, for the tests of it.
constexpr FeedClient::Timing kQuiet{100ms, 5ms, 20ms};
// Once dropped, the next connection is an hour away.
constexpr FeedClient::Timing kPatient{1h, 1h, 1h};

const std::string kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache\r\n\r\n";
const std::string kChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

ShownGame game(int n) {
    ShownGame g;
    g.teams[home_team] = {"S\xe3o Jos\xe9", std::to_string(n), "1", "2"};
    g.teams[visiting_team] = {"\"Visitante\" \x80", std::to_string(-n), "0", "1"};
    g.chronometer = "12:0" + std::to_string(n % 10);
    g.sponsor = "Sponsor " + std::to_string(n);
    return g;
}

// The body in chunks of at most size bytes, each with an extension, so that chunks cut events.
std::string in_chunks(const std::string& body, std::size_t size) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        char line[32];
        std::snprintf(line, sizeof line, "%zx;n=1\r\n", piece.size());
        out += line + piece + "\r\n";
    }
    return out;
}

FollowAddress loopback(const FakeLeader& leader) { return {"127.0.0.1", leader.port()}; }

struct Delivery {
    const char* what;
    bool chunked;
    std::size_t piece;  // bytes per send
};

void PrintTo(const Delivery& d, std::ostream* out) { *out << d.what; }

class FeedClientDelivery : public testing::TestWithParam<Delivery> {};

// Each part is sent once the follower has shown the one before, so that every game it shows is
// one the test can wait for.
TEST_P(FeedClientDelivery, FollowsTheEventsOfItsLeader) {
    const Delivery& d = GetParam();
    FakeLeader leader;
    Follower follower(loopback(leader), kSteady);
    const std::unique_ptr<LeaderConnection> connection = leader.accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->request(), "GET /feed HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(leader.port()) +
                                         "\r\nAccept: text/event-stream\r\n\r\n");
    EXPECT_EQ(follower.latest(), FollowedFeed{});

    std::string split_data = feed_event(game(3));
    split_data.replace(split_data.find(",\"chronometer\""), 1, ",\ndata: ");
    const std::vector<std::pair<std::string, ShownGame>> parts = {
        {": welcome\n\n" + feed_event(game(1)), game(1)},
        // Other fields pass, and CR LF ends lines as LF does.
        {"event: score\r\nid: 7\r\nretry: 100\r\n" + std::string(feed_event(game(2))).insert(0, ":\r\n"), game(2)},
        // An event that is no game is passed over, and the connection goes on.
        {"data: {\"teams\":[{}]}\n\ndata: not json\n\n" + split_data, game(3)},
    };
    std::string framed_head = d.chunked ? kChunkedHead : kStreamHead;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string body = d.chunked ? in_chunks(parts[i].first, 7) : parts[i].first;
        ASSERT_TRUE(connection->send((i == 0 ? framed_head : "") + body, d.piece));
        EXPECT_TRUE(follower.wait_for(showing(parts[i].second, false)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, FeedClientDelivery,
                         testing::Values(Delivery{"Whole", false, SIZE_MAX}, Delivery{"ByteByByte", false, 1},
                                         Delivery{"ChunkedWhole", true, SIZE_MAX},
                                         Delivery{"ChunkedByteByByte", true, 1}),
                         [](const testing::TestParamInfo<Delivery>& info) { return std::string(info.param.what); });

TEST(FeedClient, ResolvesTheLeadersName) {
    FakeLeader leader;
    Follower follower({"localhost", leader.port()}, kSteady);
    const std::unique_ptr<LeaderConnection> connection = leader.accept();
    ASSERT_TRUE(connection);
    EXPECT_NE(connection->request().find("\r\nHost: localhost:" + std::to_string(leader.port()) + "\r\n"),
              std::string::npos);
    ASSERT_TRUE(connection->send(kStreamHead + feed_event(game(1))));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
}

// The leader goes quiet with its connection open: the follower marks it silent and keeps its
// game, then counts the connection dead and makes another, where a comment alone brings it back.
TEST(FeedClient, KeepsTheLastGameWhileItsLeaderIsSilent) {
    FakeLeader leader;
    Follower follower(loopback(leader), kQuiet);
    const std::unique_ptr<LeaderConnection> first = leader.accept();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->send(kStreamHead + feed_event(game(1))));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
    EXPECT_TRUE(follower.wait_for(showing(game(1), true)));
    EXPECT_TRUE(first->wait_closed());

    const std::unique_ptr<LeaderConnection> second = leader.accept();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->send(kStreamHead + ": still here\n"));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
}

// A leader that takes the connection and never answers holds no follower for long.
TEST(FeedClient, LeavesALeaderThatNeverAnswersAndTriesAgain) {
    FakeLeader leader;
    Follower follower(loopback(leader), kQuiet);
    const std::unique_ptr<LeaderConnection> mute = leader.accept();
    ASSERT_TRUE(mute);
    EXPECT_TRUE(mute->wait_closed());
    const std::unique_ptr<LeaderConnection> second = leader.accept();
    ASSERT_TRUE(second);
    EXPECT_EQ(follower.latest(), FollowedFeed{});
    ASSERT_TRUE(second->send(kStreamHead + feed_event(game(1))));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
}

TEST(FeedClient, FollowsItsLeaderAcrossARestart) {
    auto leader = std::make_unique<FakeLeader>();
    const std::uint16_t port = leader->port();
    Follower follower(loopback(*leader), kSteady);
    std::unique_ptr<LeaderConnection> connection = leader->accept();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(kStreamHead + feed_event(game(1))));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));

    // Gone: its connection closed and its port refusing.
    connection.reset();
    leader.reset();
    leader = std::make_unique<FakeLeader>(port);
    connection = leader->accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(follower.latest().game, game(1));
    ASSERT_TRUE(connection->send(kStreamHead + feed_event(game(2))));
    EXPECT_TRUE(follower.wait_for(showing(game(2), false)));
}

TEST(FeedClient, ReachesALeaderThatStartsLater) {
    std::uint16_t port;
    {
        const FakeLeader gone;
        port = gone.port();
    }
    Follower follower({"127.0.0.1", port}, kSteady);
    EXPECT_EQ(follower.latest(), FollowedFeed{});
    FakeLeader leader(port);
    const std::unique_ptr<LeaderConnection> connection = leader.accept();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(kStreamHead + feed_event(game(1))));
    EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
}

struct Unusable {
    const char* what;
    std::string reply;
    bool game_first;  // the reply brings game(1) before what ends it
};

// The follower closes a connection whose reply it cannot follow, and tries again. What a refused
// reply held never reaches the screen; what a broken stream brought before its fault does.
TEST(FeedClient, DropsAReplyItCannotFollowAndTriesAgain) {
    const std::string event = feed_event(game(1));
    const std::vector<Unusable> cases = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/event-stream\r\n\r\n" + event, false},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/event-stream\r\n\r\n" + event,
         false},
        {"a page, not a stream", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + event, false},
        {"no content type", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + event, false},
        {"compressed", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: gzip\r\n\r\n" + event,
         false},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n" + event, false},
        {"a head over 16 KiB",
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nX-Pad: " + std::string(16 * 1024, 'p') + "\r\n\r\n" +
             event,
         false},
        {"a head that never ends", "HTTP/1.1 200 OK\r\n" + std::string(20 * 1024, 'h'), false},
        {"a line over 64 KiB", kStreamHead + event + ":" + std::string(64 * 1024 + 1, 'c') + "\n", true},
        {"an event over 64 KiB",
         kStreamHead + event + "data: " + std::string(40 * 1024, 'd') + "\ndata: " + std::string(40 * 1024, 'd') +
             "\n\n",
         true},
        {"chunks that end", kChunkedHead + in_chunks(event, 5) + "0\r\n\r\n", true},
        {"chunks that break", kChunkedHead + in_chunks(event, 5) + "zz\r\n", true},
    };
    for (const Unusable& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLeader leader;
        Follower follower(loopback(leader), kSteady);
        const std::unique_ptr<LeaderConnection> first = leader.accept();
        ASSERT_TRUE(first);
        first->send(c.reply);
        EXPECT_TRUE(first->wait_closed());

        const std::unique_ptr<LeaderConnection> second = leader.accept();
        ASSERT_TRUE(second);
        if (c.game_first) EXPECT_EQ(follower.latest(), (FollowedFeed{game(1), false}));
        else EXPECT_EQ(follower.latest(), FollowedFeed{});
        ASSERT_TRUE(second->send(kStreamHead + feed_event(game(2))));
        EXPECT_TRUE(follower.wait_for(showing(game(2), false)));
    }
}

// Destroying the client ends it at once, wherever it is: a pause of an hour or an open connection
// would hold the test until its time runs out.
TEST(FeedClient, StopsAtOnce) {
    {
        SCOPED_TRACE("connected");
        FakeLeader leader;
        Follower follower(loopback(leader), kPatient);
        const std::unique_ptr<LeaderConnection> connection = leader.accept();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->send(kStreamHead + feed_event(game(1))));
        EXPECT_TRUE(follower.wait_for(showing(game(1), false)));
        follower.stop();
        EXPECT_TRUE(connection->wait_closed());
    }
    {
        SCOPED_TRACE("connected, no reply yet");
        FakeLeader leader;
        Follower follower(loopback(leader), kPatient);
        const std::unique_ptr<LeaderConnection> connection = leader.accept();
        ASSERT_TRUE(connection);
        follower.stop();
        EXPECT_TRUE(connection->wait_closed());
    }
    {
        SCOPED_TRACE("waiting to try again");
        FakeLeader leader;
        Follower follower(loopback(leader), kPatient);
        const std::unique_ptr<LeaderConnection> connection = leader.accept();
        ASSERT_TRUE(connection);
        connection->send("HTTP/1.1 503 Service Unavailable\r\n\r\n");
        EXPECT_TRUE(connection->wait_closed());
        follower.stop();
    }
}

}  // namespace
}  // namespace quadrimo
