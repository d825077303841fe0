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
#include "tests/reliability/program_home.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStalled = 500;
constexpr int kRandom = 1000;
constexpr auto kIdle = 30s;

void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;  // closed by the server, or its buffer is full: either is fine here
        done += static_cast<std::size_t>(n);
    }
}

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

TEST(HostileClients, TheControllerIsAnsweredThroughStalledAndRandomConnections) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, static_cast<rlim_t>(kStalled + kRandom + 64)) << "too few file descriptors";

    test::TempDir home;
    test::install_program(home.path());
    test::write_file(home / "CONFIG.ini", "[INFO]\r\nCRONOMETRO=parado\r\n");
    auto program = test::start_program(home.path());
    ASSERT_TRUE(program);
    ASSERT_EQ(test::request_status("iniciar=1"), 302);
    const test::Memory before = test::memory_of(program->pid());

    std::atomic<bool> attack_over{false};
    std::vector<int> statuses;
    std::thread controller([&] {
        // Keeps pressing during the whole attack and a moment after it.
        auto until = Clock::time_point::max();
        while (Clock::now() < until) {
            statuses.push_back(test::request_status("pontos1=MA", 10s));
            if (statuses.back() != 200) std::this_thread::sleep_for(10ms);
            if (attack_over && until == Clock::time_point::max()) until = Clock::now() + 1s;
        }
    });

    const auto attack_start = Clock::now();
    std::vector<int> stalled;
    for (int i = 0; i < kStalled; ++i) {
        const int fd = test::connect_socket(test::kProgramPort);
        ASSERT_GE(fd, 0);
        send_all(fd, "GET /?pontos1=MA HTTP/1.1\r\nHost: scoreb");  // never finished
        stalled.push_back(fd);
    }
    std::vector<int> random_open;
    std::mt19937 random(1022);
    for (int i = 0; i < kRandom; ++i) {
        const int fd = test::connect_socket(test::kProgramPort);
        ASSERT_GE(fd, 0);
        std::string junk(1 + random() % 3000, '\0');
        for (char& c : junk) c = static_cast<char>(random());
        send_all(fd, junk);
        if (i % 2) random_open.push_back(fd);  // half stay open, half leave at once
        else ::close(fd);
    }
    std::this_thread::sleep_for(2s);
    const test::Memory during = test::memory_of(program->pid());
    attack_over = true;
    controller.join();

    // Every press was answered, and none was lost.
    const long answered = std::count(statuses.begin(), statuses.end(), 200);
    EXPECT_EQ(answered, static_cast<long>(statuses.size())) << "presses not answered with the menu";
    const ConfigFile file(home / "CONFIG.ini");
    EXPECT_EQ(file.ReadConfig("PONTOS1", "0"), std::to_string(answered));

    // The stalled connections are closed, the last ones by the idle timeout.
    const auto deadline = attack_start + kIdle + 15s;
    std::size_t open = stalled.size();
    std::vector<bool> closed(stalled.size(), false);
    std::size_t closed_early = 0;
    while (open > 0 && Clock::now() < deadline) {
        for (std::size_t i = 0; i < stalled.size(); ++i)
            if (!closed[i] && closed_by_peer(stalled[i])) {
                closed[i] = true;
                --open;
                if (Clock::now() - attack_start < kIdle - 2s) ++closed_early;
            }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(open, 0u) << "stalled connections still open after the idle timeout";
    const test::Memory after = test::memory_of(program->pid());
    for (int fd : stalled) ::close(fd);
    for (int fd : random_open) ::close(fd);

    std::printf("%zu presses answered during the attack; %zu stalled connections closed before the idle timeout "
                "(room for newer ones), the rest by it; resident memory %ld kB before, %ld kB during, "
                "%ld kB after, peak %ld kB\n",
                statuses.size(), closed_early, before.now_kb, during.now_kb, after.now_kb, after.peak_kb);
    // Bounded, not measured: the connections' buffers are capped, so the attack cannot grow the
    // program by more than a few of them.
    EXPECT_LT(after.peak_kb - before.now_kb, 64 * 1024) << "memory grew with the attack";
    EXPECT_EQ(test::request_status("pontos1=MA"), 200) << "the program still serves";
}

}  // namespace
}  // namespace quadrimo
