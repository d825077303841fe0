// A leader and a follower display, two real programs each on a private X server of its own, in one
// network namespace: a press on the leader reaches the follower's window, the follower keeps the
// game and shows its mark while the leader is away, and follows it again when it is back. A
// follower of a scoreboard elsewhere answers port 1022 with the page that says so.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWidth = 1366, kHeight = 768;

// The home team's points, as the scoreboard lays them out at 1366 x 768.
std::vector<std::uint8_t> home_points(const XSession::Picture& p) { return p.crop(0, 180, 583, 360); }

// The centre of the mark in the bottom right-hand corner while the leader is silent.
std::uint32_t mark_pixel(const XSession::Picture& p) {
    const int side = kHeight / 40;
    return p.pixel(kWidth - side * 3 / 2 + side / 2, kHeight - side * 3 / 2 + side / 2);
}
constexpr std::uint32_t kRed = 0xFF0000;

// Polls the screen until its picture passes check.
template <typename Check>
bool screen_shows(const XSession& x, Check check, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (check(x.screenshot())) return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// A second X server for the follower. Making it points DISPLAY at it; the leader's screen stays
// what this process shows on.
class FollowerScreen {
public:
    FollowerScreen() : x_(kWidth, kHeight) { ::setenv("DISPLAY", screen().display().c_str(), 1); }
    const XSession& x() const { return x_; }
    StartOptions follow(const std::string& leader) const {
        return {.arguments = {"--follow", leader}, .environment = {{"DISPLAY", x_.display()}}};
    }

private:
    XSession x_;
};

TEST(Follower, ShowsEveryPressKeepsTheGameWhileTheLeaderIsAwayAndFollowsItBack) {
    const ProgramHome leader_home, follower_home;
    leader_home.write_config("[INFO]\r\nPONTOS1=7\r\nCRONOMETRO=0\r\n");
    auto leader = leader_home.start();
    ASSERT_TRUE(claimed());
    const FollowerScreen second;
    auto follower = follower_home.start(second.follow("127.0.0.1"));
    ASSERT_TRUE(shows_its_window(second.x(), *follower));

    // The leader's own screen is the yardstick: the follower draws the same points the same way.
    const auto leader_shows = [&] { return home_points(screen().screenshot()); };
    ASSERT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) {
        return home_points(p) == leader_shows() && mark_pixel(p) != kRed;
    })) << "the follower shows the leader's 7";
    const auto seven = home_points(second.x().screenshot());

    EXPECT_EQ(request_status("PONTOS1=MA"), 200);
    ASSERT_TRUE(screen_shows(screen(), [&](const XSession::Picture& p) { return home_points(p) != seven; }));
    const auto eight = leader_shows();
    EXPECT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) { return home_points(p) == eight; }))
        << "the press reached the follower's window";

    // The leader goes away: the follower keeps the game and shows its mark.
    EXPECT_TRUE(stops_cleanly(*leader, SIGTERM));
    EXPECT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) {
        return mark_pixel(p) == kRed && home_points(p) == eight;
    })) << "the mark while the leader is silent, with the last game";
    EXPECT_TRUE(follower->running());

    // Back, with the game it kept: the mark goes and the next press shows.
    leader = leader_home.start();
    ASSERT_TRUE(claimed());
    EXPECT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) { return mark_pixel(p) != kRed; }, 15s))
        << "the follower found the leader again";
    // The restarted leader shows its scoreboard again (its start screen until the claim's tick).
    ASSERT_TRUE(screen_shows(screen(), [&](const XSession::Picture& p) { return home_points(p) == eight; }));
    EXPECT_EQ(request_status("PONTOS1=MA"), 200);
    ASSERT_TRUE(screen_shows(screen(), [&](const XSession::Picture& p) { return home_points(p) != eight; }));
    const auto nine = leader_shows();
    EXPECT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) { return home_points(p) == nine; }));

    EXPECT_TRUE(ends_on_keys(second.x(), *follower));
    EXPECT_TRUE(stops_cleanly(*leader, SIGTERM));
    EXPECT_FALSE(fs::exists(follower_home.config())) << "a follower keeps no CONFIG.ini";
}

TEST(Follower, OfAScoreboardElsewhereItAnswersPort1022WithWhatItFollows) {
    const ProgramHome home;
    const FollowerScreen second;
    // An address of no machine here: the leader stays silent and the mark stays up.
    auto follower = home.start(second.follow("192.0.2.7:8023"));
    ASSERT_TRUE(serves(*follower));
    for (const std::string query : {"", "iniciar=1", "PONTOS1=MA"}) {
        std::string body;
        EXPECT_EQ(request_status(query, 5s, &body), 200) << query;
        EXPECT_NE(body.find("PLACAR SEGUIDOR"), std::string::npos) << body;
        EXPECT_NE(body.find("<a href=\"http://192.0.2.7:8023/\""), std::string::npos) << body;
    }
    EXPECT_TRUE(screen_shows(second.x(), [&](const XSession::Picture& p) { return mark_pixel(p) == kRed; }));
    EXPECT_TRUE(stops_cleanly(*follower, SIGTERM));
    EXPECT_FALSE(fs::exists(home.config()));
}

TEST(Follower, AnAddressThatIsNoneIsRefusedBeforeAnythingStarts) {
    const ProgramHome home;
    for (const std::string bad : {"", "host:0", "host:99999", "a b", "http://x/"}) {
        auto p = home.start({.arguments = {"--follow", bad}});
        const auto status = p->wait(10s);
        ASSERT_TRUE(status) << bad;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << bad;
        EXPECT_NE(p->stderr_text().find("--follow takes the address of another scoreboard"), std::string::npos)
            << p->stderr_text();
    }
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) {
    return quadrimo::test::run_program_tests_on_screen(argc, argv, quadrimo::test::kWidth, quadrimo::test::kHeight);
}
