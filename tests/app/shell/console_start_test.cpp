// The real program started the way a kiosk without a desktop starts it: no X or Wayland display
// in its environment. CTest runs this binary in a network namespace of its own (port 1022), with
// the path of the program as its argument.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path g_program;
constexpr std::uint16_t kPort = 1022;

// Sets (or, for nothing, removes) environment variables of this process, which the program
// inherits, and puts them back at the end of the test.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = ::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) apply(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// The program copied into a folder of its own, so that its CONFIG.ini lies there.
struct Installation {
    TempDir dir;
    fs::path exe = dir / "quadrimo";
    Installation() { fs::copy_file(g_program, exe); }
    fs::path config() const { return dir / "CONFIG.ini"; }
};

// SDL's offscreen driver stands for the screen that KMS/DRM would drive: the whole start-up runs,
// only the pixels go nowhere.
TEST(ConsoleStart, WithTheDriverGivenItStartsServesAndEndsOnSigterm) {
    ScopedEnvironment env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", "offscreen"}});
    Installation at;
    write_file(at.config(), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=7\r\n");
    ChildProcess p({at.exe.string()}, at.dir.path());
    ASSERT_TRUE(wait_for_port(kPort, 30s)) << p.stderr_text();

    const auto claimed = get(kPort, "iniciar=1");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->status, 302);
    for (const char* step : {"pontos1=MA", "faltas2=MA"}) {
        const auto r = get(kPort, step);
        ASSERT_TRUE(r) << step;
        EXPECT_EQ(r->status, 200) << step;
    }
    EXPECT_EQ(read_file(at.config()), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=8\r\nFALTAS2=1\r\n");

    const auto status = p.stop(SIGTERM, 20s);
    ASSERT_TRUE(status) << "SIGTERM did not end the program";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << p.stderr_text();
}

// Nothing chosen and no display: the program asks for kmsdrm alone. Where no screen can be
// driven it says so and ends with a failure, for the service manager to start it again, instead
// of falling through to a driver that shows nothing.
TEST(ConsoleStart, WithoutADisplayItAsksForKmsdrmAndFailsWhereThereIsNoScreen) {
    if (fs::exists("/dev/dri"))
        GTEST_SKIP() << "this machine has a DRM device: the program would take over its screen";
    ScopedEnvironment env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt}});
    Installation at;
    ChildProcess p({at.exe.string()}, at.dir.path());

    const auto status = p.wait(30s);
    ASSERT_TRUE(status) << "the program kept running without a screen";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(p.stderr_text().find("kmsdrm"), std::string::npos) << p.stderr_text();
    EXPECT_FALSE(wait_for_port(kPort, 100ms)) << "no control server without a screen";
    EXPECT_FALSE(fs::exists(at.config())) << "nothing written";
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) quadrimo::test::g_program = std::filesystem::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
