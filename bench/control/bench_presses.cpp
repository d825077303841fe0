// Presses as a browser that shows the credential sends them, at full speed, with a given number in
// flight at once, against the real program on 127.0.0.1:1022: how many are counted, and how many
// are answered with anything but the menu (a refusal, an error, no reply). Each press is a new
// connection, as the menu's forms send them.
//   bench_presses [presses, default 10000] [in flight, default 1]
// Claims first (the program must not be controlled yet), the way the start page's button does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kBrowser = "Host: 127.0.0.1:1022\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) bench\r\n";

// The whole reply to one request on a new connection; empty when there was none.
std::string exchange(const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(1022);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[8192];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// What a reply was: the menu, or the status line and the page's message.
std::string kind_of(const std::string& reply) {
    if (reply.empty()) return "no reply";
    const std::string status = reply.substr(0, reply.find("\r\n"));
    if (reply.find("<h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">EQUIPE 1</h1>") != std::string::npos)
        return "menu";
    const std::size_t h3 = reply.find("<h3");
    if (h3 != std::string::npos) {
        const std::size_t from = reply.find('>', h3) + 1;
        return status + " " + reply.substr(from, reply.find("</h3>", from) - from);
    }
    const std::size_t body = reply.find("\r\n\r\n");
    return status + " " + (body == std::string::npos ? std::string() : reply.substr(body + 4, 80));
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int in_flight = argc > 2 ? std::atoi(argv[2]) : 1;

    const std::string claimed = exchange("GET /?iniciar=1 HTTP/1.1\r\n" + kBrowser + "Referer: http://127.0.0.1:1022/\r\n\r\n");
    const std::size_t at = claimed.find("quadrimo_control=");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the claim was refused: %s\n", kind_of(claimed).c_str());
        return 1;
    }
    const std::string cookie = "Cookie: quadrimo_page=1; " + claimed.substr(at, claimed.find(';', at) - at) + "\r\n";
    if (kind_of(exchange("GET / HTTP/1.1\r\n" + kBrowser + cookie + "\r\n")) != "menu") {
        std::fprintf(stderr, "the credential was not taken\n");
        return 1;
    }

    const std::string press = "GET /?pontos1=MA HTTP/1.1\r\n" + kBrowser + "Referer: http://127.0.0.1:1022/\r\n" + cookie + "\r\n";
    std::atomic<int> next{0};
    std::mutex mutex;
    std::map<std::string, int> kinds;
    std::vector<std::thread> senders;
    for (int t = 0; t < in_flight; ++t)
        senders.emplace_back([&] {
            std::map<std::string, int> mine;
            while (next++ < presses) ++mine[kind_of(exchange(press))];
            const std::lock_guard lock(mutex);
            for (const auto& [kind, count] : mine) kinds[kind] += count;
        });
    for (auto& s : senders) s.join();

    std::printf("%d presses with the credential shown, %d in flight:\n", presses, in_flight);
    for (const auto& [kind, count] : kinds) std::printf("  %-40s %d\n", kind.c_str(), count);
    std::printf("refused or unanswered: %d\n", presses - kinds["menu"]);
    return 0;
}
