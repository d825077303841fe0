/*
 * Plays the leader with plain blocking sockets: FakeLeader listens, and its accept hands out a
 * LeaderConnection once the follower's request head has been read. Waits for the follower to
 * connect, write or close go through poll against a fixed deadline, so a stalled follower ends as
 * null or false. Listener and connections own separate descriptors, so either may be closed while
 * the other stays open.
 */
#include "tests/view/fake_leader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace quadrimo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket to be readable; false at the deadline.
bool readable_by(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        // Clamped at zero because poll takes a negative timeout as no limit; a deadline already
        // past still gets one immediate check.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        // The time left is worked out again from the same deadline, so signals cannot stretch the
        // wait.
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// What the follower sends up to the empty line of its request; empty when it sends none.
std::string read_request(int fd) {
    const auto deadline = Clock::now() + kPatience;
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!readable_by(fd, deadline)) return {};
        // One byte at a time, so that nothing after the request is taken with it.
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        request += c;
    }
    return request;
}

}  // namespace

LeaderConnection::~LeaderConnection() { ::close(fd_); }

bool LeaderConnection::send(std::string_view bytes, std::size_t piece) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(piece, bytes.size());
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the whole test program.
        const ssize_t n = ::send(fd_, bytes.data(), size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // The kernel may take less than it was offered, so only what it took is dropped.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool LeaderConnection::wait_closed() {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        if (!readable_by(fd_, deadline)) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // A reset counts as closed just as an orderly end does.
        if (n <= 0) return true;
    }
}

FakeLeader::FakeLeader(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // With port 0 the system picks the port in bind, and getsockname reads it back. The descriptor
    // is closed by hand on failure, since no destructor runs for an object whose constructor
    // throws.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd_);
        throw std::runtime_error("bind or listen");
    }
    port_ = ntohs(address.sin_port);
}

FakeLeader::~FakeLeader() { close(); }

std::unique_ptr<LeaderConnection> FakeLeader::accept() {
    if (fd_ < 0 || !readable_by(fd_, Clock::now() + kPatience)) return nullptr;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    // Each send its own segment, so that a test that sends in pieces is read in pieces.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string request = read_request(fd);
    if (request.empty()) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LeaderConnection>(fd, std::move(request));
}

void FakeLeader::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the listener closed, so that the destructor does not close the descriptor again and
    // accept returns null at once.
    fd_ = -1;
}

}  // namespace quadrimo::test
