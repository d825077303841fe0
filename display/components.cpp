#include "display/components.h"

#include <algorithm>

namespace quadrimo {

Component::Component(std::string name) : name_(std::move(name)) {}

Component::~Component() = default;

void Component::adopt(std::unique_ptr<Component> child) {
    child->parent_ = this;
    Component& c = *child;
    children_.push_back(std::move(child));
    if (c.align_ != Align::None) arrange();
    if (c.showing()) c.notify_shown();
    update();
}

Form* Component::form() {
    Component* c = this;
    while (c->parent_) c = c->parent_;
    return c->kind() == Kind::Form ? static_cast<Form*>(c) : nullptr;
}

bool Component::showing() const {
    for (const Component* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void Component::update(Change what) {
    ++revision_;
    // A form's own placement is the window's, which is always seen.
    const bool seen = what == Change::Content ? showing() : !parent_ || parent_->showing();
    if (seen)
        if (Form* f = form()) f->mark_dirty();
}

Rect Component::screen_bounds() const {
    Rect r = bounds_;
    for (const Component* p = parent_; p && p->parent_; p = p->parent_) {
        r.left += p->bounds_.left;
        r.top += p->bounds_.top;
    }
    return r;
}

void Component::set_bounds(const Rect& r) {
    set_bounds_internal(r);
    // A client-aligned child cannot be moved or sized away from the area it fills.
    if (align_ == Align::Client && parent_) parent_->arrange();
}

void Component::set_bounds_internal(const Rect& r) {
    if (r == bounds_) return;
    Rect old = bounds_;
    bounds_ = r;
    update(Change::Placement);
    bounds_changed(old);
}

void Component::bounds_changed(const Rect& old) {
    bool resized = old.width != bounds_.width || old.height != bounds_.height;
    if (!resized) return;
    arrange();
    if (parent_ && align_ == Align::Top && parent_->shown_once_) parent_->arrange();
}

void Component::arrange() {
    if (arranging_) return;
    arranging_ = true;
    int y = 0;
    // Top-aligned children keep the places they were given until this component is first shown.
    if (shown_once_) {
        for (auto& c : children_) {
            if (c->align_ != Align::Top || !c->visible_) continue;
            c->set_bounds_internal({0, y, bounds_.width, c->bounds_.height});
            y += c->bounds_.height;
        }
    }
    for (auto& c : children_) {
        if (c->align_ != Align::Client) continue;
        c->set_bounds_internal({0, y, bounds_.width, std::max(0, bounds_.height - y)});
    }
    arranging_ = false;
}

void Component::first_shown() { arrange(); }

void Component::notify_shown() {
    if (!shown_once_) {
        shown_once_ = true;
        first_shown();
    }
    for (auto& c : children_)
        if (c->visible_) c->notify_shown();
}

void Component::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    update(Change::Placement);
    if (v && showing()) notify_shown();
    if (parent_ && align_ != Align::None) parent_->arrange();
}

void Component::set_align(Align a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->arrange();
}

void Component::set_color(std::optional<Color> c) {
    if (c == color_) return;
    color_ = c;
    // Children without a colour of their own show this one.
    for_each_component(*this, [](Component& x) { x.update(); });
}

Color Component::background() const {
    for (const Component* c = this; c; c = c->parent_)
        if (c->color_) return *c->color_;
    return black;
}

void Component::set_font(const Font& f) {
    if (f == font_) return;
    font_ = f;
    update();
    font_changed();
}

void Component::set_font_face(std::string face) {
    Font f = font_;
    f.face = std::move(face);
    set_font(f);
}

void Component::set_font_size(int points) {
    Font f = font_;
    f.size = points;
    set_font(f);
}

void Component::set_font_bold(bool bold) {
    Font f = font_;
    f.bold = bold;
    set_font(f);
}

void Component::set_font_color(Color c) {
    Font f = font_;
    f.color = c;
    set_font(f);
}

void Component::set_caption(std::string text) {
    if (text == caption_) return;
    caption_ = std::move(text);
    update();
    caption_changed();
}

Form::Form(std::string name, TextMetrics& metrics, int width, int height)
    : Component(std::move(name)), metrics_(&metrics) {
    set_bounds_internal({0, 0, width, height});
    // Built hidden, like a form being loaded: children are not "shown" until the form is.
    set_visible(false);
}

void Label::set_auto_size(bool v) {
    if (v == auto_size_) return;
    auto_size_ = v;
    measure();
}

void Label::set_word_wrap(bool v) {
    if (v == word_wrap_) return;
    word_wrap_ = v;
    update();
    measure();
}

void Label::set_alignment(Alignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    update();
}

void Label::caption_changed() { measure(); }
void Label::font_changed() { measure(); }

void Label::measure() {
    if (!auto_size_) return;
    Form* f = form();
    if (!f) return;
    TextMetrics& m = f->metrics();
    auto lines = layout_lines(m, font(), caption(), width(), word_wrap_);
    int w = 0;
    for (const auto& line : lines) w = std::max(w, m.text_width(font(), line));
    int h = static_cast<int>(lines.size()) * m.line_height(font());
    set_bounds({left(), top(), w, h});
}

void Image::set_picture(const Picture& p) {
    if (p.data == picture_.data && p.size == picture_.size && p.width == picture_.width && p.height == picture_.height)
        return;
    picture_ = p;
    update();
}

void Image::set_stretch(bool v) {
    if (v == stretch_) return;
    stretch_ = v;
    update();
}

std::vector<std::string> layout_lines(TextMetrics& metrics, const Font& font, std::string_view text, int width,
                                      bool word_wrap) {
    std::vector<std::string_view> paragraphs;
    for (;;) {
        auto lf = text.find('\n');
        if (lf == std::string_view::npos) {
            paragraphs.push_back(text);
            break;
        }
        auto end = (lf > 0 && text[lf - 1] == '\r') ? lf - 1 : lf;
        paragraphs.push_back(text.substr(0, end));
        text.remove_prefix(lf + 1);
    }

    std::vector<std::string> lines;
    for (auto para : paragraphs) {
        if (!word_wrap) {
            lines.emplace_back(para);
            continue;
        }
        std::vector<std::string_view> words;
        for (;;) {
            auto sp = para.find(' ');
            words.push_back(para.substr(0, sp));
            if (sp == std::string_view::npos) break;
            para.remove_prefix(sp + 1);
        }
        int limit = width;
        for (auto w : words) limit = std::max(limit, metrics.text_width(font, w));
        std::string current;
        bool started = false;
        for (auto w : words) {
            if (!started) {
                current.assign(w);
                started = true;
                continue;
            }
            std::string candidate = current + ' ' + std::string(w);
            if (metrics.text_width(font, candidate) <= limit) {
                current = std::move(candidate);
            } else {
                lines.push_back(std::move(current));
                current.assign(w);
            }
        }
        lines.push_back(std::move(current));
    }
    return lines;
}

void for_each_component(Component& root, const std::function<void(Component&)>& fn) {
    fn(root);
    for (auto& c : root.children()) for_each_component(*c, fn);
}

}  // namespace quadrimo
