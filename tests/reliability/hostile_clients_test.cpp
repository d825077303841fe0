// 500 connections that send half a request and stall, and 1000 that send random bytes, while the
// controller keeps pressing a button: every press is answered and counted, the program's memory
// stays bounded, and the stalled connections are closed by the idle timeout (30 s).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/config_file.h"
#include "tests/reliability/memory.h"
#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStalled = 500;
constexpr int kRandom = 1000;
constexpr auto kIdle = 30s;

bool closed_by_peer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

struct Wave {
    std::size_t presses = 0, answered = 0, gave_way = 0, closed_by_timeout = 0, still_open = 0;
    test::Memory during, after;
};

// One attack with the controller pressing "pontos1" throughout, then the wait for the idle
// timeout to close what the attack left open.
Wave attack(pid_t program) {
    Wave wave;
    std::atomic<bool> attack_over{false};
    std::vector<int> statuses;
    std::thread controller([&] {
        auto until = Clock::time_point::max();
        while (Clock::now() < until) {
            statuses.push_back(test::request_status("pontos1=MA", 10s));
            if (statuses.back() != 200) std::this_thread::sleep_for(10ms);
            if (attack_over && until == Clock::time_point::max()) until = Clock::now() + 1s;
        }
    });

    const auto attack_start = Clock::now();
    std::vector<int> random_open;
    std::mt19937 random(1022);
    for (int i = 0; i < kRandom; ++i) {
        const int fd = test::connect_socket(test::kProgramPort);
        if (fd < 0) continue;
        std::string junk(1 + random() % 3000, '\0');
        for (char& c : junk) c = static_cast<char>(random());
        test::send_what_fits(fd, junk);
        if (i % 2) random_open.push_back(fd);  // half stay open, half leave at once
        else ::close(fd);
    }
    // The stalled ones come last, so the newest of them keep their places until the idle timeout.
    std::vector<int> stalled;
    for (int i = 0; i < kStalled; ++i) {
        const int fd = test::connect_socket(test::kProgramPort);
        if (fd < 0) continue;
        test::send_what_fits(fd, "GET /?pontos1=MA HTTP/1.1\r\nHost: scoreb");  // never finished
        stalled.push_back(fd);
    }
    std::this_thread::sleep_for(2s);
    wave.during = test::memory_of(program);
    attack_over = true;
    controller.join();
    wave.presses = statuses.size();
    wave.answered = static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), 200));

    const auto deadline = attack_start + kIdle + 15s;
    std::vector<bool> closed(stalled.size(), false);
    wave.still_open = stalled.size();
    while (wave.still_open > 0 && Clock::now() < deadline) {
        for (std::size_t i = 0; i < stalled.size(); ++i)
            if (!closed[i] && closed_by_peer(stalled[i])) {
                closed[i] = true;
                --wave.still_open;
                ++(Clock::now() - attack_start < kIdle - 2s ? wave.gave_way : wave.closed_by_timeout);
            }
        std::this_thread::sleep_for(100ms);
    }
    for (int fd : stalled) ::close(fd);
    for (int fd : random_open) ::close(fd);
    std::this_thread::sleep_for(1s);
    wave.after = test::memory_of(program);
    return wave;
}

TEST(HostileClients, TheControllerIsAnsweredThroughStalledAndRandomConnections) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, static_cast<rlim_t>(kStalled + kRandom + 64)) << "too few file descriptors";

    const test::ProgramHome home;
    home.write_config("[INFO]\r\nCRONOMETRO=parado\r\n");
    auto program = home.start();
    ASSERT_TRUE(test::serves(*program));
    ASSERT_EQ(test::request_status("iniciar=1"), 302);

    // Two waves: what the first leaves behind in memory, the second must not add to.
    std::size_t answered = 0;
    Wave waves[2];
    for (Wave& wave : waves) {
        wave = attack(program->pid());
        answered += wave.answered;
        EXPECT_EQ(wave.answered, wave.presses) << "presses not answered with the menu";
        EXPECT_EQ(wave.still_open, 0u) << "stalled connections still open after the idle timeout";
        EXPECT_GT(wave.closed_by_timeout, 0u) << "the idle timeout itself closed the newest stalled ones";
        std::printf(
            "%zu presses answered during the attack; stalled connections: %zu gave way to newer ones, "
            "%zu closed by the idle timeout; resident memory %ld kB during the attack, %ld kB after it, "
            "peak so far %ld kB\n",
            wave.presses, wave.gave_way, wave.closed_by_timeout, wave.during.now_kb, wave.after.now_kb,
            wave.after.peak_kb);
    }
    // None was lost.
    const ConfigFile file(home.config());
    EXPECT_EQ(file.read("PONTOS1", "0"), std::to_string(answered));
    // Bounded, not measured: a second attack like the first costs no further memory beyond a
    // few connections' buffers.
    EXPECT_LT(waves[1].after.now_kb - waves[0].after.now_kb, 32 * 1024) << "memory grew with the second attack";
    EXPECT_EQ(test::request_status("pontos1=MA"), 200) << "the program still serves";
}

}  // namespace
}  // namespace quadrimo
