// A thousand viewers on the real program's view port, half of them reading the feed and half never
// reading it, while the controller presses on 1022: every press is answered at once and shown on
// every feed that reads, and the program's memory stays small.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "tests/reliability/memory.h"
#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kViewPort = 1023;
constexpr const char* kViewers = "127.0.0.2";
constexpr int kReaders = 500, kStalled = 500, kPresses = 100;
constexpr long kMemoryCeilingKb = 64 * 1024;

// A viewer that opens the feed; a stalled one asks for a small window and never reads.
int open_viewer(bool stalled) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (stalled) {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000002);
    remote.sin_addr.s_addr = htonl(0x7F000001);
    remote.sin_port = htons(kViewPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    test::send_what_fits(fd, "GET /feed HTTP/1.1\r\nHost: placar\r\n\r\n");
    return fd;
}

// Reads every reader's feed until each has shown what, or the timeout passes; how many did.
int readers_showing(const std::vector<int>& readers, std::vector<std::string>& received, const std::string& what,
                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<bool> shown(readers.size(), false);
    int count = 0;
    char buffer[16384];
    while (count < static_cast<int>(readers.size()) && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> polled;
        for (const int fd : readers) polled.push_back({fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(readers[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) continue;
            received[i].append(buffer, static_cast<std::size_t>(n));
            // Only the tail matters; the head is dropped so that a long run stays small.
            if (received[i].size() > 65536) received[i].erase(0, received[i].size() - 8192);
            if (!shown[i] && received[i].find(what) != std::string::npos) {
                shown[i] = true;
                ++count;
            }
        }
    }
    return count;
}

TEST(Viewers, AThousandFeedsSomeNeverReadingLeaveEveryPressAnsweredAndShown) {
    test::raise_descriptor_limit();
    const test::ProgramHome home;
    auto program = home.start();
    ASSERT_TRUE(test::serves(*program));
    ASSERT_TRUE(test::wait_for_port(kViewPort, 10s));
    ASSERT_EQ(test::request_status("iniciar=1"), 302);
    // A long name makes every event large, so that the stalled viewers fall behind within the run.
    const std::string name(1000, 'N');
    ASSERT_EQ(test::request_status("nome-casa=" + name), 200);
    const test::Memory before = test::memory_of(program->pid());

    std::vector<int> readers, stalled;
    for (int i = 0; i < kReaders + kStalled; ++i) {
        const int fd = open_viewer(i % 2 == 1);
        ASSERT_GE(fd, 0) << "viewer " << i;
        (i % 2 == 1 ? stalled : readers).push_back(fd);
    }
    std::vector<std::string> received(readers.size());
    EXPECT_EQ(readers_showing(readers, received, "\"points\":\"0\"", 20s), kReaders) << "every reader has the game";

    int answered = 0;
    for (int i = 0; i < kPresses; ++i) answered += test::request_status("pontos1=MA") == 200;
    EXPECT_EQ(answered, kPresses);
    const std::string last = "\"points\":\"" + std::to_string(kPresses) + "\"";
    EXPECT_EQ(readers_showing(readers, received, last, 20s), kReaders) << "every reader shows the last press";
    const test::Memory during = test::memory_of(program->pid());

    // A stalled viewer is dropped once the system's buffers for it are full and it falls a backlog
    // behind (the transport's own tests show it); until then the system holds what it was sent,
    // not the program.
    std::printf("%d viewers reading, %d never reading; %d presses answered; resident memory %ld kB before the "
                "viewers, %ld kB with them\n",
                kReaders, kStalled, answered, before.now_kb, during.now_kb);
    EXPECT_LT(during.now_kb, kMemoryCeilingKb);
    EXPECT_EQ(ConfigFile(home.config()).read("PONTOS1", "0"), std::to_string(kPresses));
    for (const int fd : readers) ::close(fd);
    for (const int fd : stalled) ::close(fd);
    EXPECT_TRUE(test::stops_cleanly(*program, SIGTERM));
}

}  // namespace
}  // namespace quadrimo
