// The real program on port 1022 in a network namespace of its own, shown on a private X server at
// 1920 x 1080 and read back from the X server: a step shows before the next tick, and a team name
// is whole, cedilla and all.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

// Last, and without the macros that clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool
#undef None

namespace quadrimo::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080;

// Rows of the screen as the X server holds them now; a few hundred thousand pixels at most, so
// that reading them is quick next to the 500 ms tick.
std::vector<unsigned long> pixels(int x, int y, int w, int h) {
    // Straight from the X server: one connection for the whole run, closed when the process ends.
    static Display* const display = XOpenDisplay(screen().display().c_str());
    std::vector<unsigned long> out;
    if (!display) {
        ADD_FAILURE() << "cannot open the X display " << screen().display();
        return out;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

// The program copied into a folder of its own with a prepared CONFIG.ini, started, its window on
// the screen and control claimed, the scoreboard's lime band drawn.
struct ClaimedProgram {
    ProgramHome home;
    std::unique_ptr<ChildProcess> process;

    explicit ClaimedProgram(const std::string& config) {
        home.write_config("[INFO]\r\n" + config);
        process = home.start();
        EXPECT_TRUE(shows_its_window(screen(), *process));
        EXPECT_TRUE(claimed());
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline && pixels(0, 0, 1, 1) != std::vector<unsigned long>{0x00FF00})
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(pixels(0, 0, 1, 1), std::vector<unsigned long>{0x00FF00}) << "the scoreboard did not appear";
    }
    ~ClaimedProgram() { process->stop(SIGTERM, 10s); }
};

// The home team's points alternate between one digit and two, so every step changes the middle of
// the points label. The sponsor band scrolls on every tick and nowhere else, so a frame that
// already shows the new points beside the band as it was before the request was drawn before any
// tick came: by the wake-up. A tick alone draws the band first and the points with it, so it can
// never produce that frame. The tick's phase at each attempt is chance; a few attempts settle it.
TEST(StepToScreen, AStepIsDrawnBeforeTheNextTick) {
    ClaimedProgram program("PONTOS1=9\r\n");
    const auto points = [] { return pixels(0, 300, 680, 200); };
    const auto band = [] { return pixels(0, 20, W, 50); };

    int drawn_before_a_tick = 0, attempts = 0;
    const auto deadline = Clock::now() + 60s;
    for (bool up = true; attempts < 20 && drawn_before_a_tick < 3 && Clock::now() < deadline; up = !up, ++attempts) {
        const auto points_before = points();
        const auto band_before = band();
        const auto step = get(kProgramPort, up ? "pontos1=MA" : "pontos1=ME");
        ASSERT_TRUE(step && step->status == 200);
        // The tick would show it within 500 ms; the screen must show it in any case.
        const auto shown_by = Clock::now() + 5s;
        bool shown = false;
        while (!shown && Clock::now() < shown_by) {
            shown = points() != points_before;
            if (shown && band() == band_before) ++drawn_before_a_tick;
        }
        ASSERT_TRUE(shown) << "the step never reached the screen";
    }
    EXPECT_GE(drawn_before_a_tick, 3) << "of " << attempts << " steps, only " << drawn_before_a_tick
                                      << " were drawn before the next tick";
}

// "ACA" and "AÇA" differ only below the letters' foot, where the points label used to paint its
// black background over the name at this size: told apart there, the name is drawn whole.
TEST(TeamName, ACedillaIsVisibleAt1920x1080) {
    ClaimedProgram program("NOMECASA=ACA\r\n");
    // The home team's panel starts at 120; its name line and the rows where the points began.
    const int top = 120, rows = 200;
    const auto name_area = [&] { return pixels(0, top, 680, rows); };
    const auto plain = name_area();

    const auto step = get(kProgramPort, "nome-casa=A%C7A");
    ASSERT_TRUE(step && step->status == 200);
    std::vector<unsigned long> cedilla = plain;
    const auto deadline = Clock::now() + 5s;
    while (cedilla == plain && Clock::now() < deadline) cedilla = name_area();
    ASSERT_TRUE(cedilla != plain) << "\"ACA\" and \"A\xC3\x87"
                                     "A\" look the same on the screen";

    int first_differing_row = rows;
    for (int i = 0; i < static_cast<int>(plain.size()); ++i)
        if (plain[i] != cedilla[i]) {
            first_differing_row = i / 680;
            break;
        }
    int differing_below_76 = 0;
    for (int i = 76 * 680; i < static_cast<int>(plain.size()); ++i) differing_below_76 += plain[i] != cedilla[i];
    EXPECT_GT(differing_below_76, 50) << "the cedilla hangs below where the points began";
    EXPECT_GE(first_differing_row, 40) << "the letters above it are alike";
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) {
    return quadrimo::test::run_program_tests_on_screen(argc, argv, quadrimo::test::W, quadrimo::test::H);
}
