// The cost of a counter step against the disk's own limit, side by side in one run:
//   step: "pontos1=MA" over a new loopback connection, request to reply, which includes the
//         atomic durable write of CONFIG.ini (temporary file, fsync, rename, fsync of the folder);
//   bare: a loop that writes a file of the same size, fsyncs it and renames it over the old one;
//   bare+dir: the same, plus the fsync of the folder that makes the rename itself durable;
//   write alone: the program's durable write of the same key (ConfigFile::write) called in-process,
//         to tell the write's own cost from the request's;
//   request alone: the menu page over a new loopback connection, a request that writes nothing.
// The five take turns sample by sample, so that they share the disk's moods.
// Usage: bench_durable_write [folder on the disk to measure, default .] [samples each, default 2000]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "net/server.h"

namespace {

using Clock = std::chrono::steady_clock;

bool step(std::uint16_t port, const char* query = "pontos1=MA") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string req = std::string("GET /?") + query + " HTTP/1.1\r\nHost: bench\r\n\r\n";
    ok = ok && ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
    std::string reply;
    char buf[8192];
    for (ssize_t n; ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return ok && reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

void bare_write(const std::filesystem::path& dir, const std::string& content, bool sync_dir) {
    const std::filesystem::path temp = dir / "bare.tmp", target = dir / "bare.ini";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        std::perror("bare write");
        std::exit(1);
    }
    if (sync_dir) {
        const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(d);
        ::close(d);
    }
}

struct Series {
    const char* name;
    std::vector<double> micros;
    double at(double q) const {
        std::vector<double> v = micros;
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quadrimo;
    const std::filesystem::path folder = std::filesystem::absolute(argc > 1 ? argv[1] : ".");
    const int samples = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::filesystem::path dir = folder / ("quadrimo-durable-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        const ConfigFile file(dir / "CONFIG.ini");
        Scoreboard board(file);
        const NoTranslation untranslated;
        const RequestHandler handler(board, untranslated);
        // As the program runs it: what need not wait is answered on the I/O thread.
        ControlServer server([&handler](const Request& request, Waiting waiting, const Respond& respond) {
            return handler.answer(request, waiting, respond);
        });
        server.start(0, "127.0.0.1");
        board.load();
        const std::uint16_t port = server.port();
        step(port);  // before the claim: the start page; the claim follows
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            const std::string claim = "GET /?iniciar=1 HTTP/1.1\r\n\r\n";
            ::send(fd, claim.data(), claim.size(), MSG_NOSIGNAL);
            char buf[512];
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        }
        Series steps{"step (request to reply, durable write included)", {}};
        Series bare{"bare loop: write, fsync, rename", {}};
        Series bare_dir{"bare loop: write, fsync, rename, fsync folder", {}};
        Series write_alone{"write alone (the program's write, in-process)", {}};
        Series request_alone{"request alone (menu page, nothing written)", {}};
        if (!step(port)) {
            std::fprintf(stderr, "a step failed\n");
            return 1;
        }
        // The bytes the program writes: same size, same blocks.
        const std::string content = [&] {
            std::FILE* f = std::fopen((dir / "CONFIG.ini").c_str(), "rb");
            std::string text(4096, '\0');
            text.resize(std::fread(text.data(), 1, text.size(), f));
            std::fclose(f);
            return text;
        }();
        // The program's write on a file of its own beside CONFIG.ini, with the same lines.
        const ConfigFile twin(dir / "TWIN.ini");
        {
            std::FILE* f = std::fopen((dir / "TWIN.ini").c_str(), "wb");
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        const auto time = [](Series& series, auto&& what) {
            const auto t0 = Clock::now();
            what();
            series.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        };
        bool failed = false;
        for (int i = 0; i < samples && !failed; ++i) {
            time(steps, [&] { failed |= !step(port); });
            time(bare, [&] { bare_write(dir, content, false); });
            time(bare_dir, [&] { bare_write(dir, content, true); });
            time(write_alone, [&] { twin.write("PONTOS1", std::to_string(i)); });
            time(request_alone, [&] { failed |= !step(port, ""); });
        }
        if (failed) {
            std::fprintf(stderr, "a request failed\n");
            return 1;
        }
        std::printf("folder %s, CONFIG.ini %ju bytes, %d samples each\n", folder.c_str(),
                    static_cast<std::uintmax_t>(std::filesystem::file_size(dir / "CONFIG.ini")), samples);
        for (const Series* s : {&steps, &bare, &bare_dir, &write_alone, &request_alone})
            std::printf("%-50s p50 %8.0f us  p90 %8.0f us  p99 %8.0f us  max %8.0f us\n", s->name, s->at(0.5),
                        s->at(0.9), s->at(0.99), s->at(1.0));
        std::printf(
            "p50 ratio step / bare = %.2f; step / bare+dir = %.2f (goal <= 1.2); write alone / bare+dir = %.2f\n",
            steps.at(0.5) / bare.at(0.5), steps.at(0.5) / bare_dir.at(0.5), write_alone.at(0.5) / bare_dir.at(0.5));
        server.stop();
    }
    std::filesystem::remove_all(dir);
    return 0;
}
