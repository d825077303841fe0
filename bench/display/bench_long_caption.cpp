// The cost of drawing a team name of any length: the real design at 1920 x 1080 in an SDL window
// (SDL_VIDEODRIVER=offscreen needs no X server), the home team's name set to N characters, and
// the frame that shows it drawn by the real renderer. Prints the time of that frame, of the next
// frame that changes something else on the screen, and the process's peak and current resident
// memory afterwards.
//   SDL_VIDEODRIVER=offscreen build/bench_long_caption [characters...]   (default 10 1000 100000)
// Each length runs in a child process of its own, so that each peak is its own.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/design.h"
#include "display/font_library.h"
#include "display/renderer.h"
#include "display/screens.h"

namespace {

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int measure(std::size_t length) {
    using namespace quadrimo;
    constexpr int W = 1920, H = 1080;
    // The window surface of plain memory, as the program's own window has it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("QUADRIMO", 0, 0, W, H, SDL_WINDOW_HIDDEN);
    if (!window) return 1;
    {
        FontLibrary fonts;
        FormDesign design(fonts, W, H);
        Renderer renderer(window, fonts);
        show_start_screen(design);
        layout_scoreboard(design, W, H);
        design.start_screen->set_visible(false);
        design.scoreboard->set_visible(true);
        renderer.render_if_dirty(design.form);
        const long before_kib = status_kib("VmRSS:");

        std::string name;
        const std::string pattern = "GR\xCAMIO ESPORTIVO ";
        while (name.size() < length) name += pattern;
        name.resize(length);
        auto start = std::chrono::steady_clock::now();
        design.teams[home_team].name->set_caption(name);
        renderer.render_if_dirty(design.form);
        const double name_ms = ms_since(start);

        start = std::chrono::steady_clock::now();
        design.chronometer->set_caption("12:34");
        renderer.render_if_dirty(design.form);
        const double next_ms = ms_since(start);
        std::printf(
            "%9zu characters: name frame %9.1f ms, next frame %6.2f ms, VmHWM %7ld KiB, VmRSS %7ld KiB "
            "(before the name %ld KiB)\n",
            length, name_ms, next_ms, status_kib("VmHWM:"), status_kib("VmRSS:"), before_kib);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::strtoul(argv[i], nullptr, 10));
    if (lengths.empty()) lengths = {10, 1000, 100000};
    for (std::size_t n : lengths) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int status = measure(n);
            std::fflush(stdout);
            _exit(status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%9zu characters: failed\n", n);
    }
    return 0;
}
