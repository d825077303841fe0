#include "display/renderer.h"

#include <algorithm>
#include <stdexcept>

namespace quadrimo {
namespace {

bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
    return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

void fill(SDL_Renderer* r, const SDL_Rect& area, Color c) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(r, &area);
}

}  // namespace

WindowPtr create_scoreboard_window(int* width, int* height, const platform::DirectScreen* screen) {
    // Two small updates a second need no GPU. Kiosk PCs often have none, and there an OpenGL
    // window surface runs on a software rasteriser costing several times the CPU and about
    // 100 MB more memory than the plain shared-memory surface. The environment variable of the
    // same name still overrides this choice.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect display{};
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (screen) {
        display = SDL_Rect{0, 0, screen->width(), screen->height()};
    } else {
        if (SDL_GetDisplayBounds(0, &display) != 0) return nullptr;
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    WindowPtr w(SDL_CreateWindow("QUADRIMO", display.x, display.y, display.w, display.h, flags));
    if (w) {
        if (width) *width = display.w;
        if (height) *height = display.h;
    }
    return w;
}

Renderer::Renderer(SDL_Window* window, FontLibrary& fonts, bool whole_frames_twice, platform::DirectScreen* screen)
    : window_(window), fonts_(fonts), whole_frames_twice_(whole_frames_twice), screen_(screen) {
    attach_to_window_surface();
}

// Drawing goes straight into the window's surface, so that a frame can send the screen just the
// rectangles that changed. The surface is replaced when the window changes size; the textures
// belong to the renderer drawing into it, so they go with it.
void Renderer::attach_to_window_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) throw std::runtime_error(std::string("SDL_GetWindowSurface: ") + SDL_GetError());
    if (surface == surface_ && renderer_) return;
    // The screen takes the surface's rows as they are: 32-bit pixels, 0x00RRGGBB.
    if (screen_ && surface->format->format != SDL_PIXELFORMAT_RGB888)
        throw std::runtime_error(std::string("the window's pixels are ") + SDL_GetPixelFormatName(surface->format->format) +
                                 ", which the screen does not take");
    texts_.clear();
    pictures_.clear();
    renderer_.reset(SDL_CreateSoftwareRenderer(surface));
    if (!renderer_) throw std::runtime_error(std::string("SDL_CreateSoftwareRenderer: ") + SDL_GetError());
    surface_ = surface;
    whole_ = true;
}

void Renderer::invalidate() {
    // After a resize the window's surface is a new one, possibly at the old address.
    surface_ = nullptr;
    whole_ = true;
}

bool Renderer::render_if_dirty(Form& form) {
    if (!form.take_dirty() && !whole_) return false;
    attach_to_window_surface();
    const std::vector<SDL_Rect> regions = changed_regions(form);
    if (whole_) {
        render(form);
        return true;
    }
    for (const SDL_Rect& r : regions) draw_region(form, r);
    if (!regions.empty()) present(regions);
    return true;
}

void Renderer::render(Form& form) {
    attach_to_window_surface();
    changed_regions(form);
    draw_region(form, SDL_Rect{0, 0, form.width(), form.height()});
    present({});
    // Under SDL 2.26's kmsdrm driver the first present after the window takes the screen never
    // reaches it, and the start screen, which does not change, would stay black: the second
    // present shows the frame.
    if (whole_frames_twice_) present({});
    whole_ = false;
    form.take_dirty();
}

void Renderer::present(const std::vector<SDL_Rect>& areas) {
    if (areas.empty())
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
    if (!screen_) return;
    std::vector<platform::ScreenArea> on_screen;
    if (areas.empty()) on_screen.push_back({0, 0, surface_->w, surface_->h});
    for (const SDL_Rect& r : areas) on_screen.push_back({r.x, r.y, r.w, r.h});
    screen_->show(surface_->pixels, static_cast<std::size_t>(surface_->pitch), on_screen.data(), on_screen.size());
}

