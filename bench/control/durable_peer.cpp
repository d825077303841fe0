// The floor for a counter step over the network: a bare single-threaded epoll HTTP server that,
// for every request, makes the same durable write as the program (a temporary file beside
// CONFIG.ini, fsync, rename over CONFIG.ini, fsync of the folder) with content of the same size,
// then sends a small 200 reply and closes. No parsing beyond the end of the head, no state, no
// other thread: whatever the program's step costs above this is the program's own.
//   durable_peer serve <folder> <port> [seconds to live, default 1800]
//       <folder>/CONFIG.ini as found at the start is the content written at every request.
//   durable_peer compare <port A> <port B> <samples> [seconds at most, default 600]
//       "GET /?pontos1=MA" on a new loopback connection to A and to B in turn, sample by sample
//       (which goes first alternates), each timed from the connection's start to the reply's end;
//       prints one line "<us A> <us B>" per sample. Both must reply "200".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The program's durable replace, call for call (platform/linux/files.cpp) without its checks.
bool durable_write(const std::string& folder, const std::string& content) {
    const std::string temp = folder + "/CONFIG.ini.peer.tmp", target = folder + "/CONFIG.ini";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

int serve(const std::string& folder, int port, int seconds) {
    std::string content;
    {
        std::FILE* f = std::fopen((folder + "/CONFIG.ini").c_str(), "rb");
        if (!f) {
            std::perror("CONFIG.ini");
            return 1;
        }
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
        std::fclose(f);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = loopback(port);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 128) != 0) {
        std::perror("listen");
        return 1;
    }
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listener;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nOK\n";
    const std::string failed = "HTTP/1.1 500 Error\r\nConnection: close\r\n\r\n";
    // What each open connection has sent so far of its head.
    std::unordered_map<int, std::string> heads;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto drop = [&](int fd) {
        heads.erase(fd);
        ::close(fd);
    };
    // Whatever has come of the head so far; once it is whole, the write, the reply and the close.
    const auto on_readable = [&](int fd) {
        std::string& head = heads[fd];
        char buf[4096];
        ssize_t got;
        while ((got = ::read(fd, buf, sizeof buf)) > 0) head.append(buf, static_cast<std::size_t>(got));
        if (head.find("\r\n\r\n") != std::string::npos) {
            const bool written = durable_write(folder, content);
            const std::string& out = written ? reply : failed;
            if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) std::perror("send");
            drop(fd);
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            drop(fd);
        }
    };
    while (Clock::now() < end) {
        epoll_event events[64];
        const int n = ::epoll_wait(ep, events, 64, 1000);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd != listener) {
                on_readable(fd);
                continue;
            }
            for (int c; (c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                epoll_event cev{};
                cev.events = EPOLLIN;
                cev.data.fd = c;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
                // A loopback client's request is often there already: no wait for the next event.
                on_readable(c);
            }
        }
    }
    return 0;
}

// One step on a new connection: microseconds from the connection's start to the reply's end, or a
// negative number when the reply was not "200".
double step(int port) {
    static const std::string request = "GET /?pontos1=MA HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto t0 = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(port);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string reply;
    char buf[8192];
    for (ssize_t n; ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return ok && reply.compare(0, 13, "HTTP/1.1 200 ") == 0 ? us : -1;
}

int compare(int port_a, int port_b, int samples, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < samples && Clock::now() < end; ++i) {
        double a, b;
        if (i % 2) {
            b = step(port_b);
            a = step(port_a);
        } else {
            a = step(port_a);
            b = step(port_b);
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "sample %d: a step was not answered with 200 (%s)\n", i, a < 0 ? "A" : "B");
            return 1;
        }
        std::printf("%.1f %.1f\n", a, b);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "serve") == 0)
        return serve(argv[2], std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 1800);
    if (argc >= 5 && std::strcmp(argv[1], "compare") == 0)
        return compare(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argc > 5 ? std::atoi(argv[5]) : 600);
    std::fprintf(stderr,
                 "usage: durable_peer serve <folder> <port> [seconds] | compare <port A> <port B> <samples> [seconds]\n");
    return 2;
}
