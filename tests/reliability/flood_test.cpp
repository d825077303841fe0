// A stranger at a second address floods the real program while the controller, whose every
// request arrives 200 ms after its connection opened (a phone on Wi-Fi that lost a packet, a
// browser that pre-connects), claims control and presses a button: the stranger holds answered
// requests open (sends "GET / HTTP/1.0" and then neither reads nor closes), churns unfinished
// connections faster than the controller's request arrives, or both. Every press is answered and
// counted, and the program's memory stays small during and after each flood, as it does when
// the flood sends requests as large as the limits allow.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control/config_file.h"
#include "control/control_port.h"
#include "net/http_request.h"
#include "tests/reliability/memory.h"
#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kStranger = "127.0.0.2";
constexpr int kPresses = 15;
constexpr long kMemoryCeilingKb = 64 * 1024;

// The stranger's connections, each closed by the stranger once it has been held long enough.
class Stranger {
public:
    enum Kind { Holding = 1, Churning = 2 };

    Stranger(int kinds, std::string bytes_for_churn = {}) : churn_bytes_(std::move(bytes_for_churn)) {
        if (kinds & Holding) threads_.emplace_back([this] { hold_answered(); });
        if (kinds & Churning) threads_.emplace_back([this] { churn_unfinished(); });
    }
    ~Stranger() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    std::size_t opened() const { return opened_; }

private:
    struct Held {
        int fd;
        Clock::time_point since;
    };

    static void close_older_than(std::deque<Held>& held, std::chrono::milliseconds age) {
        while (!held.empty() && Clock::now() - held.front().since > age) {
            ::close(held.front().fd);
            held.pop_front();
        }
    }

    // About 300 a second, each held for 3 s: longer than the drain after the reply.
    void hold_answered() {
        std::deque<Held> held;
        while (!stop_) {
            const int fd = test::connect_socket(test::kProgramPort, kStranger);
            if (fd >= 0) {
                test::send_what_fits(fd, "GET / HTTP/1.0\r\n\r\n");
                held.push_back({fd, Clock::now()});
                ++opened_;
            }
            close_older_than(held, 3000ms);
            std::this_thread::sleep_for(3ms);
        }
        for (const Held& h : held) ::close(h.fd);
    }

    // Bursts of 300 new connections, each burst well within the 200 ms the controller's request
    // takes; each connection sends nothing (or a request it never finishes) and is held for 1 s.
    void churn_unfinished() {
        std::deque<Held> held;
        while (!stop_) {
            for (int i = 0; i < 300 && !stop_; ++i) {
                const int fd = test::connect_socket(test::kProgramPort, kStranger);
                if (fd < 0) continue;
                if (!churn_bytes_.empty()) test::send_what_fits(fd, churn_bytes_);
                held.push_back({fd, Clock::now()});
                ++opened_;
            }
            close_older_than(held, 1000ms);
            std::this_thread::sleep_for(50ms);
        }
        for (const Held& h : held) ::close(h.fd);
    }

    std::string churn_bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> opened_{0};
    std::vector<std::thread> threads_;
};

// One request of the controller, sent 200 ms after its connection opened; the reply's status, or
// -1 when the connection was closed without one.
int delayed_request(const std::string& query) {
    const int fd = test::connect_socket(test::kProgramPort);
    if (fd < 0) return -1;
    std::this_thread::sleep_for(200ms);
    test::send_what_fits(fd, "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:1022\r\n\r\n");
    std::string received;
    test::wait_for_close(fd, 10s, &received);
    ::close(fd);
    const auto reply = test::parse_response(received);
    return reply ? reply->status : -1;
}

struct FloodCase {
    const char* name;
    int kinds;
};

class Flood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(Flood, EveryDelayedPressOfTheControllerIsAnsweredAndCounted) {
    test::raise_descriptor_limit();
    const test::ProgramHome home;
    auto program = home.start();
    ASSERT_TRUE(test::serves(*program));

    int answered = 0, claim = 0;
    test::Memory during;
    std::size_t opened = 0;
    {
        Stranger stranger(GetParam().kinds);
        std::this_thread::sleep_for(1s);  // the flood is in full swing before anyone claims
        // The would-be controller claims under the flood, then presses.
        claim = delayed_request("iniciar=1");
        for (int i = 0; i < kPresses; ++i) answered += delayed_request("pontos1=MA") == 200;
        during = test::memory_of(program->pid());
        opened = stranger.opened();
    }
    std::this_thread::sleep_for(3s);  // every drain and every held connection is over
    const test::Memory after = test::memory_of(program->pid());
    std::printf(
        "%s flood: %zu connections opened by the stranger; claim answered with %d; %d of %d presses "
        "answered; resident memory %ld kB during the flood, %ld kB after it, peak %ld kB\n",
        GetParam().name, opened, claim, answered, kPresses, during.now_kb, after.now_kb, after.peak_kb);
    EXPECT_EQ(claim, 302) << "the would-be controller's claim";
    EXPECT_EQ(answered, kPresses);
    EXPECT_EQ(ConfigFile(home.config()).read("PONTOS1", "0"), std::to_string(kPresses))
        << "every press counted in CONFIG.ini";
    EXPECT_LT(during.now_kb, kMemoryCeilingKb);
    EXPECT_LT(after.now_kb, kMemoryCeilingKb);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Flood,
                         ::testing::Values(FloodCase{"holding", Stranger::Holding},
                                           FloodCase{"churning", Stranger::Churning},
                                           FloodCase{"both", Stranger::Holding | Stranger::Churning}),
                         [](const auto& info) { return std::string(info.param.name); });