std::vector<SDL_Rect> Renderer::changed_regions(Form& form) {
    std::vector<SDL_Rect> regions;
    auto add = [&regions](const SDL_Rect& r) {
        if (r.w > 0 && r.h > 0) regions.push_back(r);
    };
    for_each_component(form, [&](Component& c) {
        const Rect b = c.screen_bounds();
        const Drawn now{c.revision(), SDL_Rect{b.left, b.top, b.width, b.height}, c.showing()};
        auto [it, fresh] = drawn_.try_emplace(&c, now);
        Drawn& before = it->second;
        if (fresh) {
            if (now.showing) whole_ = true;
            return;
        }
        const bool moved = !SDL_RectEquals(&before.rect, &now.rect);
        if (before.revision != now.revision || moved || before.showing != now.showing) {
            if (before.showing) add(before.rect);
            if (now.showing && (moved || !before.showing)) add(now.rect);
        }
        before = now;
    });
    // Many scattered rectangles cost more to draw one by one than the whole screen once.
    if (regions.size() > 8) whole_ = true;
    return regions;
}

void Renderer::draw_region(Form& form, const SDL_Rect& region) {
    SDL_RenderSetClipRect(renderer_.get(), &region);
    fill(renderer_.get(), region, form.background());
    draw(form, region, 0, 0);
    SDL_RenderSetClipRect(renderer_.get(), nullptr);
}

void Renderer::draw(Component& c, const SDL_Rect& clip, int origin_x, int origin_y) {
    // Within one parent, labels and the image lie under the panels, and a later panel lies
    // above an earlier one.
    auto draw_child = [&](Component& child) {
        if (!child.visible()) return;
        SDL_Rect area{origin_x + child.left(), origin_y + child.top(), child.width(), child.height()};
        SDL_Rect inner;
        if (!intersect(area, clip, inner)) return;
        switch (child.kind()) {
            case Component::Kind::Label: draw_label(static_cast<Label&>(child), area, inner); break;
            case Component::Kind::Image: draw_image(static_cast<Image&>(child), area, inner); break;
            case Component::Kind::QrCode: draw_qr_code(static_cast<QrCode&>(child), area, inner); break;
            case Component::Kind::Panel:
                SDL_RenderSetClipRect(renderer_.get(), &inner);
                fill(renderer_.get(), area, child.background());
                draw_panel_caption(child, area, inner);
                draw(child, inner, area.x, area.y);
                break;
            case Component::Kind::Form: break;
        }
    };
    for (auto& child : c.children())
        if (child->kind() != Component::Kind::Panel) draw_child(*child);
    for (auto& child : c.children())
        if (child->kind() == Component::Kind::Panel) draw_child(*child);
}

SDL_Rect Renderer::on_screen(const SDL_Rect& area) const {
    const SDL_Rect window{0, 0, surface_ ? surface_->w : 0, surface_ ? surface_->h : 0};
    SDL_Rect visible;
    if (!intersect(area, window, visible)) return SDL_Rect{area.x, area.y, 0, 0};
    return visible;
}

namespace {

// Where a line of the given width starts within an area of area_width.
int line_offset(Alignment alignment, int area_width, int line_width) {
    if (alignment == Alignment::Center) return (area_width - line_width) / 2;
    if (alignment == Alignment::Right) return area_width - line_width;
    return 0;
}

}  // namespace

Renderer::Text& Renderer::text_for(const Component& c, bool wrap, int width, const Placement& placement) {
    Text& t = texts_[&c];
    if (t.caption == c.caption() && t.font == c.font() && t.wrap == wrap && t.width == width &&
        (!t.cut || t.placement == placement))
        return t;
    t.lines.clear();
    t.caption = c.caption();
    t.font = c.font();
    t.wrap = wrap;
    t.width = width;
    t.placement = placement;
    t.cut = false;
    t.line_height = fonts_.line_height(c.font());
    const SDL_Rect& area = placement.area;
    const SDL_Rect& visible = placement.visible;
    int top = area.y;
    for (const std::string& line : layout_lines(fonts_, c.font(), c.caption(), width, wrap)) {
        Line l;
        const bool row_visible = top < visible.y + visible.h && top + t.line_height > visible.y;
        top += t.line_height;
        if (!row_visible) {
            t.cut = true;
            t.lines.push_back(std::move(l));
            continue;
        }
        l.width = fonts_.text_width(c.font(), line);
        // The line's columns that fall on the visible part of the area.
        const int x = area.x + line_offset(placement.alignment, area.w, l.width);
        const int from = std::max(0, visible.x - x);
        const int to = std::min(l.width, visible.x + visible.w - x);
        SurfacePtr s;
        if (from == 0 && to == l.width) {
            s = fonts_.render_line(c.font(), line);
        } else {
            t.cut = true;
            s = fonts_.render_line_part(c.font(), line, from, to);
        }
        if (s) {
            l.texture.reset(SDL_CreateTextureFromSurface(renderer_.get(), s.get()));
            l.from = from;
            l.texture_width = s->w;
            l.height = s->h;
        }
        t.lines.push_back(std::move(l));
    }
    ++texts_rendered_;
    return t;
}

