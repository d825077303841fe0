// The program's folder on a small file system that fills up, and on a folder that turns read-only:
// requests answer "Unable to write to ..." while the screen keeps following the state; when the
// space returns the next write succeeds, and a restart resumes from the file. Runs in a mount
// namespace of its own (the test command starts it under unshare -m), on a private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Picture = test::XSession::Picture;

// The home team's half of the scoreboard at 1920x1080, above the chronometer and left of the
// logo: its name and its points. The sponsor band, which scrolls, is outside it.
std::vector<std::uint8_t> home_team(const test::XSession& x) { return x.screenshot().crop(0, 120, 680, 720); }

// Polls the screen until it shows want (or, with differ, anything but want).
bool screen_becomes(const test::XSession& x, const std::vector<std::uint8_t>& want, bool differ,
                    std::vector<std::uint8_t>* seen = nullptr) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        const auto now = home_team(x);
        if ((now == want) != differ) {
            if (seen) *seen = now;
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Fills the file system holding dir: writes until it is refused. Returns the filler's path.
std::filesystem::path fill(const std::filesystem::path& dir) {
    const std::filesystem::path filler = dir / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(64 * 1024, 'x');
    for (std::size_t size = block.size(); fd >= 0 && size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
    return filler;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Room for the program and a little more; the filler takes the rest.
        const auto size = std::filesystem::file_size(test::program_under_test()) + 256 * 1024;
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        if (::mount("quadrimo-test", home.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here; run inside a mount namespace of its own";
        mounted = true;
        test::install_program(home.path());
        test::write_file(config, "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=5\r\n");
    }
    void TearDown() override {
        if (mounted) ::umount2(home.path().c_str(), MNT_DETACH);
    }

    test::TempDir home;
    bool mounted = false;
    std::filesystem::path config = home / "CONFIG.ini";
};

// The folder fails in one of two ways: its file system is full, or it turns read-only.
enum class Fault { Full, ReadOnly };

class FolderFault : public FullDisk, public ::testing::WithParamInterface<Fault> {
protected:
    std::filesystem::path filler;
    void begin_fault() {
        if (GetParam() == Fault::Full) filler = fill(home.path());
        else ASSERT_EQ(::mount(nullptr, home.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    void end_fault() {
        if (GetParam() == Fault::Full) std::filesystem::remove(filler);
        else ASSERT_EQ(::mount(nullptr, home.path().c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    }
};

TEST_P(FolderFault, WritesFailAloudTheScreenFollowsAndTheNextWriteAfterwardsSucceeds) {
    test::XSession x(1920, 1080);
    std::string denial = "Unable to write to " + config.string();
    {
        const auto program = test::start_program(home.path());
        ASSERT_TRUE(test::serves(*program));
        ASSERT_EQ(test::request_status("iniciar=1"), 302);
        std::this_thread::sleep_for(1500ms);  // the switch to the scoreboard
        const auto five = home_team(x);

        begin_fault();
        std::string body;
        EXPECT_EQ(test::request_status("pontos1=MA", 5s, &body), 500);
        EXPECT_EQ(body, denial);
        std::vector<std::uint8_t> six;
        EXPECT_TRUE(screen_becomes(x, five, true, &six)) << "the screen shows the step the file could not take";
        EXPECT_EQ(test::request_status("pontos1=ME", 5s, &body), 500);
        EXPECT_EQ(body, denial);
        EXPECT_TRUE(screen_becomes(x, five, false)) << "back to 5, drawn as before";
        EXPECT_EQ(test::request_status("pontos1=MA", 5s, &body), 500);
        EXPECT_TRUE(screen_becomes(x, six, false)) << "6 again, drawn as before";
        EXPECT_EQ(test::read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=5\r\n");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            if (entry.path().filename() != "filler") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.ini", "quadrimo"}))
            << "no temporary file stays behind after a failed write";

        end_fault();  // space returns, or the folder is writable again
        EXPECT_EQ(test::request_status("pontos1=MA"), 200);
        EXPECT_EQ(test::read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=7\r\n");
        EXPECT_TRUE(screen_becomes(x, six, true));
        EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
    }
    // A restart resumes from what the file last held.
    const auto again = test::start_program(home.path());
    ASSERT_TRUE(test::serves(*again));
    ASSERT_EQ(test::request_status("iniciar=1"), 302);
    EXPECT_EQ(test::request_status("pontos1=MA"), 200);
    EXPECT_EQ(test::read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=8\r\n");
    again->stop(SIGTERM, 10s);
}

INSTANTIATE_TEST_SUITE_P(Faults, FolderFault, ::testing::Values(Fault::Full, Fault::ReadOnly),
                         [](const auto& info) { return info.param == Fault::Full ? "FullDisk" : "ReadOnlyFolder"; });

TEST_F(FullDisk, ARunningChronometerOnAFullDiskKeepsCountingAndIsSavedWhenSpaceReturns) {
    test::write_file(config, "[INFO]\r\nCRONOMETRO=100\r\n");
    const std::filesystem::path filler = fill(home.path());
    const auto program = test::start_program(home.path(), {.environment = {{"SDL_VIDEODRIVER", "offscreen"}}});
    ASSERT_TRUE(test::serves(*program));
    std::this_thread::sleep_for(2500ms);  // ticks whose writes fail
    EXPECT_EQ(test::read_file(config), "[INFO]\r\nCRONOMETRO=100\r\n");
    std::filesystem::remove(filler);
    std::this_thread::sleep_for(2500ms);
    const std::string text = test::read_file(config);
    ASSERT_EQ(text.rfind("[INFO]\r\nCRONOMETRO=", 0), 0u) << text;
    // The seconds counted while nothing could be saved are saved with the next ones.
    EXPECT_GE(std::stoi(text.substr(19)), 104) << text;
    EXPECT_EQ(test::request_status("iniciar=1"), 302);
    EXPECT_EQ(test::request_status("placar-zerar"), 200);
    // The chronometer still runs: a second that passes while a write is under way goes to the disk
    // in the same batch as the reset, whose reply waits for that batch.
    const std::string reset = test::read_file(config);
    ASSERT_EQ(reset.rfind("[INFO]\r\nCRONOMETRO=", 0), 0u) << reset;
    EXPECT_LE(std::stoi(reset.substr(19)), 1) << reset;
    program->stop(SIGTERM, 10s);
}

}  // namespace
}  // namespace quadrimo
