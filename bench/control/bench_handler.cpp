// The handler's cost per request without sockets, for the rules of control: the menu for a client
// known by its address, the menu for a browser that sends the credential, a change refused for
// want of it, and a claim (whose secret comes from the system's random source) followed by the
// release that makes the next claim possible. CONFIG.ini lies in the given folder; none of these
// writes it.
//   build/bench_handler [folder] [calls per round]   (default: a temporary folder, 200000)
// Prints the median of nine rounds, in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "tests/support/handler_reply.h"
#include "control/scoreboard.h"

namespace {

using namespace quadrimo;
using Clock = std::chrono::steady_clock;

double median_ns_per_call(long calls, const std::function<void()>& call) {
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const auto begun = Clock::now();
        for (long i = 0; i < calls; ++i) call();
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - begun).count() / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "quadrimo-bench-handler";
    const long calls = argc > 2 ? std::atol(argv[2]) : 200000;
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "CONFIG.ini");
    const ConfigFile file(folder / "CONFIG.ini");
    Scoreboard board(file);
    const NoTranslation untranslated;
    const RequestHandler handler(board, untranslated);
    board.load();

    const std::string secret = test::answer(handler, {"iniciar=1", "10.0.0.1"}).credential;
    const Request address_only{"", "10.0.0.1"};
    const Request with_credential{"", "10.0.0.1", RequestSite::Own, secret};
    std::printf("menu, client known by its address  %8.0f ns\n",
                median_ns_per_call(calls, [&] { (void)test::answer(handler, address_only); }));
    std::printf("menu, browser with the credential  %8.0f ns\n",
                median_ns_per_call(calls, [&] { (void)test::answer(handler, with_credential); }));
    std::printf("the same on the I/O thread's path  %8.0f ns\n",
                median_ns_per_call(calls, [&] { (void)test::answer_at_once(handler, with_credential); }));
    const Request without_credential{"pontos1=MA", "10.0.0.1"};
    std::printf("change refused without it          %8.0f ns\n",
                median_ns_per_call(calls, [&] { (void)test::answer(handler, without_credential); }));
    const Request claim{"iniciar=1", "10.0.0.2"};
    std::printf("claim and release                  %8.0f ns\n", median_ns_per_call(calls / 10, [&] {
                    handler.release_control();
                    (void)test::answer(handler, claim);
                }));
    if (std::filesystem::exists(folder / "CONFIG.ini")) {
        std::fprintf(stderr, "CONFIG.ini was written\n");
        return 1;
    }
    return 0;
}
