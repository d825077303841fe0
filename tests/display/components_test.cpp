/*
 * Builds a small tree of display components without a window and checks how labels size
 * themselves, how aligned children are placed and which changes ask for a new frame. Tests change
 * a component, then read back its bounds, its revision or the form's dirty flag. That flag is
 * shared by the whole form and take_dirty() both returns and clears it, so it is emptied just
 * before the change under test. A new caption or face measures an auto-sized label within the
 * width it has at that moment, so the order of set_width() and set_caption() decides the result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "display/components.h"
#include "display/qr_code.h"
#include "fake_metrics.h"

namespace quadrimo {
namespace {

using testing::FakeMetrics;

// A shown form with one panel; a 16-pixel face (12 points) is 8 pixels per byte.
class Components : public ::testing::Test {
protected:
    Components() : form("form", metrics, 800, 600) {
        panel = &form.add<Panel>("panel");
        panel->set_bounds({10, 20, 300, 400});
        panel->set_color(black);
        form.set_visible(true);
    }
    Label& auto_label(bool wrap, int width) {
        // The number of children before the add makes the name distinct: the first label in an
        // empty panel is "label0".
        Label& l = panel->add<Label>("label" + std::to_string(panel->children().size()));
        l.set_font({"LED Counter 7", 12, false, lime});
        l.set_word_wrap(wrap);
        l.set_auto_size(true);
        l.set_width(width);  // measured only at the next change of text or face
        return l;
    }
    // Declared before the form, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the metrics outlast the form.
    FakeMetrics metrics;
    Form form;
    Panel* panel;
};

TEST_F(Components, AutoSizeWrapsWithinTheWidthItHasAndTakesTheWidestLine) {
    Label& l = auto_label(true, 100);
    // All three words are 14 bytes, 112 pixels, too wide for 100. Two words with their blank are 9
    // bytes, 72 pixels, so the text takes two lines.
    l.set_caption("AAAA BBBB CCCC");  // 32 pixels a word, 72 for two
    EXPECT_EQ(l.height(), 2 * 16);
    EXPECT_EQ(l.width(), 72);
    // Measured again within the 72 pixels it now has: "AAAA BBBB" still fits.
    l.set_caption("DDDD EEEE FFFF");
    EXPECT_EQ(l.height(), 2 * 16);
    EXPECT_EQ(l.width(), 72);
}

TEST_F(Components, ASingleWordWiderThanTheWidthWidensTheLayout) {
    Label& l = auto_label(true, 20);
    l.set_caption("INICIANDO");
    EXPECT_EQ(l.width(), 72);
    EXPECT_EQ(l.height(), 16);
    // The first measurement left the label 72 wide, so the narrow width has to be put back before
    // the next caption is measured.
    l.set_width(20);
    // "AB CD" takes 40 of the 72 pixels. Adding the long word would make 15 bytes, 120 pixels, so
    // that word goes to a second line.
    l.set_caption("AB CD EFGHIJKLM");
    EXPECT_EQ(l.width(), 72) << "the long word sets the width the short ones wrap in";
    EXPECT_EQ(l.height(), 2 * 16) << "\"AB CD\" shares one line";
}

TEST_F(Components, LinesBreakAtCrLfAndAnEmptyTextIsOneLine) {
    Label& l = auto_label(false, 10);
    // The closing CR LF opens a third, empty line, which counts in the height. The widest line,
    // "ABCD", gives 4 * 8 = 32 pixels.
    l.set_caption("AB\r\nABCD\r\n");
    EXPECT_EQ(l.height(), 3 * 16);
    EXPECT_EQ(l.width(), 32);
    l.set_caption("");
    EXPECT_EQ(l.height(), 16);
    EXPECT_EQ(l.width(), 0);
}

TEST_F(Components, SettingTheWidthAfterwardsDoesNotMeasureAgain) {
    Label& l = auto_label(true, 40);
    // Nine bytes need 72 pixels and only 40 are there, so the words go on two lines. Widening the
    // label below leaves that height of 32 standing.
    l.set_caption("AAAA BBBB");
    ASSERT_EQ(l.height(), 32);
    l.set_width(500);
    EXPECT_EQ(l.width(), 500);
    EXPECT_EQ(l.height(), 32);
    // A face change measures within the 500 pixels it now has.
    l.set_font_size(9);
    // Nine points are 12 pixels a line and 6 a byte, so the 54 pixels of text now fit on one line.
    EXPECT_EQ(l.height(), 12);
    EXPECT_EQ(l.width(), 9 * 6);
}

TEST_F(Components, AFixedSizeLabelKeepsItsSize) {
    Label& l = panel->add<Label>("fixed");
    // Auto-size is not turned on for this label, so neither the long caption nor the large face
    // may touch these bounds.
    l.set_bounds({0, 0, 30, 10});
    l.set_caption("A TEXT WIDER THAN THIRTY PIXELS");
    l.set_font_size(40);
    EXPECT_EQ(l.bounds(), (Rect{0, 0, 30, 10}));
}

TEST_F(Components, SettingTheSameCaptionOrFaceChangesNothing) {
    Label& l = auto_label(false, 10);
    l.set_caption("SAME");
    // Adding and filling the label has already asked for a frame. Without clearing that request
    // the check for no new frame could not hold.
    form.take_dirty();
    const auto revision = l.revision();
    const int calls = metrics.calls;
    l.set_caption("SAME");
    l.set_font(l.font());
    l.set_font_face("LED Counter 7");
    EXPECT_EQ(l.revision(), revision);
    EXPECT_EQ(metrics.calls, calls) << "no new measurement";
    EXPECT_FALSE(form.dirty()) << "no new frame";
    l.set_caption("OTHER");
    EXPECT_TRUE(form.dirty());
}

TEST_F(Components, ChangesOfAHiddenComponentAskForNoFrame) {
    Label& l = auto_label(false, 10);
    panel->set_visible(false);
    form.take_dirty();
    l.set_caption("SCROLLED");
    EXPECT_FALSE(form.dirty());
    // The caption changed while hidden asked for nothing, so showing the panel must itself ask for
    // the frame that brings the new text to the screen.
    panel->set_visible(true);
    EXPECT_TRUE(form.dirty());
}

// Every setter counts a change and asks for a frame by one rule: what a component draws itself is
// seen only while it shows, where it is and whether it is there whenever its parent shows.
TEST_F(Components, EveryChangeIsCountedAndAsksForAFrameWhenItCanBeSeen) {
    static const unsigned char pixels[4] = {};
    struct Case {
        const char* change;
        std::function<void(Label&)> apply;
        bool seen_while_hidden;
    };
    const Case cases[] = {
        {"caption", [](Label& l) { l.set_caption("NEW"); }, false},
        {"face", [](Label& l) { l.set_font_size(30); }, false},
        {"colour", [](Label& l) { l.set_color(navy); }, false},
        {"alignment", [](Label& l) { l.set_alignment(Alignment::Right); }, false},
        {"bounds", [](Label& l) { l.set_left(l.left() + 5); }, true},
        {"visibility", [](Label& l) { l.set_visible(!l.visible()); }, true},
    };
    for (const Case& c : cases) {
        // A fresh label for each round keeps the cases apart, and its name tells the visible round
        // from the hidden one.
        for (const bool hidden : {false, true}) {
            Label& l = panel->add<Label>(std::string(c.change) + (hidden ? "-hidden" : ""));
            l.set_bounds({0, 0, 50, 20});
            l.set_visible(!hidden);
            form.take_dirty();
            const auto revision = l.revision();
            c.apply(l);
            EXPECT_NE(l.revision(), revision) << c.change;
            // A visible label asks for a frame on each of the six changes; a hidden one does so
            // just for its bounds and its visibility.
            EXPECT_EQ(form.take_dirty(), !hidden || c.seen_while_hidden) << c.change << (hidden ? " hidden" : "");
            // The parent hidden: nothing of it is seen.
            panel->set_visible(false);
            // Hiding the panel asks for a frame of its own, which must be cleared before the label
            // is changed again.
            form.take_dirty();
            // The bounds and visibility cases really change again here, as the left edge moves
            // another 5 pixels and the visibility flips back, yet no frame may be asked for.
            c.apply(l);
            EXPECT_FALSE(form.take_dirty()) << c.change << " under a hidden parent";
            // The panel is shared by all rounds, so it must be showing again before the next one
            // starts.
            panel->set_visible(true);
        }
    }
    Image& image = panel->add<Image>("image");
    form.take_dirty();
    image.set_picture({pixels, sizeof pixels, 1, 1});
    EXPECT_TRUE(form.take_dirty());
    const auto revision = image.revision();
    image.set_picture({pixels, sizeof pixels, 1, 1});
    EXPECT_EQ(image.revision(), revision) << "the same picture changes nothing";
    EXPECT_FALSE(form.take_dirty());
}

// Two top-aligned labels in a panel that has never been shown, as the team panels are.
class TopAligned : public Components {
protected:
    // The base fixture has already shown the form, so it is the hidden panel alone that keeps the
    // team and its labels from showing.
    TopAligned() {
        hidden = &form.add<Panel>("hidden");
        hidden->set_visible(false);
        team = &hidden->add<Panel>("team");
        team->set_bounds({0, 0, 200, 300});
        name = &team->add<Label>("name");
        name->set_bounds({0, 0, 200, 43});
        name->set_font({"LED Counter 7", 12, false, lime});
        name->set_caption("LOCAL");
        name->set_auto_size(true);
        name->set_align(Align::Top);
        spacer = &team->add<Label>("spacer");
        spacer->set_bounds({0, 43, 200, 11});
        spacer->set_font({"Digital Counter 7", 8, false, lime});
        spacer->set_caption(" ");
        // The spacer gets its measured width without a later change of text or face: one byte of
        // an 11-pixel face is 11 / 2 = 5 pixels.
        spacer->set_auto_size(true);
        spacer->set_align(Align::Top);
    }
    Panel* hidden;
    Panel* team;
    Label* name;
    Label* spacer;
};

TEST_F(TopAligned, KeepTheirPlacesUntilThePanelIsFirstShown) {
    name->set_font_size(30);  // 40 pixels a line
    team->set_width(600);
    EXPECT_EQ(name->top(), 0);
    EXPECT_EQ(name->height(), 40);
    // Still the top from set_bounds(), although the name above it is now 40 high: top alignment
    // stacks nothing before the first show.
    EXPECT_EQ(spacer->top(), 43);
    EXPECT_EQ(spacer->width(), 5) << "its own measured width";

    // The first show arranges the team's labels: both take the panel's 600 pixels and the spacer
    // moves up from 43 to the name's lower edge at 40.
    hidden->set_visible(true);
    EXPECT_EQ(name->bounds(), (Rect{0, 0, 600, 40}));
    EXPECT_EQ(spacer->bounds(), (Rect{0, 40, 600, 11}));
}

TEST_F(TopAligned, AreArrangedAgainWhenOneChangesSizeAfterTheFirstShow) {
    hidden->set_visible(true);
    // The show has already stacked the labels: the name's 12-point line is 16 pixels, so the
    // spacer starts there and not at 43.
    ASSERT_EQ(spacer->top(), 16);
    name->set_font_size(30);
    EXPECT_EQ(name->bounds(), (Rect{0, 0, 200, 40}));
    EXPECT_EQ(spacer->bounds(), (Rect{0, 40, 200, 11}));
    // These 23 bytes measure 23 * 20 = 460 pixels at 30 points. The alignment then has to bring
    // the label back to the panel's 200.
    name->set_caption("A MUCH LONGER TEAM NAME");
    EXPECT_EQ(name->width(), 200) << "spans its parent again after measuring";
    spacer->set_caption("");
    EXPECT_EQ(spacer->bounds(), (Rect{0, 40, 200, 11}));
}

TEST_F(Components, ClientAlignedChildFillsItsParentAndFollowsItsSize) {
    Image& img = panel->add<Image>("img");
    img.set_align(Align::Client);
    EXPECT_EQ(img.bounds(), (Rect{0, 0, 300, 400}));
    // Width and height are set one after the other, so the child has to follow each change by
    // itself.
    panel->set_width(250);
    panel->set_height(51);
    EXPECT_EQ(img.bounds(), (Rect{0, 0, 250, 51}));
}

TEST_F(Components, VisitsEveryComponentParentsFirst) {
    Label& l = panel->add<Label>("a");
    panel->add<Image>("b");
    std::vector<std::string> names;
    for_each_component(form, [&](Component& c) { names.push_back(c.name()); });
    EXPECT_EQ(names, (std::vector<std::string>{"form", "panel", "a", "b"}));
    // Screen bounds add up the parents' offsets, here the panel's left of 10, and the label's
    // background is the colour of the panel behind it.
    EXPECT_EQ(l.screen_bounds().left, 10);
    EXPECT_EQ(l.background(), black);
}

TEST_F(Components, QrCodeHoldsTheSymbolOfItsTextAndAnUnchangedTextChangesNothing) {
    QrCode& code = panel->add<QrCode>("code");
    EXPECT_FALSE(code.has_caption());
    EXPECT_EQ(code.modules(), 0);
    EXPECT_EQ(code.side(), 0) << "no symbol, no quiet zone";

    form.take_dirty();
    code.set_text("http://192.168.0.10:1022");
    EXPECT_TRUE(form.take_dirty());
    // 24 bytes take a version 2 symbol: 25 modules, 33 with the quiet zone.
    EXPECT_EQ(code.modules(), 25);
    // The quiet zone is 4 modules on each side: 25 + 2 * 4 = 33.
    EXPECT_EQ(code.side(), 33);
    // The three finder patterns, each a dark ring, a light ring and a dark centre: the symbol is
    // read module by module, not transposed or shifted.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{18, 0}, std::pair{0, 18}}) {
        // A finder pattern is 7 modules wide. On its diagonal, offsets 0 and 6 lie on the dark
        // ring, 1 and 5 on the light ring, and 3 in the dark centre.
        EXPECT_TRUE(code.dark(x, y) && code.dark(x + 6, y + 6)) << x << "," << y;
        EXPECT_FALSE(code.dark(x + 1, y + 1) || code.dark(x + 5, y + 5)) << x << "," << y;
        EXPECT_TRUE(code.dark(x + 3, y + 3)) << x << "," << y;
    }
    EXPECT_FALSE(code.dark(18 + 1, 18 + 1) && code.dark(18 + 3, 18 + 3) && !code.dark(18 + 2, 18 + 2) &&
                 code.dark(24, 24) && code.dark(18, 18))
        << "no finder pattern at the bottom right";

    const auto revision = code.revision();
    code.set_text("http://192.168.0.10:1022");
    EXPECT_EQ(code.revision(), revision);
    EXPECT_FALSE(form.take_dirty());

    code.set_text("");
    EXPECT_EQ(code.modules(), 0);
    // Clearing the text also counts as a change, so whatever compares revisions notices that the
    // symbol is gone.
    EXPECT_NE(code.revision(), revision);
}

}  // namespace
}  // namespace quadrimo
