// Opens a window, draws one line of text with SDL2_ttf from the font file beside the program,
// reads the picture back and reports how many pixels the text lit.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The deleter is the type of a lambda without captures, so the pointer stores no function beside
// the object, and Free is not called on null.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// SDL2_ttf reports through SDL's error text too, so this serves both libraries; the 1 becomes the
// exit code.
int fail(const char* what) {
    std::printf("smoke-window: FAILED %s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    if (TTF_Init() != 0) return fail("TTF_Init");
    // The caller owns this string and must release it with SDL_free. When it is null, the font is
    // looked for in the current folder.
    const std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), SDL_free);
    const std::string font_path = std::string(base ? base.get() : "") + "DejaVuSans.ttf";

    Owned<SDL_Window, SDL_DestroyWindow> window(
        SDL_CreateWindow("QUADRIMO smoke", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 120, 0));
    if (!window) return fail("SDL_CreateWindow");
    Owned<SDL_Renderer, SDL_DestroyRenderer> renderer(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) return fail("SDL_CreateRenderer");
    Owned<TTF_Font, TTF_CloseFont> font(TTF_OpenFont(font_path.c_str(), 48));
    if (!font) return fail(font_path.c_str());
    // The two escaped bytes are one accented letter in UTF-8, so the line needs more than ASCII
    // from the font.
    Owned<SDL_Surface, SDL_FreeSurface> text(
        TTF_RenderUTF8_Blended(font.get(), "GR\xc3\x8aMIO 78", SDL_Color{255, 255, 0, 255}));
    if (!text) return fail("TTF_RenderUTF8_Blended");
    Owned<SDL_Texture, SDL_DestroyTexture> texture(SDL_CreateTextureFromSurface(renderer.get(), text.get()));
    if (!texture) return fail("SDL_CreateTextureFromSurface");

    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 128, 255);
    SDL_RenderClear(renderer.get());
    const SDL_Rect where{10, 10, text->w, text->h};
    SDL_RenderCopy(renderer.get(), texture.get(), nullptr, &where);

    std::vector<Uint32> pixels(static_cast<size_t>(480 * 120));
    // Read before the present, after which the back buffer's content is no longer defined. A row
    // is 480 pixels of 4 bytes, 1920 in all.
    if (SDL_RenderReadPixels(renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 480 * 4) != 0)
        return fail("SDL_RenderReadPixels");
    SDL_RenderPresent(renderer.get());
    int lit = 0;
    // Red is in bits 16 to 23: 0xFFFFFF00 gives 255 and counts, 0xFF000080 gives 0. A blended edge
    // pixel counts from 129 up.
    for (const Uint32 pixel : pixels) lit += ((pixel >> 16) & 0xff) > 128;  // yellow has red, navy none

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer.get(), &info);
    std::printf("smoke-window: %s renderer, text %dx%d, %d pixels lit\n", info.name, text->w, text->h, lit);
    std::fflush(stdout);
    // Released by hand, because the owners would otherwise do it at the end of main, after both
    // libraries have shut down. The texture goes before the renderer it belongs to.
    texture.reset();
    renderer.reset();
    window.reset();
    font.reset();
    TTF_Quit();
    SDL_Quit();
    return lit > 0 ? 0 : 1;
}
