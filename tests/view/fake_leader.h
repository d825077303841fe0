#pragma once
// The leader's side of the feed for the follower's tests: a listening socket on loopback whose
// every step the test takes itself (accept, read the request, send, close, listen again), each
// wait bounded by a deadline, so that a test holds the follower at any point of its connection
// without waiting on time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quadrimo::test {

// How long a test waits for what must happen; only a failing test ever waits this long.
inline constexpr std::chrono::seconds kPatience{20};

// One connection from the follower, closed when destroyed.
class LeaderConnection {
public:
    LeaderConnection(int fd, std::string request) : fd_(fd), request_(std::move(request)) {}
    ~LeaderConnection();
    LeaderConnection(const LeaderConnection&) = delete;
    LeaderConnection& operator=(const LeaderConnection&) = delete;

    // What the follower sent, up to and with the empty line that ends its request.
    const std::string& request() const { return request_; }
    // All of bytes, in send calls of at most piece bytes each. False once the follower has gone.
    bool send(std::string_view bytes, std::size_t piece = SIZE_MAX);
    // Reads until the follower closes its end; false when it has not by the deadline.
    bool wait_closed();

private:
    int fd_;
    std::string request_;
};

class FakeLeader {
public:
    // Listens on 127.0.0.1 at port (0: a free one); a port whose leader was just closed is taken
    // again at once.
    explicit FakeLeader(std::uint16_t port = 0);
    ~FakeLeader();
    FakeLeader(const FakeLeader&) = delete;
    FakeLeader& operator=(const FakeLeader&) = delete;

    std::uint16_t port() const { return port_; }
    // The next connection, its request read; null when none came by the deadline.
    std::unique_ptr<LeaderConnection> accept();
    // No more listening: connections to the port are refused from now on.
    void close();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace quadrimo::test