void Renderer::draw_label(Label& l, const SDL_Rect& area, const SDL_Rect& clip) {
    SDL_RenderSetClipRect(renderer_.get(), &clip);
    // Labels are opaque: their own colour, or their parent's.
    fill(renderer_.get(), area, l.background());
    // Only word wrapping depends on the width, so other labels keep their texture when resized.
    Text& t =
        text_for(l, l.word_wrap(), l.word_wrap() ? l.width() : 0, Placement{area, on_screen(area), l.alignment()});
    int y = area.y;
    for (const Line& line : t.lines) {
        if (line.texture) {
            const int x = area.x + line_offset(l.alignment(), area.w, line.width) + line.from;
            SDL_Rect dst{x, y, line.texture_width, line.height};
            SDL_RenderCopy(renderer_.get(), line.texture.get(), nullptr, &dst);
        }
        y += t.line_height;
        if (y >= clip.y + clip.h) break;
    }
}

void Renderer::draw_panel_caption(Component& p, const SDL_Rect& area, const SDL_Rect& clip) {
    if (p.caption().empty()) return;
    // One line, centred both ways: the rows it covers are the ones to look at.
    const int height = fonts_.line_height(p.font());
    const SDL_Rect row{area.x, area.y + (area.h - height) / 2, area.w, height};
    Text& t = text_for(p, false, 0, Placement{row, on_screen(row), Alignment::Center});
    if (t.lines.empty() || !t.lines.front().texture) return;
    const Line& line = t.lines.front();
    SDL_RenderSetClipRect(renderer_.get(), &clip);
    SDL_Rect dst{row.x + line_offset(Alignment::Center, row.w, line.width) + line.from, row.y, line.texture_width,
                 line.height};
    SDL_RenderCopy(renderer_.get(), line.texture.get(), nullptr, &dst);
}

void Renderer::draw_image(Image& img, const SDL_Rect& area, const SDL_Rect& clip) {
    const Image::Picture& pic = img.picture();
    if (!pic.data || pic.size == 0) return;
    TexturePtr& tex = pictures_[pic.data];
    if (!tex) {
        SDL_RWops* rw = SDL_RWFromConstMem(pic.data, static_cast<int>(pic.size));
        // SDL_LoadBMP_RW closes rw itself (its second argument).
        if (const SurfacePtr s{SDL_LoadBMP_RW(rw, 1)})
            tex.reset(SDL_CreateTextureFromSurface(renderer_.get(), s.get()));
        if (!tex) return;
    }
    SDL_RenderSetClipRect(renderer_.get(), &clip);
    SDL_Rect dst = area;
    if (!img.stretch()) SDL_QueryTexture(tex.get(), nullptr, nullptr, &dst.w, &dst.h);
    SDL_RenderCopy(renderer_.get(), tex.get(), nullptr, &dst);
}

void Renderer::draw_qr_code(const QrCode& code, const SDL_Rect& area, const SDL_Rect& clip) {
    SDL_RenderSetClipRect(renderer_.get(), &clip);
    fill(renderer_.get(), area, code.background());
    const int side = code.side();
    if (side == 0) return;
    // Whole pixels per module, the symbol centred in what is left over.
    const int scale = std::min(area.w, area.h) / side;
    if (scale < 1) return;
    const int x0 = area.x + (area.w - scale * side) / 2 + QrCode::quiet_zone * scale;
    const int y0 = area.y + (area.h - scale * side) / 2 + QrCode::quiet_zone * scale;
    std::vector<SDL_Rect> dark;
    for (int y = 0; y < code.modules(); ++y)
        for (int x = 0; x < code.modules(); ++x)
            if (code.dark(x, y)) dark.push_back(SDL_Rect{x0 + x * scale, y0 + y * scale, scale, scale});
    const Color c = code.font().color;
    SDL_SetRenderDrawColor(renderer_.get(), c.r, c.g, c.b, 255);
    SDL_RenderFillRects(renderer_.get(), dark.data(), static_cast<int>(dark.size()));
}

}  // namespace quadrimo
