// The floor for a counter step over the network: a bare single-threaded epoll HTTP server that,
// for every request, makes the same durable write as the program (a temporary file beside
// CONFIG.ini, fsync, rename over CONFIG.ini, fsync of the folder) with content of the same size,
// then sends a small 200 reply and closes. No parsing beyond the end of the head, no state, no
// other thread: whatever the program's step costs above this is the program's own.
//
// Two options add, one at a time, what the program does besides, so that a run can tell what each
// costs: --read-back makes the checks and the read of CONFIG.ini that the program makes before
// each write (the folder and the file writable, the old text read back); --writer-thread hands the
// write to a second thread, woken through a condition variable, which hands the reply back to the
// event loop through an eventfd, as the program's writer and I/O threads do.
//   durable_peer serve <folder> <port> [seconds to live, default 1800] [--read-back] [--writer-thread]
//       <folder>/CONFIG.ini as found at the start is the content written at every request.
//   durable_peer compare <samples> <seconds at most> <port>[:<query>]...
//       "GET /?pontos1=MA" (or the query given) on a new loopback connection to each port in turn,
//       sample by sample (the order turns by one at each sample), each timed from the
//       connection's start to the reply's end; prints one line per sample, microseconds per port
//       in the order given. Every reply must be "200".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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

// What the program checks and reads before each write, call for call: the folder and the file
// writable (stat and access each), the file's status, its old text, and its mode for the new one.
bool read_back(const std::string& folder, const std::string& target) {
    struct stat st {};
    bool ok = ::stat(folder.c_str(), &st) == 0 && ::access(folder.c_str(), W_OK) == 0;
    ok = ok && ::stat(target.c_str(), &st) == 0 && ::stat(target.c_str(), &st) == 0 &&
         ::access(target.c_str(), W_OK) == 0;
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    return ok && ::stat(target.c_str(), &st) == 0;
}

// The program's durable replace, call for call (platform/linux/files.cpp) without its checks.
bool durable_write(const std::string& folder, const std::string& content, bool check_first) {
    const std::string temp = folder + "/CONFIG.ini.peer.tmp", target = folder + "/CONFIG.ini";
    if (check_first && !read_back(folder, target)) return false;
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

// The second thread of --writer-thread: connections whose request is whole come in, and go back
// with the write's outcome, the event loop woken through an eventfd.
class Writer {
public:
    Writer(std::string folder, std::string content, bool check_first)
        : folder_(std::move(folder)), content_(std::move(content)), check_first_(check_first),
          wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), thread_([this] { run(); }) {}
    ~Writer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
        ::close(wake_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int wake_fd() const { return wake_; }
    void hand(int fd) {
        {
            const std::lock_guard lock(mutex_);
            todo_.push_back(fd);
        }
        work_.notify_one();
    }
    std::vector<std::pair<int, bool>> take_done() {
        std::uint64_t count = 0;
        if (::read(wake_, &count, sizeof count) < 0) {
        }
        const std::lock_guard lock(mutex_);
        return std::exchange(done_, {});
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !todo_.empty() || stopping_; });
            if (todo_.empty()) return;
            const int fd = todo_.front();
            todo_.pop_front();
            lock.unlock();
            const bool written = durable_write(folder_, content_, check_first_);
            lock.lock();
            done_.emplace_back(fd, written);
            const std::uint64_t one = 1;
            if (::write(wake_, &one, sizeof one) < 0) std::perror("eventfd");
        }
    }

    const std::string folder_, content_;
    const bool check_first_;
    const int wake_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<int> todo_;
    std::vector<std::pair<int, bool>> done_;
    bool stopping_ = false;
    std::thread thread_;
};

int serve(const std::string& folder, int port, int seconds, bool check_first, bool writer_thread) {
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
    const auto watch = [ep](int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    };
    watch(listener);
    std::unique_ptr<Writer> writer;
    if (writer_thread) {
        writer = std::make_unique<Writer>(folder, content, check_first);
        watch(writer->wake_fd());
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nOK\n";
    const std::string failed = "HTTP/1.1 500 Error\r\nConnection: close\r\n\r\n";
    // What each open connection has sent so far of its head.
    std::unordered_map<int, std::string> heads;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto drop = [&](int fd) {
        heads.erase(fd);
        ::close(fd);
    };
    const auto answer = [&](int fd, bool written) {
        const std::string& out = written ? reply : failed;
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) std::perror("send");
        drop(fd);
    };
    // Whatever has come of the head so far; once it is whole, the write, the reply and the close.
    const auto on_readable = [&](int fd) {
        std::string& head = heads[fd];
        char buf[4096];
        ssize_t got;
        while ((got = ::read(fd, buf, sizeof buf)) > 0) head.append(buf, static_cast<std::size_t>(got));
        if (head.find("\r\n\r\n") != std::string::npos) {
            if (!writer) return answer(fd, durable_write(folder, content, check_first));
            ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            writer->hand(fd);
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            drop(fd);
        }
    };
    while (Clock::now() < end) {
        epoll_event events[64];
        const int n = ::epoll_wait(ep, events, 64, 1000);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (writer && fd == writer->wake_fd()) {
                for (const auto& [done, written] : writer->take_done()) answer(done, written);
            } else if (fd != listener) {
                on_readable(fd);
            } else {
                for (int c; (c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    watch(c);
                    // A loopback client's request is often there already: no wait for the next event.
                    on_readable(c);
                }
            }
        }
    }
    return 0;
}

// One step on a new connection: microseconds from the connection's start to the reply's end, or a
// negative number when the reply was not "200".
double step(int port, const std::string& query) {
    const std::string request = "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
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

struct Target {
    int port;
    std::string query;
};

int compare(int samples, int seconds, const std::vector<Target>& ports) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const std::size_t n = ports.size();
    std::vector<double> us(n);
    for (int i = 0; i < samples && Clock::now() < end; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = (static_cast<std::size_t>(i) + k) % n;
            us[at] = step(ports[at].port, ports[at].query);
            if (us[at] < 0) {
                std::fprintf(stderr, "sample %d: port %d did not answer with 200\n", i, ports[at].port);
                return 1;
            }
        }
        for (std::size_t k = 0; k < n; ++k) std::printf(k + 1 < n ? "%.1f " : "%.1f\n", us[k]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "serve") == 0) {
        bool check_first = false, writer_thread = false;
        int seconds = 1800;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--read-back") == 0) check_first = true;
            else if (std::strcmp(argv[i], "--writer-thread") == 0) writer_thread = true;
            else seconds = std::atoi(argv[i]);
        }
        return serve(argv[2], std::atoi(argv[3]), seconds, check_first, writer_thread);
    }
    if (argc >= 5 && std::strcmp(argv[1], "compare") == 0) {
        std::vector<Target> ports;
        for (int i = 4; i < argc; ++i) {
            const char* colon = std::strchr(argv[i], ':');
            ports.push_back({std::atoi(argv[i]), colon ? colon + 1 : "pontos1=MA"});
        }
        return compare(std::atoi(argv[2]), std::atoi(argv[3]), ports);
    }
    std::fprintf(stderr,
                 "usage: durable_peer serve <folder> <port> [seconds] [--read-back] [--writer-thread]\n"
                 "       durable_peer compare <samples> <seconds> <port>[:<query>]...\n");
    return 2;
}
