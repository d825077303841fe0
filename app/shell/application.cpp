#include "app/shell/application.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <malloc.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "app/i18n/language.h"
#include "app/i18n/translation.h"
#include "app/shell/failure_boundary.h"
#include "app/shell/frm_inicial.h"
#include "app/shell/video_driver.h"
#include "control/lookup.h"
#include "display/font_library.h"
#include "display/renderer.h"
#include "display/tick.h"

namespace quadrimo {
namespace {

void show_problem(const std::string& title, const std::string& text) {
    // No owner window: the form is not shown yet, and the box must come up on its own.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title.c_str(), text.c_str(), nullptr) == 0) return;
    // No box could be shown (an X server without core fonts, no helper program to draw one): the
    // operator still learns the reason from the log, and start-up goes on as after the box.
    std::cerr << "quadrimo: " << title << ": " << text << '\n'
              << "quadrimo: (no message box could be shown: " << SDL_GetError() << ")\n";
}

struct SdlSession {
    bool ok = false;
    SdlSession() {
        // SDL turns SIGINT and SIGTERM into a quit event, so a service manager ends the program
        // the same way Esc does.
        ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && TTF_Init() == 0;
    }
    ~SdlSession() {
        if (TTF_WasInit()) TTF_Quit();
        SDL_Quit();
    }
};

int wait_ms(TickCadence& cadence) {
    using namespace std::chrono;
    const auto left = cadence.wait();
    return static_cast<int>(ceil<milliseconds>(left).count());
}

}  // namespace

int run_application(const std::vector<std::string>& arguments) {
    // Every tick renders the scrolling sponsor line into a new surface of a few megabytes. Above
    // the default threshold each one would be a fresh mapping, zeroed by the kernel and unmapped
    // again; kept in the heap they are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ApplicationEvents events(std::cerr);

    FormEnvironment env;
    env.executable_dir = executable_dir();
    env.arguments = arguments;
    env.hide_pointer = [] { SDL_ShowCursor(SDL_DISABLE); };

    // Platform start: the translation engine chooses the default language before the form
    // exists, and stays installed until every thread that looks texts up has ended.
    TranslationEngine engine(env.executable_dir, show_problem);
    engine.set_language(default_language(env.environment));
    install_translator(&engine);
    struct Uninstall {
        ~Uninstall() { install_translator(nullptr); }
    } uninstall;

    // Without a desktop the scoreboard draws through KMS/DRM. When that cannot start (no screen
    // connected yet, another program holding it) SDL_Init fails, the reason goes to standard
    // error and the exit status is 1, so that a service manager starts the program again.
    if (const auto driver = video_driver_to_request(env.environment))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver->c_str());
    SdlSession sdl;
    if (!sdl.ok) {
        std::cerr << "quadrimo: cannot start the display: " << SDL_GetError() << '\n';
        return 1;
    }
    int width = 0, height = 0;
    SDL_Window* window = create_scoreboard_window(&width, &height);
    if (!window) {
        std::cerr << "quadrimo: cannot create the window: " << SDL_GetError() << '\n';
        return 1;
    }
    struct WindowGuard {
        SDL_Window* w;
        ~WindowGuard() { SDL_DestroyWindow(w); }
    } window_guard{window};

    FontLibrary fonts;
    std::optional<Renderer> renderer;
    try {
        renderer.emplace(window, fonts);
    } catch (const std::exception& e) {
        std::cerr << "quadrimo: " << e.what() << '\n';
        return 1;
    }

    TFrmInicial form(fonts, width, height, engine, env);
    TickCadence cadence;  // the timer is armed with the form
    events.run([&] { form.FormCreate(); });

    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    events.run([&] { form.FormShow(); });

    bool running = true;
    auto handle = [&](const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_KEYDOWN:
                events.run([&] {
                    if (form.FormKeyDown(static_cast<int>(e.key.keysym.sym))) running = false;
                });
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    renderer->invalidate();
                break;
            default:
                break;
        }
    };
    while (running) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms(cadence))) {
            handle(e);
            while (running && SDL_PollEvent(&e)) handle(e);
        }
        if (!running) break;
        if (cadence.due()) events.run([&] { form.TimerTimer(); });
        events.run([&] { renderer->render_if_dirty(form.design().form); });
    }

    // Ending: the server and its threads go before the state they use; nothing is written.
    form.stop_server();
    return 0;
}

}  // namespace quadrimo
