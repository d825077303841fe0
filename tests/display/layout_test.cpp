/*
 * Checks the start screen and the scoreboard against worked pixel values and against rules that
 * must hold at other screen sizes. A design is built for a size, switched to the start screen,
 * given its texts and then, where needed, laid out as a scoreboard; the tests read the resulting
 * bounds, faces and captions. Text is measured by fake metrics, so the figures depend on no
 * installed font. Later tests compare a design that went through several changes with a freshly
 * built one, which shows that nothing of an earlier state is left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "control/translator.h"
#include "display/design.h"
#include "display/screens.h"
#include "display/wifi_code.h"
#include "base/cp1252.h"
#include "fake_metrics.h"

namespace quadrimo {
namespace {

using testing::FakeMetrics;

// One row of the table below. Rows are filled by position, so the order of these fields must match
// the order of the numbers there.
struct Worked {
    int W, H;
    // The title's size is a tenth of the height and the connection text's 3%, rounded: 768 gives
    // 76.8, so 77, and 23.04, so 23.
    int title_font, connection_font;
    // The height is a twelfth of the screen's with the fraction dropped: 1050 / 12 = 87.5 gives
    // 87.
    int sponsor_font, sponsor_height;
    // The 250 by 51 logo is centred and a half goes to the even neighbour: (768 - 51) / 2 = 358.5
    // gives 358, while (1050 - 51) / 2 = 499.5 gives 500.
    int logo_left, logo_top;
    // The teams start 30 pixels below the sponsor line, 64 + 30 = 94 in the first row.
    int teams_top, teams_height;
    // The two panels leave 200 pixels between them: (1366 - 200) / 2 = 583, and the visitors start
    // at 583 + 200 = 783.
    int home_width, visitors_left;
    int name_font;
    // The height is twice the font size, not half the screen: at 1050 the size is 262, from 262.5,
    // and the height is 524, not 525.
    int points_font, points_top, points_height;
    // The information starts where the points end, 76 + 384 = 460 in the first row.
    int info_font, info_top, info_height;
    int clock_font, clock_height, clock_width;
    // Centred across and 10 pixels above the bottom edge: (1366 - 384) / 2 = 491 and 768 - 154 -
    // 10 = 604.
    int clock_left, clock_top;
};

// GoogleTest finds this overload through the argument's namespace and names the failing screen
// size instead of dumping the bytes of the struct.
void PrintTo(const Worked& w, std::ostream* os) { *os << w.W << "x" << w.H; }

class WorkedValues : public ::testing::TestWithParam<Worked> {
protected:
    // The design needs the size from the test parameter, so it is built here, behind a pointer.
    // The scoreboard is laid out last and while still hidden, which the spacer test relies on.
    void SetUp() override {
        const Worked& v = GetParam();
        design = std::make_unique<FormDesign>(metrics, v.W, v.H);
        show_start_screen(*design);
        set_start_texts(*design, v.W, v.H, "192.168.0.10", 1022, NoTranslation());
        layout_scoreboard(*design, v.W, v.H);
    }
    FakeMetrics metrics;
    std::unique_ptr<FormDesign> design;
};

TEST_P(WorkedValues, EveryFigureOfTheTable) {
    const Worked& v = GetParam();
    FormDesign& d = *design;

    EXPECT_EQ(d.start_title->font().size, v.title_font);
    EXPECT_EQ(d.start_text->font().size, v.connection_font);

    EXPECT_EQ(d.sponsor_line->bounds(), (Rect{0, 0, v.W, v.sponsor_height}));
    EXPECT_EQ(d.sponsor_line->font().size, v.sponsor_font);

    EXPECT_EQ(d.logo_panel->bounds(), (Rect{v.logo_left, v.logo_top, 250, 51}));
    EXPECT_EQ(d.logo->bounds(), (Rect{0, 0, 250, 51}));

    EXPECT_EQ(d.teams[home_team].panel->bounds(), (Rect{0, v.teams_top, v.home_width, v.teams_height}));
    EXPECT_EQ(d.teams[visiting_team].panel->bounds(),
              (Rect{v.visitors_left, v.teams_top, v.home_width, v.teams_height}));

    for (Label* name : {d.teams[home_team].name, d.teams[visiting_team].name}) {
        EXPECT_EQ(name->font().size, v.name_font);
        // The label has measured itself after the change of face: 46 points give a line of 61
        // pixels, 65 points one of 87.
        EXPECT_EQ(name->height(), pixel_height(v.name_font)) << "one line of the new size";
    }
    for (Label* points : {d.teams[home_team].points, d.teams[visiting_team].points}) {
        EXPECT_EQ(points->font().size, v.points_font);
        EXPECT_EQ(points->bounds(), (Rect{0, v.points_top, v.home_width, v.points_height}));
    }
    for (Label* info : {d.teams[home_team].info, d.teams[visiting_team].info}) {
        EXPECT_EQ(info->font().size, v.info_font);
        EXPECT_EQ(info->bounds(), (Rect{0, v.info_top, v.home_width, v.info_height}));
    }

    EXPECT_EQ(d.chronometer->font().size, v.clock_font);
    EXPECT_EQ(d.chronometer->bounds(), (Rect{v.clock_left, v.clock_top, v.clock_width, v.clock_height}));
}

// Right and lower edges are exclusive, so rectangles that merely touch do not overlap: one ending
// at 10 and one starting at 10 give 10 < 10, which is false.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST_P(WorkedValues, ConnectionCodeIsAQuarterOfTheHeightOrMoreOnNoTextAndOnWholePixels) {
    const Worked& v = GetParam();
    const QrCode& code = *design->start_code;
    EXPECT_TRUE(code.showing());
    EXPECT_EQ(code.text(), "http://192.168.0.10:1022");
    const Rect r = code.screen_bounds();
    EXPECT_EQ(r.width, r.height) << "square";
    // At 768 a quarter is 192. With 33 modules a side, quiet zone included, the smallest size that
    // is also a whole multiple is 198, 6 pixels a module.
    EXPECT_GE(r.height, v.H / 4);
    EXPECT_EQ(r.width % code.side(), 0) << "a whole number of pixels per module";
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.left + r.width, v.W);
    EXPECT_EQ(r.left, (v.W - r.width) / 2) << "centred";
    for (const Label* text : {design->start_title, design->start_text})
        EXPECT_FALSE(overlap(r, text->screen_bounds())) << text->name();
}

TEST_P(WorkedValues, ANewAddressIsPlacedAsAtStartUpAndNoAddressHidesTheCode) {
    const Worked& v = GetParam();
    FormDesign& d = *design;
    // The reference: a design that has known just the new address, against which the reused one is
    // compared.
    FormDesign fresh(metrics, v.W, v.H);
    show_start_screen(fresh);
    set_start_texts(fresh, v.W, v.H, "10.200.30.4", 1022, NoTranslation());

    // The fixture's design already has an address, so the first empty one takes a code away, the
    // next brings one back and the last removes it again.
    for (const char* address : {"", "10.200.30.4", ""}) {
        SCOPED_TRACE(address);
        set_start_texts(d, v.W, v.H, address, 1022, NoTranslation());
        const std::string first_line =
            layout_lines(metrics, d.start_text->font(), d.start_text->caption(), d.start_text->width(), true).front();
        EXPECT_EQ(first_line, "Conecte-se em http://" + std::string(address) + ":1022 para iniciar o controle.");
        // True for a string with at least one character, as an empty one starts with its
        // terminator.
        if (*address) {
            EXPECT_TRUE(d.start_code->showing());
            EXPECT_EQ(d.start_code->text(), fresh.start_code->text());
            EXPECT_EQ(d.start_code->bounds(), fresh.start_code->bounds());
            EXPECT_EQ(d.start_text->top(), fresh.start_text->top());
        } else {
            EXPECT_FALSE(d.start_code->showing()) << "no code without an address";
            EXPECT_EQ(d.start_code->text(), "");
        }
    }
}

TEST_P(WorkedValues, SpacersKeepTheirDesignTopAndOneLineAfterBlanking) {
    for (Label* spacer : {design->teams[home_team].name_spacer, design->teams[visiting_team].name_spacer}) {
        EXPECT_EQ(spacer->caption(), "");
        // The scoreboard has not been shown yet, so top alignment has not moved the spacer up or
        // down to the name's lower edge.
        EXPECT_EQ(spacer->top(), 43);
        EXPECT_EQ(spacer->height(), 11);
    }
}

TEST_P(WorkedValues, ShowingTheScoreboardStacksNameAndSpacerWithoutMovingThePoints) {
    FormDesign& d = *design;
    // Showing the scoreboard for the first time is what stacks the top-aligned labels, so
    // everything below reads the state after that.
    d.start_screen->set_visible(false);
    d.scoreboard->set_visible(true);
    const int line = d.teams[home_team].name->height();
    EXPECT_EQ(d.teams[home_team].name->bounds(), (Rect{0, 0, d.teams[home_team].panel->width(), line}));
    EXPECT_EQ(d.teams[home_team].name_spacer->bounds(), (Rect{0, line, d.teams[home_team].panel->width(), 11}));
    EXPECT_EQ(d.teams[visiting_team].name_spacer->top(), d.teams[visiting_team].name->height());
    for (const TeamView& team : d.teams) {
        // The name lines are 61, 87 and 84 pixels in the three sizes, which puts the points at 76,
        // 87 and 84.
        EXPECT_EQ(team.points->top(), std::max(76, line)) << "showing moves no points label";
        EXPECT_GE(team.points->top(), team.name->top() + team.name->height()) << "the name line is whole";
    }
}

TEST_P(WorkedValues, StartScreenTitleMeasuresTwoLinesAndTheTextStartsOneLineBelowTheMiddle) {
    const Worked& v = GetParam();
    FormDesign& d = *design;
    Label& title = *d.start_title;
    const int line = pixel_height(v.title_font);

    EXPECT_EQ(d.start_screen->bounds(), (Rect{0, 0, v.W, v.H}));
    EXPECT_TRUE(d.start_screen->showing());
    EXPECT_FALSE(d.scoreboard->showing());

    EXPECT_EQ(title.caption(), "PLACAR ATIVO");
    // The height is that of two lines although the caption fills one at full width: at 77 points a
    // line is 103 pixels and the 12 bytes take 618 of 1366.
    EXPECT_EQ(title.height(), 2 * line);
    EXPECT_EQ(title.width(), v.W);
    EXPECT_EQ(title.left(), 0);
    // At 768 the title starts at 384 - 103 = 281 and its box ends at 487. The connection text
    // follows 10 pixels below, at 497.
    EXPECT_EQ(title.top(), v.H / 2 - line);
    // Drawn at the full width it is one line, ending at about the middle.
    EXPECT_EQ(layout_lines(metrics, title.font(), title.caption(), title.width(), true),
              std::vector<std::string>{"PLACAR ATIVO"});

    Label& text = *d.start_text;
    EXPECT_EQ(text.left(), 0);
    EXPECT_EQ(text.width(), v.W);
    EXPECT_EQ(text.top(), v.H / 2 + line + 10);
    EXPECT_EQ(layout_lines(metrics, text.font(), text.caption(), text.width(), true),
              (std::vector<std::string>{"Conecte-se em http://192.168.0.10:1022 para iniciar o controle.", "",
                                        "VORTELA TECNOLOGIA DA INFORMACAO", "www.vortela.example"}));
}

// The 1050-pixel height brings in the ties, such as 52.5 to 52 and 262.5 to 262, which rounding
// halves up would get wrong. The last argument names each case by its size, as in 1366x768.
INSTANTIATE_TEST_SUITE_P(
    Screens, WorkedValues,
    ::testing::Values(Worked{1366, 768, 77, 23,  38, 64,  558, 358, 94,  640, 583, 783,
                             46,   192, 76, 384, 38, 460, 125, 77,  154, 384, 491, 604},
                      // Here the name's line (87 and 84 pixels with these metrics) reaches below 76,
                      // so the points and the information below them start under it.
                      Worked{1920, 1080, 108, 32,  54, 90,  835, 514, 120, 900, 860, 1060,
                             65,   270,  87,  540, 54, 627, 178, 108, 216, 540, 690, 854},
                      Worked{1680, 1050, 105, 32,  52, 87,  715, 500, 117, 875, 740, 940,
                             63,   262,  84,  524, 52, 608, 172, 105, 210, 525, 578, 830}),
    [](const auto& info) { return std::to_string(info.param.W) + "x" + std::to_string(info.param.H); });

// Metrics whose team-name face measures a line of a chosen height; everything else as the fake.
class NameLineMetrics : public FakeMetrics {
public:
    explicit NameLineMetrics(int name_line) : name_line_(name_line) {}
    // Face and size must both match, so other labels in the same face keep their normal line
    // height. Widths are not overridden at all.
    int line_height(const Font& font) override {
        return font.face == led_counter_face && font.size == name_font_ ? name_line_ : FakeMetrics::line_height(font);
    }
    void set_name_font(int points) { name_font_ = points; }

private:
    int name_line_;
    // No label has this size, so until set_name_font() is called every face measures as in the
    // fake.
    int name_font_ = -1;
};

// Every component's place after start-up's layout, with the name's face measuring name_line.
std::vector<std::pair<std::string, Rect>> laid_out(int W, int H, int name_line) {
    NameLineMetrics metrics(name_line);
    // Must come out at the size the layout itself picks for the names, or the chosen line height
    // would apply to no label. For 1080 it is 64.8, so 65.
    metrics.set_name_font(static_cast<int>(round_half_even(static_cast<long double>(H * 6) / 100.0L)));
    FormDesign d(metrics, W, H);
    show_start_screen(d);
    set_start_texts(d, W, H, "192.168.0.10", 1022, NoTranslation());
    layout_scoreboard(d, W, H);
    std::vector<std::pair<std::string, Rect>> places;
    // Names and bounds are copied out because the design ends with this function. The visiting
    // order is the same for equal trees, so two results can be compared by index.
    for_each_component(d.form, [&](Component& c) { places.emplace_back(c.name(), c.bounds()); });
    return places;
}

// A name line that fits above the points' old top keeps every place as it was; a taller one moves
// the points and the information labels of both teams down to just under it, and nothing else.
TEST(TeamNameLine, ThePointsStartUnderANameLineTallerThanTheirOldTopAndNothingElseMoves) {
    struct Case {
        int W, H;
        int name_line;
        int points_top;  // the information label follows it by the points' height
    } cases[] = {
        {1366, 768, 61, 76},  {1366, 768, 76, 76},    {1366, 768, 77, 77},
        {1920, 1080, 40, 76}, {1920, 1080, 101, 101}, {1680, 1050, 98, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + ", name line " + std::to_string(c.name_line));
        // A line of 1 pixel is far below 76, so this run gives every place with the points at
        // their old top.
        const auto reference = laid_out(c.W, c.H, 1);
        const auto places = laid_out(c.W, c.H, c.name_line);
        // Stops the test on a mismatch, as the loop uses one index for both lists.
        ASSERT_EQ(places.size(), reference.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto& [name, r] = places[i];
            Rect expected = reference[i].second;
            // The second condition leaves out the spacers, whose height does not depend on the
            // name's line.
            if (name.find("Nome") != std::string::npos && name.find("Espaco") == std::string::npos)
                expected.height = c.name_line;  // the name label measures its own line
            // Points and information move by the same amount: 0 for a line of 61 or 76, 1 for 77
            // and 25 for 101.
            if (name.find("Pontos") != std::string::npos || name.find("Info") != std::string::npos)
                expected.top += c.points_top - 76;
            EXPECT_EQ(r, expected) << name;
        }
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        long double x;
        long long expected;
    };
    // Halves are exact in binary, so these are true ties: 358.5 goes down to 358 and 499.5 up to
    // 500. The negative ones follow the same rule, and 75.6 and 2.49 round to the nearest as
    // usual.
    for (auto c : {Case{358.5L, 358}, Case{499.5L, 500}, Case{577.5L, 578}, Case{52.5L, 52}, Case{262.5L, 262},
                   Case{31.5L, 32}, Case{75.6L, 76}, Case{-0.5L, 0}, Case{-1.5L, -2}, Case{2.49L, 2}})
        EXPECT_EQ(round_half_even(c.x), c.expected) << static_cast<double>(c.x);
}

TEST(ConnectionText, WithoutAnAddressTheFirstLineStillNamesThePort) {
    // The doubled CR LF makes the blank line between the instruction and the two closing lines.
    EXPECT_EQ(connection_text("", 1022, NoTranslation()),
              "Conecte-se em http://:1022 para iniciar o controle.\r\n\r\n"
              "VORTELA TECNOLOGIA DA INFORMACAO\r\nwww.vortela.example");
}

TEST(ConnectionCode, HiddenWhereTheBandAboveTheTitleHoldsNoModuleOfAPixel) {
    FakeMetrics metrics;
    // By the title rule above, 8 points make a line of 11 pixels and the title starts at 40 - 11 =
    // 29. Twenty bytes need at least 25 modules, 33 with the quiet zone, so even one pixel a
    // module is too tall.
    FormDesign d(metrics, 640, 80);
    show_start_screen(d);
    set_start_texts(d, 640, 80, "10.0.0.1", 1022, NoTranslation());
    // The text is kept although nothing shows, unlike the case without an address, where it is
    // emptied.
    EXPECT_EQ(d.start_code->text(), "http://10.0.0.1:1022");
    EXPECT_FALSE(d.start_code->showing());
}

TEST(ConnectionText, TooWideForTheScreenBreaksAtBlanks) {
    FakeMetrics metrics;
    FormDesign d(metrics, 320, 480);
    show_start_screen(d);
    set_start_texts(d, 320, 480, "10.0.0.1", 1022, NoTranslation());
    auto lines = layout_lines(metrics, d.start_text->font(), d.start_text->caption(), 320, true);
    // Unwrapped the text has four lines, so a fifth proves that one was broken. Stopping here also
    // keeps back() from being called on an empty list.
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "www.vortela.example");
    for (const auto& l : lines) EXPECT_LE(metrics.text_width(d.start_text->font(), l), 320) << l;
}

// Where the start screen's components are and what they show, for comparing two designs whole.
struct Shown {
    std::string name;
    Rect bounds;
    bool visible;
    std::string caption;
    // Compares all four members, so a difference in place, visibility or text alone makes two
    // screens unequal.
    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.name << " {" << s.bounds.left << ", " << s.bounds.top << ", " << s.bounds.width << ", "
        << s.bounds.height << "} " << (s.visible ? "visible" : "hidden") << " \"" << s.caption << "\"";
}

std::vector<Shown> start_screen_as_shown(FormDesign& d) {
    std::vector<Shown> shown;
    // Starts at the start screen and not at the form, which leaves the scoreboard out of the
    // comparison.
    for_each_component(*d.start_screen, [&](Component& c) {
        // A QR code has no caption, so its text is read instead. The cast is valid because the
        // kind has just been checked.
        const std::string text = c.kind() == Component::Kind::QrCode ? static_cast<QrCode&>(c).text() : c.caption();
        // Where a hidden component would be is nothing the screen shows.
        shown.push_back({c.name(), c.visible() ? c.bounds() : Rect{}, c.visible(), text});
    });
    return shown;
}

// The last line of the label's text, drawn at the label's width, ends this far down the screen.
int text_bottom(TextMetrics& metrics, const Label& label) {
    // Counts the lines as drawn instead of taking the label's height, which can be larger, as with
    // the title's box of two lines for one.
    const auto lines = layout_lines(metrics, label.font(), label.caption(), label.width(), true);
    return label.screen_bounds().top + static_cast<int>(lines.size()) * metrics.line_height(label.font());
}

// With the hall's Wi-Fi the start screen shows two codes: the network's left of the address's, in
// the band above the title, apart from each other and from every text, inside the screen, on
// whole pixels per module; the network's line comes between the title and the connection text.
TEST(StartScreenWithWifi, BothCodesStandApartAndClearOfEveryTextAtEverySize) {
    const std::pair<int, int> sizes[] = {{640, 480},   {720, 576},   {800, 600},   {1024, 768},  {1280, 720},
                                         {1366, 768},  {1680, 1050}, {1920, 1080}, {1080, 1920}, {2560, 1080},
                                         {2560, 1440}, {3840, 2160}};
    // The largest symbol an accepted network makes: the longest name and password, every byte escaped.
    const WifiNetwork networks[] = {{"Quadra", ""}, {"Gin\xC3\xA1sio", "bola-2024"},
                                    {std::string(32, ';'), std::string(63, '\\')}};
    // The last network's name doubles to 64 bytes and its password to 126. With the 18 bytes
    // around them the payload is 208 bytes, so its symbol is much denser than the address's.
    for (const auto& [W, H] : sizes)
        for (const WifiNetwork& network : networks) {
            SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + ", " + network.name);
            FakeMetrics metrics;
            FormDesign d(metrics, W, H);
            show_start_screen(d);
            set_start_texts(d, W, H, "192.168.100.200", 1022, NoTranslation(), network);

            const QrCode& wifi = *d.start_wifi_code;
            const QrCode& address = *d.start_code;
            EXPECT_EQ(wifi.text(), wifi_code_payload(network));
            EXPECT_EQ(address.text(), "http://192.168.100.200:1022");
            for (const QrCode* code : {&wifi, &address}) {
                // Stops the test when a code is hidden, before its side is used as a divisor
                // below.
                ASSERT_TRUE(code->showing()) << code->name();
                const Rect r = code->screen_bounds();
                EXPECT_EQ(r.width, r.height) << code->name();
                EXPECT_EQ(r.width % code->side(), 0) << code->name() << ": whole pixels per module";
                EXPECT_GE(r.width / code->side(), 2) << code->name() << ": two pixels a module or more";
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.left + r.width <= W && r.top + r.height <= H)
                    << code->name() << " inside the screen";
                for (const Label* text : {d.start_title, d.start_wifi_text, d.start_text})
                    EXPECT_FALSE(overlap(r, text->screen_bounds())) << code->name() << " over " << text->name();
            }
            EXPECT_LE(wifi.left() + wifi.width(), address.left()) << "the network's code first, apart";
            // Halving whole numbers drops a half pixel when a height is odd, so the two middles
            // may differ by one.
            EXPECT_LE(std::abs((wifi.top() + wifi.height() / 2) - (address.top() + address.height() / 2)), 1)
                << "on one line";
            // Compares the margin left of the first code with the one right of the second. An odd
            // remainder leaves them one pixel apart.
            EXPECT_LE(std::abs(wifi.left() - (W - address.left() - address.width())), 1) << "the row centred";

            const Label& line = *d.start_wifi_text;
            EXPECT_TRUE(line.showing());
            // The network's name comes in as UTF-8 while captions hold CP1252, so the expected
            // text is converted before it is compared.
            EXPECT_EQ(line.caption(), utf8_to_cp1252(wifi_text(network, NoTranslation())));
            EXPECT_EQ(line.top(), d.start_title->top() + d.start_title->height() + 10);
            // The label's height equals its drawn lines, so no stale measurement from another
            // width is left. The connection text below is placed by that height and relies on it.
            EXPECT_EQ(line.top() + line.height(), text_bottom(metrics, line)) << "measured as drawn";
            EXPECT_EQ(d.start_text->top(), line.top() + line.height());
            EXPECT_LE(text_bottom(metrics, *d.start_text), H) << "the connection text ends on the screen";
        }
}

// Known, then gone, then known again: each time the start screen is exactly what a start with that
// network, or without one, shows.
TEST(StartScreenWithWifi, ANetworkComingAndGoingLeavesTheScreenAsAStartWithItOrWithoutIt) {
    const WifiNetwork network{"Quadra", "bola-2024"};
    for (const auto& [W, H] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        FakeMetrics metrics;
        // Each call builds a design of its own and returns copies of what it shows, so no state
        // passes from one reference to the next.
        const auto fresh = [&](const std::optional<WifiNetwork>& wifi) {
            FormDesign d(metrics, W, H);
            show_start_screen(d);
            set_start_texts(d, W, H, "10.0.0.7", 1022, NoTranslation(), wifi);
            return start_screen_as_shown(d);
        };
        const auto without = fresh(std::nullopt), with = fresh(network);
        // If both references were equal, the comparisons below could not tell a leftover code from
        // a clean screen.
        ASSERT_NE(without, with);

        FormDesign d(metrics, W, H);
        show_start_screen(d);
        // One design goes through all four steps, so the third shows that a network is fully
        // removed and the fourth that it comes back unchanged after that.
        for (const auto& wifi : {std::optional<WifiNetwork>(), std::optional(network), std::optional<WifiNetwork>(),
                                 std::optional(network)}) {
            set_start_texts(d, W, H, "10.0.0.7", 1022, NoTranslation(), wifi);
            EXPECT_EQ(start_screen_as_shown(d), wifi ? with : without);
        }
    }
}

}  // namespace
}  // namespace quadrimo