// Connections that send as much as the limits let them and then stall, a full house of them at a
// time, again and again: the memory they cost is bounded by the limits and given back.
TEST(FloodOfLargeRequests, KeepsTheProgramsMemorySmallDuringAndAfter) {
    test::raise_descriptor_limit();
    const test::ProgramHome home;
    auto program = home.start();
    ASSERT_TRUE(test::serves(*program));
    ASSERT_EQ(test::request_status("iniciar=1"), 302);

    const RequestLimits limits = control_request_limits();
    const std::string fill(1024 * 1024, 'a');
    const std::vector<std::pair<const char*, std::string>> floods = {
        // a one-megabyte body after a header that announces it
        {"1 MiB bodies", "POST /?pontos1=MA HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + fill},
        // a body as long as the limit allows, never finished
        {"bodies at the limit", "POST /?pontos1=MA HTTP/1.1\r\nContent-Length: " + std::to_string(limits.max_body) +
                                    "\r\n\r\n" + fill.substr(0, limits.max_body - 1)},
        // a header section just within the limit, never finished
        {"headers at the limit", "GET /?pontos1=MA HTTP/1.1\r\nX-Fill: " + fill.substr(0, limits.max_header - 64)},
    };
    for (const auto& [name, bytes] : floods) {
        long during_kb = 0;
        for (int round = 0; round < 3; ++round) {
            std::vector<int> open;
            for (int i = 0; i < 256; ++i) {
                const int fd = test::connect_socket(test::kProgramPort, kStranger);
                if (fd < 0) continue;
                test::send_what_fits(fd, bytes);
                open.push_back(fd);
            }
            std::this_thread::sleep_for(500ms);
            during_kb = std::max(during_kb, test::memory_of(program->pid()).now_kb);
            EXPECT_EQ(test::request_status("pontos1=MA"), 200) << name;
            for (int fd : open) ::close(fd);
        }
        std::this_thread::sleep_for(3s);
        const test::Memory after = test::memory_of(program->pid());
        std::printf("%s, 3 x 256 connections: resident memory %ld kB during, %ld kB after, peak %ld kB\n", name,
                    during_kb, after.now_kb, after.peak_kb);
        EXPECT_LT(during_kb, kMemoryCeilingKb) << name;
        EXPECT_LT(after.now_kb, kMemoryCeilingKb) << name;
    }
    EXPECT_EQ(ConfigFile(home.config()).read("PONTOS1", "0"), "9");
}

// A pasted name of 100,000 characters, typed or escaped, is refused with the error reply and
// changes nothing; the next press shows in the state at once, the chronometer keeps running, the
// program's memory stays small and it still ends on SIGTERM.
TEST(PastedName, IsRefusedAndTheProgramGoesOn) {
    const test::ProgramHome home;
    auto program = home.start();
    ASSERT_TRUE(test::serves(*program));
    ASSERT_EQ(test::request_status("iniciar=1"), 302);
    const ConfigFile file(home.config());

    std::string escaped;
    for (int i = 0; i < 100000 / 3; ++i) escaped += "%C3%A3";
    int presses = 0;
    for (const std::string& name : {std::string(100000, 'a'), escaped, std::string(2048, 'b')}) {
        std::string body;
        EXPECT_EQ(test::request_status("nome-casa=" + name, 10s, &body), 500);
        EXPECT_NE(body.find("at most 2047 characters"), std::string::npos) << body;
        EXPECT_EQ(file.read("NOMECASA", "LOCAL"), "LOCAL") << "nothing changed";

        ASSERT_EQ(test::request_status("pontos1=MA"), 200);
        ++presses;
        const auto deadline = Clock::now() + 500ms;
        while (file.read("PONTOS1", "0") != std::to_string(presses) && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(file.read("PONTOS1", "0"), std::to_string(presses)) << "the press followed within 0.5 s";
    }
    const std::string seconds = file.read("CRONOMETRO", "0");
    const auto deadline = Clock::now() + 5s;
    while (file.read("CRONOMETRO", "0") == seconds && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_NE(file.read("CRONOMETRO", "0"), seconds) << "the chronometer keeps running";
    const test::Memory memory = test::memory_of(program->pid());
    std::printf("after the pasted names: resident memory %ld kB, peak %ld kB\n", memory.now_kb, memory.peak_kb);
    EXPECT_LT(memory.peak_kb, 150 * 1024);
    EXPECT_TRUE(program->stop(SIGTERM, 10s).has_value()) << "SIGTERM still ends the program";
}

}  // namespace
}  // namespace quadrimo
