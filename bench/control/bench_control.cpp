// Measures the control server on loopback, in-process, with CONFIG.ini on a real folder:
//   (a) menu requests per second, a new connection per request, from 1 and from 4 clients;
//   (b) the round-trip latency of a counter step, which includes its durable write (p50, p99).
// Usage: bench_control [folder for CONFIG.ini] [seconds per throughput run] [steps]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "net/server.h"

namespace {

using Clock = std::chrono::steady_clock;

// One request on a new connection; true when a whole 200 reply came back.
bool request(std::uint16_t port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Ten seconds at most for each recv, so a silent server ends the request rather than hanging
    // the benchmark.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n";
    // MSG_NOSIGNAL turns a connection the server has already closed into a failed request instead
    // of a SIGPIPE that would kill the process.
    ok = ok && ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
    std::string reply;
    char buf[8192];
    // Reads on until the server closes the connection, so the time of a request runs to that
    // close, not just to its last byte.
    for (ssize_t n; ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // The size floor tells a full page from a short 200 reply; a redirect already fails on the
    // status line.
    return ok && reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && reply.size() > 2000;
}

// Each client sends its next request as soon as the last one ends, until the flag is set. The rate
// counts successes only; failures are printed apart.
double menu_rate(std::uint16_t port, int clients, double seconds) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) (request(port, "/") ? done : failed)++;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the joins, because each client finishes the request it is in when the flag rises
    // and that one is counted too: 9000 successes in 3.01 s make about 2990 per second.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed) std::printf("  (%ld failed requests)\n", failed.load());
    return static_cast<double>(done) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quadrimo;
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 1000;

    // The process id keeps apart runs that share a folder.
    const std::filesystem::path dir = folder / ("quadrimo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Locals die in reverse order at the end of this block: the server goes before the handler
        // that its callback captures by reference, and all are gone before the folder is removed.
        const ConfigFile file(dir / "CONFIG.ini");
        Scoreboard board(file);
        const NoTranslation untranslated;
        const RequestHandler handler(board, untranslated);
        ControlServer server([&handler](const Request& request, Waiting waiting, const Respond& respond) {
            return handler.answer(request, waiting, respond);
        });
        // Port 0 lets the system pick a free one, which is why the port is read back only after
        // the start.
        server.start(0, "127.0.0.1");
        board.load();
        const std::uint16_t port = server.port();
        request(port, "/?iniciar=1");  // the claim, answered by a redirect
        // An untimed check that the menu is now served, since the runs below would otherwise count
        // nothing but failures.
        if (!request(port, "/")) {
            std::fprintf(stderr, "the server does not answer with the menu\n");
            return 1;
        }

        std::printf("CONFIG.ini in %s\n", dir.c_str());
        for (int clients : {1, 4})
            std::printf("menu, new connection per request, %d client%s: %.0f requests/s\n", clients,
                        clients == 1 ? "" : "s", menu_rate(port, clients, seconds));

        std::vector<double> micros;
        micros.reserve(static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            // The clock covers connecting, sending and reading to the close as well as the write.
            // Steps run one after another, so none queues behind another.
            const auto t0 = Clock::now();
            if (!request(port, "/?pontos1=MA")) {
                std::fprintf(stderr, "step %d failed\n", i);
                return 1;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        std::sort(micros.begin(), micros.end());
        // Picks a sorted sample without interpolating, rounding the index down: with 1000 steps,
        // p50 is index 499 and p99 index 989.
        const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
        std::printf("counter step with its durable write, %d steps: p50 %.0f us, p99 %.0f us, max %.0f us\n", steps,
                    at(0.50), at(0.99), micros.back());
        server.stop();
    }
    std::filesystem::remove_all(dir);
    return 0;
}
