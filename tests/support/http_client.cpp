/*
 * Speaks HTTP to a server over plain blocking IPv4 sockets, with poll keeping the waits for
 * replies to a deadline. A GET is built as text, passed to exchange, which connects, sends it and
 * collects bytes until the server closes or time runs out, and the raw result is then split into
 * status, headers and body. The calls that wait for a close or for a given text share one read
 * loop and differ only in their stop condition. Functions that return a socket leave closing it to
 * the caller.
 */
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace quadrimo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as waiting forever.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

int connect_socket(std::uint16_t port, const std::string& bind_address, const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!bind_address.empty()) {
        // The port stays 0, so the system picks a free source port and only the address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, bind_address.c_str(), &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_what_fits(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process; MSG_DONTWAIT makes a full buffer return at once. Either
        // way the unsent rest is dropped without notice.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {

// Closed covers a reset as well as an orderly end; TimedOut also covers a failed poll.
enum class Reading { Done, Closed, TimedOut };

// Reads into received until done(received) holds, the server closes or the timeout passes.
template <typename Done>
Reading read_into(int fd, std::string& received, std::chrono::milliseconds timeout, Done done) {
    // One deadline for the whole call: with 5000 ms given and 3000 spent on earlier reads, the
    // next poll waits at most 2000.
    const auto deadline = Clock::now() + timeout;
    char buf[4096];
    // Tested before any read, so text already in received from an earlier call can satisfy it
    // without touching the socket.
    while (!done(received)) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Reading::TimedOut;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Reading::Closed;
        received.append(buf, static_cast<std::size_t>(n));
    }
    return Reading::Done;
}

}  // namespace

bool wait_for_close(int fd, std::chrono::milliseconds timeout, std::string* received) {
    std::string dropped;
    // The condition never holds, so the loop ends only on a close or the timeout, and Done cannot
    // come back.
    return read_into(fd, received ? *received : dropped, timeout, [](const std::string&) { return false; }) ==
           Reading::Closed;
}

void raise_descriptor_limit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // A process may raise its soft limit up to the hard one without privileges, so a hard limit of
    // 4096 gives 4096 here, not 16384.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 16384);
    ::setrlimit(RLIMIT_NOFILE, &files);
}

int listen_on(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Lets the bind succeed while earlier connections on the port are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_until(int fd, std::string& received, std::string_view what, std::chrono::milliseconds timeout) {
    return read_into(fd, received, timeout, [what](const std::string& r) { return r.find(what) != std::string::npos; }) ==
           Reading::Done;
}

Exchange exchange(std::uint16_t port, std::string_view request, const ClientOptions& options, const std::string& host) {
    Exchange result;
    const int fd = connect_socket(port, options.bind_address, host);
    if (fd < 0) return result;
    result.connected = true;
    std::size_t sent = 0;
    // A send may take only part of the request, so it goes on from the first unsent byte.
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server may close early on a rejected request
        sent += static_cast<std::size_t>(n);
    }
    // The server then reads end of input after the request, while its reply can still arrive on
    // the open receiving side.
    if (options.half_close) ::shutdown(fd, SHUT_WR);
    // Bytes that came before a timeout are kept; only closed_by_server tells the two endings
    // apart.
    result.closed_by_server = wait_for_close(fd, options.timeout, &result.bytes);
    ::close(fd);
    return result;
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i) same = lower(k[i]) == lower(name[i]);
        if (same) return v;
    }
    return std::nullopt;
}

std::optional<Response> parse_response(std::string_view raw) {
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    Response r;
    std::string_view head = raw.substr(0, end);
    const std::size_t first_eol = head.find("\r\n");
    r.status_line = std::string(head.substr(0, first_eol));
    // In "HTTP/1.1 200 OK" the code starts at index 9 and takes 3 characters, hence at least 12; a
    // shorter line leaves status at 0.
    if (r.status_line.size() >= 12) r.status = std::stoi(r.status_line.substr(9, 3));
    // With no line break in the head there is only a status line, and adding 2 to npos would wrap
    // round to 1.
    std::string_view rest = first_eol == std::string_view::npos ? std::string_view{} : head.substr(first_eol + 2);
    while (!rest.empty()) {
        const std::size_t eol = rest.find("\r\n");
        const std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 2);
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped, not treated as an error.
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        r.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // Everything after the blank line, as received: Content-Length is not checked and chunked
    // coding is not undone.
    r.body = std::string(raw.substr(end + 4));
    return r;
}

std::optional<Response> get(std::uint16_t port, std::string_view query, const ClientOptions& options) {
    std::string request = "GET /";
    if (!query.empty()) request += "?" + std::string(query);
    // The query goes in unescaped, and the request does not ask for the connection to be closed.
    // If the server keeps it open, the call lasts the full timeout and still parses what came.
    request += " HTTP/1.1\r\nHost: scoreboard\r\n\r\n";
    const Exchange e = exchange(port, request, options);
    // A failed connection leaves bytes empty, which parses to nullopt.
    return parse_response(e.bytes);
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout, const std::string& host) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const int fd = connect_socket(port, {}, host);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // A refused connection fails at once, so the pause keeps the loop from spinning until the
        // port opens.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace quadrimo::test
