// The real program started the way a kiosk without a desktop starts it: no X or Wayland display
// in its environment. CTest runs this binary in a network namespace of its own (port 1022), with
// the path of the program as its argument.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A console without a desktop, where nothing names a video driver.
const EnvironmentChanges kNoDisplayNoDriver = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};

// SDL's offscreen driver stands for the screen that KMS/DRM would drive: the whole start-up runs,
// only the pixels go nowhere.
TEST(ConsoleStart, WithTheDriverGivenItStartsServesAndEndsOnSigterm) {
    const ProgramHome at;
    at.write_config("[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=7\r\n");
    const auto p =
        at.start({.environment = {
                      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "offscreen"}}});
    ASSERT_TRUE(serves(*p, 30s));

    const auto claimed = get(kProgramPort, "iniciar=1");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->status, 302);
    for (const char* step : {"pontos1=MA", "faltas2=MA"}) {
        const auto r = get(kProgramPort, step);
        ASSERT_TRUE(r) << step;
        EXPECT_EQ(r->status, 200) << step;
    }
    EXPECT_EQ(at.config_text(), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=8\r\nFALTAS2=1\r\n");
    EXPECT_TRUE(stops_cleanly(*p, SIGTERM, 20s));
}

// A display named but out of reach (an X server that refuses, or is not there yet): SDL falls back
// on a driver that shows nothing. The program says so and ends with a failure, rather than
// answering its port with a black television.
TEST(ConsoleStart, ADisplayOutOfReachIsAFailureNotAnInvisibleScoreboard) {
    const ProgramHome at;
    const auto p = at.start({.environment = {
                                 {"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}}});
    const auto status = p->wait(30s);
    ASSERT_TRUE(status) << "the program kept running with no screen to show";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(p->stderr_text().find("cannot start the display: no screen could be reached"), std::string::npos)
        << p->stderr_text();
}

// Nothing chosen and no display: the program shows its frames on a KMS screen itself. Where there
// is none it says so and ends with a failure, for the service manager to start it again, instead
// of falling through to a driver that shows nothing.
TEST(ConsoleStart, WithoutADisplayItLooksForAKmsScreenAndFailsWhereThereIsNone) {
    if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine has a DRM device: the program would take over its screen";
    const ProgramHome at;
    const auto p = at.start({.environment = kNoDisplayNoDriver});

    const auto status = p->wait(30s);
    ASSERT_TRUE(status) << "the program kept running without a screen";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(p->stderr_text().find("cannot start the display: no KMS device"), std::string::npos)
        << p->stderr_text();
    EXPECT_FALSE(wait_for_port(kProgramPort, 100ms)) << "no control server without a screen";
    EXPECT_FALSE(fs::exists(at.config())) << "nothing written";
}

// A service manager that stops the scoreboard while it still waits for a KMS screen (as at a boot
// cut short) gets a clean end: status 0 and no claim that the display failed.
TEST(ConsoleStart, AStopWhileItWaitsForAKmsScreenIsACleanEnd) {
    if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine has a DRM device: the program would take over its screen";
    const ProgramHome at;
    const auto p = at.start({.environment = kNoDisplayNoDriver});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (p->stderr_text().find("waiting up to 10 s") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(p->stderr_text().find("no KMS device yet; waiting up to 10 s"), std::string::npos) << p->stderr_text();

    EXPECT_TRUE(stops_cleanly(*p, SIGTERM, 20s));
    EXPECT_EQ(p->stderr_text().find("cannot start the display"), std::string::npos) << p->stderr_text();
}

}  // namespace
}  // namespace quadrimo::test
