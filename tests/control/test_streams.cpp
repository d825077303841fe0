// Streams of events on the shared transport, through real sockets on loopback: what a stream
// begins with, the order of what follows, a client that stops reading, and the server's stop.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "net/server.h"
#include "tests/support/http_client.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStreamHead =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n\r\n"
    "retry: 1000\n\n";

// "/s" opens a stream; any other path is a page.
Reply stream_or_page(const Request& request) {
    if (request.path != "/s") return Reply{Reply::Kind::Page, "page"};
    Reply reply{Reply::Kind::Stream, "retry: 1000\n\n"};
    reply.content_type = "text/event-stream";
    return reply;
}

std::string event(int n, std::size_t padding = 0) {
    return "data: " + std::to_string(n) + std::string(padding, ' ') + "\n\n";
}

class Streams : public ::testing::Test {
protected:
    void start(ServerLimits limits = {}) {
        server = std::make_unique<ControlServer>(answering_at_once(stream_or_page), limits);
        server->start(0, "127.0.0.1");
    }
    void TearDown() override {
        for (const int fd : fds) ::close(fd);
        if (server) server->stop();
    }
    // A client whose stream is open: it has read the head (and what came with it) into received.
    int open_stream(std::string& received, std::string_view method = "GET", int receive_buffer = 0) {
        // The receive buffer is set before the connection is made, so that the window stays small.
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in server_address{};
        server_address.sin_family = AF_INET;
        server_address.sin_port = htons(server->port());
        server_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&server_address), sizeof server_address), 0);
        fds.push_back(client);
        const std::string request = std::string(method) + " /s HTTP/1.1\r\nHost: x\r\n\r\n";
        test::send_what_fits(client, request);
        if (method == "GET") {
            EXPECT_TRUE(test::read_until(client, received, "retry: 1000\n\n", 5s)) << received;
        }
        return client;
    }

    std::unique_ptr<ControlServer> server;
    std::vector<int> fds;
};

TEST_F(Streams, AStreamBeginsWithTheLastEventAndFollowsEveryLaterOneInOrder) {
    start();
    std::string before;
    const int early = open_stream(before);
    EXPECT_EQ(before, kStreamHead) << "nothing published yet: the head alone";

    for (int n = 1; n <= 3; ++n) server->publish(event(n));
    std::string late_received;
    ASSERT_TRUE(test::read_until(early, before, event(3), 5s)) << before;
    const int late = open_stream(late_received);
    for (int n = 4; n <= 200; ++n) server->publish(event(n));

    std::string expected_early = kStreamHead;
    for (int n = 1; n <= 200; ++n) expected_early += event(n);
    ASSERT_TRUE(test::read_until(early, before, event(200), 5s));
    EXPECT_EQ(before, expected_early);

    // The late one saw 3 as its first event: the last published when it opened.
    std::string expected_late = kStreamHead;
    for (int n = 3; n <= 200; ++n) expected_late += event(n);
    ASSERT_TRUE(test::read_until(late, late_received, event(200), 5s)) << late_received;
    EXPECT_EQ(late_received, expected_late);
}

TEST_F(Streams, OtherPathsAndTheHeadOfAStreamAreAnsweredAndClosed) {
    start();
    server->publish(event(1));
    const auto page = test::get(server->port(), "");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "page");

    std::string head;
    const int fd = open_stream(head, "HEAD");
    EXPECT_TRUE(test::wait_for_close(fd, 5s, &head));
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/event-stream\r\nCache-Control: "
                    "no-store\r\n\r\n");
}

TEST_F(Streams, AClientThatStopsReadingIsDroppedWhileAReaderGetsEveryEvent) {
    ServerLimits limits;
    limits.stream_backlog = 64 * 1024;
    start(limits);
    std::string reader_bytes, stalled_bytes;
    const int reader = open_stream(reader_bytes);
    const int stalled = open_stream(stalled_bytes, "GET", 4096);

    // Far more than the stalled client's socket buffers and its backlog together can hold.
    constexpr int kEvents = 4000;
    for (int n = 1; n <= kEvents; ++n) {
        server->publish(event(n, 4000));
        // The reader keeps up, as a live page does.
        if (n % 125 == 0) {
            ASSERT_TRUE(test::read_until(reader, reader_bytes, event(n, 4000), 10s)) << n;
        }
    }
    ASSERT_TRUE(test::read_until(reader, reader_bytes, event(kEvents, 4000), 10s));
    std::string expected = kStreamHead;
    for (int n = 1; n <= kEvents; ++n) expected += event(n, 4000);
    EXPECT_TRUE(reader_bytes == expected) << "the reader lost or reordered an event";

    // The stalled client finds its stream ended by the server, well short of the last event.
    EXPECT_TRUE(test::wait_for_close(stalled, 10s, &stalled_bytes));
    EXPECT_EQ(stalled_bytes.find(event(kEvents, 4000)), std::string::npos);
    EXPECT_EQ(stalled_bytes.rfind(kStreamHead, 0), 0u);
}

TEST_F(Streams, TheServerStopsWithStreamsOpen) {
    start();
    std::vector<std::string> received(20);
    std::vector<int> clients;
    for (auto& r : received) clients.push_back(open_stream(r));
    server->publish(event(1));
    server->stop();
    for (std::size_t i = 0; i < clients.size(); ++i) EXPECT_TRUE(test::wait_for_close(clients[i], 5s, &received[i]));
    // Publishing after the stop does nothing.
    server->publish(event(2));
}

}  // namespace
}  // namespace quadrimo
