#pragma once
// Draws the component tree into the scoreboard's window. A frame is drawn only when the form
// reports a visible change, and then only over the components that changed: in a quiet game that
// is the sponsor band twice a second and the chronometer once, and only those rectangles are sent
// to the screen. A caption's text is rendered again only when that caption (or its face, width or
// alignment) changed; everything else comes from cached textures.
//
// Only what can be seen of a caption is rasterised: a line wider than its label (or than the
// screen) becomes a texture of its visible columns alone, lines below the label's bottom are not
// rendered at all. Such a cut text is rendered again when the label moves or is resized.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/components.h"
#include "display/font_library.h"
#include "display/qr_code.h"
#include "display/sdl_owners.h"
#include "platform/video.h"

namespace quadrimo {

// The scoreboard's window: borderless, covering the primary display, titled "QUADRIMO"; created
// hidden, since the form is shown only after its creation step (which may raise a message box).
// *width and *height receive the display's full size. Null on failure (see SDL_GetError). Where
// the program shows its frames on a screen of its own, the window is only where they are drawn,
// of that screen's size.
WindowPtr create_scoreboard_window(int* width, int* height, const platform::DirectScreen* screen = nullptr);

class Renderer {
public:
    // The window stays the caller's; fonts must outlive the renderer. whole_frames_twice: every
    // whole frame is sent to the screen a second time, where the first one after the window takes
    // the screen can be lost (SDL's kmsdrm driver, see render()). screen: where the window's frames
    // are shown, when SDL does not show them itself; it must outlive the renderer.
    Renderer(SDL_Window* window, FontLibrary& fonts, bool whole_frames_twice = false,
             platform::DirectScreen* screen = nullptr);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws and presents what changed when the form asks for a frame; returns whether it did.
    bool render_if_dirty(Form& form);
    // Draws and presents the whole frame unconditionally.
    void render(Form& form);
    // The window was exposed, shown or resized: the next frame is drawn and sent whole.
    void invalidate();

    SDL_Renderer* sdl_renderer() const { return renderer_.get(); }
    // How many caption texts were rendered since creation: a measure of the text cache.
    std::uint64_t texts_rendered() const { return texts_rendered_; }

private:
    struct Line {
        TexturePtr texture;
        int width = 0;  // of the whole line, as measured
        int from = 0;   // the first of the line's columns that the texture holds
        int texture_width = 0, height = 0;
    };
    // Where a text is shown: its component's rectangle and the part of it on the screen.
    struct Placement {
        SDL_Rect area{};
        SDL_Rect visible{};
        Alignment alignment = Alignment::Left;
        bool operator==(const Placement& o) const {
            return SDL_RectEquals(&area, &o.area) && SDL_RectEquals(&visible, &o.visible) && alignment == o.alignment;
        }
    };
    struct Text {
        std::string caption;
        Font font;
        int width = -1;
        bool wrap = false;
        std::vector<Line> lines;
        int line_height = 0;
        // Whether only part of the text was rendered, for the placement below.
        bool cut = false;
        Placement placement;
    };

    // What a component looked like when it was last sent to the screen.
    struct Drawn {
        std::uint64_t revision = 0;
        SDL_Rect rect{};
        bool showing = false;
    };

    void attach_to_window_surface();
    // Sends the window's surface to the screen: the areas given, or all of it when there are none.
    void present(const std::vector<SDL_Rect>& areas);
    void draw_region(Form& form, const SDL_Rect& region);
    // The rectangles whose content changed since the last frame; all of the window when that is
    // simpler. Records the current look of every component.
    std::vector<SDL_Rect> changed_regions(Form& form);
    void draw(Component& c, const SDL_Rect& clip, int origin_x, int origin_y);
    void draw_label(Label& l, const SDL_Rect& area, const SDL_Rect& clip);
    void draw_panel_caption(Component& p, const SDL_Rect& area, const SDL_Rect& clip);
    void draw_image(Image& img, const SDL_Rect& area, const SDL_Rect& clip);
    void draw_qr_code(const QrCode& code, const SDL_Rect& area, const SDL_Rect& clip);
    Text& text_for(const Component& c, bool wrap, int width, const Placement& placement);
    // The part of area that lies on the window.
    SDL_Rect on_screen(const SDL_Rect& area) const;

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's own; SDL frees it
    // Before the textures, so that it is destroyed after them: they belong to it.
    RendererPtr renderer_;
    FontLibrary& fonts_;
    std::unordered_map<const Component*, Drawn> drawn_;
    bool whole_ = true;
    bool whole_frames_twice_ = false;
    platform::DirectScreen* screen_ = nullptr;
    std::unordered_map<const Component*, Text> texts_;
    std::unordered_map<const unsigned char*, TexturePtr> pictures_;
    std::uint64_t texts_rendered_ = 0;
};

}  // namespace quadrimo
