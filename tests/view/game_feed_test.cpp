// The game's feed over a real scoreboard in a temporary folder, and the view port's handler: the
// events follow the states in their order however many threads change them, the chronometer shows
// as the screen shows it, and each path gets its page, its face, the feed or "not found".
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "control/config_file.h"
#include "control/fields.h"
#include "control/scoreboard.h"
#include "tests/support/temp_dir.h"
#include "view/feed_event.h"
#include "view/game_feed.h"
#include "view/view_handler.h"

namespace quadrimo {
namespace {

// A scoreboard whose every step reaches the feed, as the program wires them.
struct FeedOverBoard {
    test::TempDir dir;
    ConfigFile file{dir / "CONFIG.ini"};
    std::vector<std::string> events;
    GameFeed feed{"SPONSOR", [this](std::string event) { events.push_back(std::move(event)); }};
    Scoreboard board{file, [this] { feed.changed(board); }};
};

TEST(GameFeed, EventsFollowTheStatesInTheirOrderWhateverThreadChangesThem) {
    FeedOverBoard f;
    f.board.load();
    constexpr int kThreads = 4, kSteps = 250;
    const Field& points = team_field(home_team, &Team::points);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSteps; ++i)
                f.board.change([&](Scoreboard::Step& step) {
                    step.store(points, std::to_string(std::stoi(value_of(step.state, points)) + 1));
                });
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(f.events.size(), static_cast<std::size_t>(kThreads * kSteps));
    int last = 0;
    for (const std::string& event : f.events) {
        const auto game = parse_feed_data(std::string_view(event).substr(6));
        ASSERT_TRUE(game) << event;
        const int shown = std::stoi(game->teams[home_team].points);
        EXPECT_GE(shown, last) << "an event showed an older state after a newer one";
        last = shown;
    }
    EXPECT_EQ(last, kThreads * kSteps);
    f.board.wait_written();
}

TEST(GameFeed, TheChronometerShowsAsOnTheScreenAndOneThatDoesNotParseKeepsTheLastShown) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // In order: each row starts from what the one before left shown.
    const Case cases[] = {
        {"0", "00:00"}, {"59", "00:59"}, {"61", "01:01"}, {"parado", "01:01"}, {"", "01:01"},
        {"3600", "60:00"}, {"-61", "-01:-01"}, {"0x10", "00:16"},
    };
    std::string last = "00:00";
    for (const Case& c : cases) {
        ScoreboardState state;
        state.chronometer = c.stored;
        const ShownGame game = GameFeed::shown(state, "S", last);
        EXPECT_EQ(game.chronometer, c.shown) << c.stored;
        EXPECT_EQ(game.sponsor, "S");
        last = game.chronometer;
    }
}

TEST(ViewHandler, EachPathGetsItsReply) {
    ViewHandler handler;
    struct PathCase {
        const char* path;
        Reply::Kind kind;
        const char* content_type;
    };
    const PathCase cases[] = {
        {"/", Reply::Kind::Page, "text/html; charset=utf-8"},
        {"/index.html", Reply::Kind::Page, "text/html; charset=utf-8"},
        {"/overlay", Reply::Kind::Page, "text/html; charset=utf-8"},
        {"/feed", Reply::Kind::Stream, "text/event-stream; charset=utf-8"},
        {"/fonts/digits.ttf", Reply::Kind::NotFound, "text/plain; charset=utf-8"},
        {"/FEED", Reply::Kind::NotFound, "text/plain; charset=utf-8"},
        {"/overlay/x", Reply::Kind::NotFound, "text/plain; charset=utf-8"},
        {"", Reply::Kind::NotFound, "text/plain; charset=utf-8"},
        {"//", Reply::Kind::NotFound, "text/plain; charset=utf-8"},
    };
    for (const PathCase& c : cases) {
        Request request;
        request.path = c.path;
        const Reply reply = handler.answer(request);
        EXPECT_EQ(reply.kind, c.kind) << c.path;
        EXPECT_EQ(reply.content_type, c.content_type) << c.path;
    }
    Request feed;
    feed.path = "/feed";
    EXPECT_EQ(handler.answer(feed).body, "retry: 1000\n\n");

    // The faces, once the screen has found them; one it did not find stays not found.
    handler.set_faces({"DIGITS", "COUNTER", ""});
    const std::pair<const char*, const char*> faces[] = {
        {"/fonts/digits.ttf", "DIGITS"}, {"/fonts/counter.ttf", "COUNTER"}};
    for (const auto& [path, bytes] : faces) {
        Request request;
        request.path = path;
        const Reply reply = handler.answer(request);
        EXPECT_EQ(reply.kind, Reply::Kind::Page) << path;
        EXPECT_EQ(reply.content_type, "font/ttf");
        EXPECT_EQ(reply.body, bytes);
    }
    Request letters;
    letters.path = "/fonts/letters.ttf";
    EXPECT_EQ(handler.answer(letters).kind, Reply::Kind::NotFound);
}

}  // namespace
}  // namespace quadrimo
