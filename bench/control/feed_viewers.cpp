// Viewers that hold the view port's feed open while a benchmark runs: some read every event as a
// browser's EventSource would, the others never read at all, as a phone put to sleep with the page
// open. A viewer the scoreboard drops is counted and opened again, so that as many stay open for the
// whole run; a reader dropped is a finding (it kept up), a never-reading one is expected to be.
//   feed_viewers <readers> <never-reading> [port, default 1023] [viewers' address, default 127.0.0.2]
// Prints "ready <ms>" once every reader has had its first event, then runs until SIGTERM or SIGINT
// and prints what the viewers saw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

struct Viewer {
    int fd = -1;
    bool reads = false;
    bool header_done = false;
    std::string header;
    char last = 0;           // the byte before, so that an event's end split across reads is seen
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;
};

int g_epoll = -1;
std::uint16_t g_port = 1023;
in_addr_t g_from = 0;

// A new connection that has asked for the feed; -1 when it could not be made.
int open_feed(bool reads) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!reads) {
        // A small window: the system takes little on the viewer's behalf, so the scoreboard meets
        // the stalled viewer itself soon, as it would a phone that stopped reading long ago.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    local.sin_addr.s_addr = g_from;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(g_port);
    static const std::string request = "GET /feed HTTP/1.1\r\nHost: placar\r\nAccept: text/event-stream\r\n\r\n";
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool start(std::vector<Viewer>& viewers, std::size_t i) {
    Viewer& v = viewers[i];
    v.fd = open_feed(v.reads);
    v.header_done = false;
    v.header.clear();
    v.last = 0;
    if (v.fd < 0) return false;
    if (v.reads) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i;
        ::epoll_ctl(g_epoll, EPOLL_CTL_ADD, v.fd, &e);
    }
    return true;
}

void stop(Viewer& v) {
    if (v.fd < 0) return;
    ::close(v.fd);  // leaves the epoll set with it
    v.fd = -1;
}

// Takes what a reader's socket holds; false when the scoreboard has closed it.
bool take(Viewer& v) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(v.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        v.bytes += static_cast<std::uint64_t>(n);
        std::size_t at = 0;
        if (!v.header_done) {
            v.header.append(buffer, static_cast<std::size_t>(n));
            const auto end = v.header.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            if (v.header.compare(0, 12, "HTTP/1.1 200") != 0) return false;
            v.header_done = true;
            at = static_cast<std::size_t>(n) - (v.header.size() - end - 4);
            v.header.clear();
        }
        // An event ends with an empty line.
        for (std::size_t k = at; k < static_cast<std::size_t>(n); ++k) {
            if (buffer[k] == '\n' && v.last == '\n') ++v.events;
            if (buffer[k] != '\r') v.last = buffer[k];
        }
    }
}

// Whether the scoreboard has closed the connection, seen without reading a byte of it.
bool closed_by_peer(const Viewer& v) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(v.fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
    return info.tcpi_state != TCP_ESTABLISHED;
}

template <typename T>
T at_quantile(std::vector<T> values, double q) {
    if (values.empty()) return T{};
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: feed_viewers <readers> <never-reading> [port] [address]\n");
        return 2;
    }
    const int readers = std::atoi(argv[1]), stalled = std::atoi(argv[2]);
    if (argc > 3) g_port = static_cast<std::uint16_t>(std::atoi(argv[3]));
    g_from = inet_addr(argc > 4 ? argv[4] : "127.0.0.2");
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    struct sigaction action{};
    action.sa_handler = on_signal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    g_epoll = ::epoll_create1(EPOLL_CLOEXEC);

    const auto began = Clock::now();
    // Readers and never-reading viewers alternate, as they would arrive.
    std::vector<Viewer> viewers(static_cast<std::size_t>(readers + stalled));
    int readers_left = readers, stalled_left = stalled;
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        viewers[i].reads = stalled_left == 0 || (readers_left > 0 && i % 2 == 0);
        --(viewers[i].reads ? readers_left : stalled_left);
        if (!start(viewers, i)) {
            std::fprintf(stderr, "viewer %zu could not connect\n", i);
            return 1;
        }
    }

    bool ready = false;
    std::uint64_t readers_dropped = 0, stalled_dropped = 0, reopen_failures = 0;
    auto last_check = Clock::now();
    std::vector<epoll_event> events(256);
    while (!g_stop) {
        const int n = ::epoll_wait(g_epoll, events.data(), static_cast<int>(events.size()), 200);
        for (int k = 0; k < n; ++k) {
            const std::size_t i = events[static_cast<std::size_t>(k)].data.u64;
            Viewer& v = viewers[i];
            if (v.fd >= 0 && !take(v)) {
                ++readers_dropped;
                stop(v);
                reopen_failures += !start(viewers, i);
            }
        }
        if (!ready && std::all_of(viewers.begin(), viewers.end(), [](const Viewer& v) { return !v.reads || v.events > 0; })) {
            ready = true;
            std::printf("ready %.0f\n", std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            std::fflush(stdout);
        }
        if (Clock::now() - last_check < std::chrono::seconds(1)) continue;
        last_check = Clock::now();
        for (std::size_t i = 0; i < viewers.size(); ++i) {
            Viewer& v = viewers[i];
            if (v.reads || (v.fd >= 0 && !closed_by_peer(v))) continue;
            ++stalled_dropped;
            stop(v);
            reopen_failures += !start(viewers, i);
        }
    }

    std::vector<std::uint64_t> per_reader;
    std::uint64_t bytes = 0;
    int open = 0;
    for (const Viewer& v : viewers) {
        open += v.fd >= 0 && (v.reads || !closed_by_peer(v));
        if (!v.reads) continue;
        per_reader.push_back(v.events);
        bytes += v.bytes;
    }
    std::printf("%d reading, %d never reading; events read per reader min %llu, median "
                "%llu, max %llu; %.1f MB read in all; dropped by the scoreboard and opened again: %llu readers, "
                "%llu never-reading; failed to open again: %llu; open at the end: %d\n",
                readers, stalled, static_cast<unsigned long long>(at_quantile(per_reader, 0.0)),
                static_cast<unsigned long long>(at_quantile(per_reader, 0.5)),
                static_cast<unsigned long long>(at_quantile(per_reader, 1.0)), static_cast<double>(bytes) / 1e6,
                static_cast<unsigned long long>(readers_dropped), static_cast<unsigned long long>(stalled_dropped),
                static_cast<unsigned long long>(reopen_failures), open);
    return 0;
}
