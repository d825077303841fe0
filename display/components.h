#pragma once
// The small component model the screens are built from: a form, panels, labels and an image.
// It holds geometry, colours, faces and captions, measures auto-sized labels through a
// TextMetrics, arranges top- and client-aligned children, and tells the renderer when something
// visible has changed. It draws nothing itself.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/text_metrics.h"

namespace quadrimo {

class Form;

enum class Align { None, Top, Client };
enum class Alignment { Left, Right, Center };

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Component {
public:
    enum class Kind { Form, Panel, Label, Image, QrCode };

    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual Kind kind() const = 0;
    const std::string& name() const { return name_; }
    Component* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Component>>& children() const { return children_; }
    Form* form();

    // Creates a child owned by this component, after the existing ones.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto child = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
        T& ref = *child;
        adopt(std::move(child));
        return ref;
    }

    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width; }
    int height() const { return bounds_.height; }
    const Rect& bounds() const { return bounds_; }
    void set_left(int v) { set_bounds({v, bounds_.top, bounds_.width, bounds_.height}); }
    void set_top(int v) { set_bounds({bounds_.left, v, bounds_.width, bounds_.height}); }
    void set_width(int v) { set_bounds({bounds_.left, bounds_.top, v, bounds_.height}); }
    void set_height(int v) { set_bounds({bounds_.left, bounds_.top, bounds_.width, v}); }
    void set_bounds(const Rect& r);
    // The rectangle in the form's coordinates.
    Rect screen_bounds() const;

    bool visible() const { return visible_; }
    void set_visible(bool v);
    // Visible itself and through every ancestor.
    bool showing() const;

    Align align() const { return align_; }
    void set_align(Align a);

    // The background: the component's own colour, or its parent's when it has none.
    const std::optional<Color>& color() const { return color_; }
    void set_color(std::optional<Color> c);
    Color background() const;

    const Font& font() const { return font_; }
    void set_font(const Font& f);
    void set_font_face(std::string face);
    void set_font_size(int points);
    void set_font_bold(bool bold);
    void set_font_color(Color c);

    // The text property (caption) as Windows-1252 bytes. The image has none.
    virtual bool has_caption() const { return true; }
    const std::string& caption() const { return caption_; }
    void set_caption(std::string text);

    // Changes every time something that the renderer draws of this component changes.
    std::uint64_t revision() const { return revision_; }

protected:
    Component(std::string name);

    // What a change touches. Content is drawn by the component itself (caption, face, colour,
    // picture) and is seen only while it shows; Placement (where it is, whether it is there)
    // covers or uncovers its parent too, so it is seen whenever the parent shows.
    enum class Change { Content, Placement };
    // Every change of what the renderer draws passes here: it is counted, and a frame is asked for
    // when the change can be seen.
    void update(Change what = Change::Content);
    virtual void caption_changed() {}
    virtual void font_changed() {}
    virtual void bounds_changed(const Rect& old);
    virtual void first_shown();
    // Lays out the top- and client-aligned children.
    void arrange();
    void set_bounds_internal(const Rect& r);

private:
    void adopt(std::unique_ptr<Component> child);
    void notify_shown();

    std::string name_;
    Component* parent_ = nullptr;
    std::vector<std::unique_ptr<Component>> children_;
    Rect bounds_;
    bool visible_ = true;
    bool shown_once_ = false;
    bool arranging_ = false;
    Align align_ = Align::None;
    std::optional<Color> color_;
    Font font_;
    std::string caption_;
    std::uint64_t revision_ = 0;
};

// The root: the window's client area of W x H pixels. It owns the measuring and the flag that
// tells the renderer a frame is due.
class Form : public Component {
public:
    Form(std::string name, TextMetrics& metrics, int width, int height);
    Kind kind() const override { return Kind::Form; }

    TextMetrics& metrics() { return *metrics_; }
    void mark_dirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Returns whether a frame is due and clears the request.
    bool take_dirty() {
        bool d = dirty_;
        dirty_ = false;
        return d;
    }

private:
    TextMetrics* metrics_;
    bool dirty_ = true;
};

class Panel : public Component {
public:
    Kind kind() const override { return Kind::Panel; }

private:
    friend class Component;
    explicit Panel(std::string name) : Component(std::move(name)) {}
};

class Label : public Component {
public:
    Kind kind() const override { return Kind::Label; }

    bool auto_size() const { return auto_size_; }
    void set_auto_size(bool v);
    bool word_wrap() const { return word_wrap_; }
    void set_word_wrap(bool v);
    Alignment alignment() const { return alignment_; }
    void set_alignment(Alignment a);

protected:
    void caption_changed() override;
    void font_changed() override;

private:
    friend class Component;
    explicit Label(std::string name) : Component(std::move(name)) {}
    void measure();

    bool auto_size_ = false;
    bool word_wrap_ = false;
    Alignment alignment_ = Alignment::Left;
};

class Image : public Component {
public:
    Kind kind() const override { return Kind::Image; }
    bool has_caption() const override { return false; }

    // The encoded picture (BMP bytes); the data must outlive the component.
    struct Picture {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        int width = 0, height = 0;
    };
    const Picture& picture() const { return picture_; }
    void set_picture(const Picture& p);
    bool stretch() const { return stretch_; }
    void set_stretch(bool v);

private:
    friend class Component;
    explicit Image(std::string name) : Component(std::move(name)) {}
    Picture picture_;
    bool stretch_ = false;
};

// The lines a label shows for a text within a width: broken at every CR LF and, when word
// wrapping, at blanks. A single word wider than the width widens the layout to that word.
// An empty text is one empty line. Drawing and measuring both use this.
std::vector<std::string> layout_lines(TextMetrics& metrics, const Font& font, std::string_view text, int width,
                                      bool word_wrap);

// Visits root and every component below it, parents before children, in the order of the tree.
void for_each_component(Component& root, const std::function<void(Component&)>& fn);

}  // namespace quadrimo
