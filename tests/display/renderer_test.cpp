/*
 * Draws the start screen and the scoreboard into hidden windows and checks the pixels read back,
 * along with the font measuring and face lookup beneath them. Most tests follow one path: set
 * captions on the design, call render_if_dirty, call read_frame, then look at the copy in pixels
 * through at and count. That copy is a snapshot, so it must be read again after each drawing and
 * saved before the next reading. One fixture has a fixed size and the other takes its size from
 * the test parameter.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

#include "control/translator.h"
#include "display/design.h"
#include "display/font_library.h"
#include "display/renderer.h"
#include "display/screens.h"

namespace quadrimo {
namespace {

constexpr int W = 1920, H = 1080;

// The real design in a real SDL window, drawn by the real renderer and read back pixel by pixel.
class Render : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The window surface of plain memory, as the program's own window has it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A failed ASSERT returns from this function only, and gtest then reports the suite's
        // setup as failed.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // The order matters: the design measures with the fonts, and the renderer needs both the
    // window and the fonts. The window and the design get the same W and H, so design coordinates
    // can be used directly as pixel coordinates.
    void SetUp() override {
        window.reset(SDL_CreateWindow("QUADRIMO", 0, 0, W, H, SDL_WINDOW_HIDDEN));
        ASSERT_NE(window, nullptr) << SDL_GetError();
        fonts = std::make_unique<FontLibrary>();
        design = std::make_unique<FormDesign>(*fonts, W, H);
        renderer = std::make_unique<Renderer>(window.get(), *fonts);
        show_start_screen(*design);
        set_start_texts(*design, W, H, "192.168.0.10", 1022, NoTranslation());
        layout_scoreboard(*design, W, H);
        // Captions hold one byte per character: \xC7 and \xC3 are the cedilla C and the tilde A in
        // Latin-1. UTF-8 text here would be two bytes for each of them.
        design->sponsor_line->set_caption("QUADRIMO - PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMA\xC7\xC3O - ");
    }
    // Release runs against the order of creation, so the renderer goes while its window and fonts
    // still exist, and the window goes last.
    void TearDown() override {
        renderer.reset();
        design.reset();
        fonts.reset();
        window.reset();
    }

    // Copies the whole frame into pixels, row after row with no padding, at four bytes a pixel,
    // hence the pitch of W * 4. A failed ASSERT leaves only this function, so the calling test
    // goes on with whatever pixels then holds.
    void read_frame() {
        pixels.assign(static_cast<size_t>(W) * H, 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer->sdl_renderer(), nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), W * 4),
                  0)
            << SDL_GetError();
    }
    // The top byte of an RGB888 pixel carries no colour, so it is masked off before comparing.
    // Coordinates are not checked: x must lie in 0..W-1 and y in 0..H-1, and read_frame must have
    // run.
    Uint32 at(int x, int y) const { return pixels[static_cast<size_t>(y) * W + x] & 0xFFFFFF; }
    // Counts exact matches only, so the blended edge pixels of smoothed letters are left out. The
    // right and bottom edges are exclusive, and the rectangle must lie within the frame because
    // nothing is clipped.
    int count(const Rect& r, Uint32 rgb) const {
        int n = 0;
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x) n += at(x, y) == rgb;
        return n;
    }
    // Only changes the design; the caller must render and then call read_frame to see it. Tests
    // that need a known starting picture call this first.
    void show_scoreboard() {
        design->start_screen->set_visible(false);
        design->scoreboard->set_visible(true);
        design->teams[home_team].name->set_caption("GR\xCAMIO");
        design->teams[visiting_team].name->set_caption("S\xC3O JO\xC3O");
        design->teams[home_team].points->set_caption("12");
        design->teams[visiting_team].points->set_caption("7");
        design->teams[home_team].info->set_caption("FALTAS: 3\r\nTEMPOS: 1");
        design->teams[visiting_team].info->set_caption("FALTAS: 0\r\nTEMPOS: 2");
        design->chronometer->set_caption("12:34");
    }

    static constexpr Uint32 navy_rgb = 0x000080, lime_rgb = 0x00FF00, black_rgb = 0x000000;
    // Members are destroyed from the last to the first, so even without TearDown the renderer
    // would go before the design, the fonts and the window.
    WindowPtr window;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<FormDesign> design;
    std::unique_ptr<Renderer> renderer;
    std::vector<Uint32> pixels;
};

TEST_F(Render, StartScreenIsNavyWithLimeTextAboutTheMiddle) {
    ASSERT_TRUE(renderer->render_if_dirty(design->form));
    read_frame();
    EXPECT_EQ(at(0, 0), navy_rgb);
    EXPECT_EQ(at(W - 1, H - 1), navy_rgb);
    const Label& title = *design->start_title;
    // Half the label's height is taken as its first line, so the count below does not depend on
    // what the second half shows.
    const int title_line = title.height() / 2;
    EXPECT_GT(count({0, title.top(), W, title_line}, lime_rgb), 1000) << "the title drawn on its first line";
    // Eight full-width rows from two below the middle: with H = 1080 these are rows 542 to 549.
    // One lime pixel in them means that a text has run into the gap.
    EXPECT_EQ(count({0, H / 2 + 2, W, 8}, lime_rgb), 0) << "nothing between the title and the text";
    const Label& text = *design->start_text;
    EXPECT_GT(count({0, text.top(), W, 4 * fonts->line_height(text.font())}, lime_rgb), 1000);
}

TEST_F(Render, ScoreboardShowsTheLimeBandTeamsLogoAndChronometer) {
    show_scoreboard();
    renderer->render_if_dirty(design->form);
    read_frame();
    const Rect band = design->sponsor_line->bounds();
    EXPECT_EQ(at(0, 0), lime_rgb);
    EXPECT_EQ(at(W - 1, band.height - 1), lime_rgb);
    EXPECT_GT(count(band, black_rgb), 500) << "the sponsor text in black on the band";
    // The band covers rows 0 to height - 1, so this is the first row beneath it and must already
    // have the background colour.
    EXPECT_EQ(at(0, band.height), black_rgb);

    // These labels are placed within panels, so screen_bounds is used to get their position in the
    // window, which is what count expects.
    for (Label* l :
         {design->teams[home_team].name, design->teams[visiting_team].name, design->teams[home_team].points,
          design->teams[visiting_team].points, design->teams[home_team].info, design->teams[visiting_team].info})
        EXPECT_GT(count(l->screen_bounds(), lime_rgb), 200) << l->name();

    const Rect logo = design->logo_panel->bounds();
    // Looks at the green channel alone and accepts anything above 192 of 255, so shades near lime
    // count too, which an exact comparison would miss.
    int greenish = 0;
    for (int y = logo.top; y < logo.top + logo.height; ++y)
        for (int x = logo.left; x < logo.left + logo.width; ++x) greenish += ((at(x, y) >> 8) & 0xFF) > 0xC0;
    EXPECT_GT(greenish, 500) << "the logo's lime wordmark";
    EXPECT_GT(count(design->chronometer->bounds(), lime_rgb), 1000) << "the chronometer";
}

TEST_F(Render, ATeamNameWiderThanItsLabelIsCentredAndCutAtBothEnds) {
    show_scoreboard();
    // Sixty wide letters overflow the panel on both sides. Text aligned to one side would leave
    // one of the two edge strips below without its share of lime.
    design->teams[home_team].name->set_caption(std::string(60, 'M'));
    renderer->render_if_dirty(design->form);
    read_frame();
    const Rect name = design->teams[home_team].name->screen_bounds();
    const Rect panel = design->teams[home_team].panel->screen_bounds();
    EXPECT_GT(count({panel.left, name.top, 40, name.height}, lime_rgb), 100) << "left end reaches the edge";
    EXPECT_GT(count({panel.left + panel.width - 40, name.top, 40, name.height}, lime_rgb), 100);
    // The 40 columns start at the first one right of the panel, so any lime here is text that was
    // not clipped.
    EXPECT_EQ(count({panel.left + panel.width, name.top, 40, name.height}, lime_rgb), 0) << "cut at the panel";
}

// The name's face grows with the screen, and the opaque points label below it must not cover the
// foot of its line. With the faces we ship the line fits above the points' old top (76 pixels
// under the panel's top) at 1366 x 768 only, so nothing moves there.
TEST_F(Render, TheTeamNameLineIsWholeAtEveryScreenSize) {
    struct Case {
        int W, H;
        bool fits_above_old_points_top;
    } cases[] = {{1366, 768, true}, {1920, 1080, false}, {1680, 1050, false}};
    // Each size gets its own design, filled by the same calls in the same order as in SetUp.
    // Nothing is drawn: only positions are compared, so the fixture's window size plays no part.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        FormDesign d(*fonts, c.W, c.H);
        show_start_screen(d);
        set_start_texts(d, c.W, c.H, "192.168.0.10", 1022, NoTranslation());
        layout_scoreboard(d, c.W, c.H);
        d.start_screen->set_visible(false);
        d.scoreboard->set_visible(true);
        for (const TeamView& team : d.teams) {
            const int line_foot = team.name->top() + team.name->height();
            // Here 76 counts from the panel's top. A line ending at 70 leaves the points at 76,
            // while one ending at 90 pushes them to 90, and the info label follows directly below
            // the points in both cases.
            EXPECT_EQ(line_foot <= 76, c.fits_above_old_points_top) << line_foot;
            EXPECT_EQ(team.points->top(), std::max(76, line_foot));
            EXPECT_EQ(team.info->top(), team.points->top() + team.points->height());
        }
    }
}

// The rows from the points' old top to the foot of the name's line: the letters' feet and the
// cedilla below them are drawn there, where the points label used to paint black.
TEST_F(Render, ACedillaUnderATeamNameIsDrawnAt1920x1080) {
    show_scoreboard();
    // Draws the given name and counts the lime from row 76 of the panel down to the end of the
    // name's line. With a panel top of 100 and a line ending at 190, the height is 190 - 176 = 14
    // rows.
    const auto ink_under_old_points_top = [&](const char* name) {
        design->teams[home_team].name->set_caption(name);
        renderer->render_if_dirty(design->form);
        read_frame();
        const Rect panel = design->teams[home_team].panel->screen_bounds();
        const Rect line = design->teams[home_team].name->screen_bounds();
        return count({panel.left, panel.top + 76, panel.width, line.top + line.height - (panel.top + 76)}, lime_rgb);
    };
    const int plain = ink_under_old_points_top("ACA");
    // The literal is split because a hex escape takes every hex digit that follows: "\xC7A" would
    // be read as one number instead of two characters.
    const int cedilla = ink_under_old_points_top(
        "A\xC7"
        "A");
    EXPECT_GT(plain, 0) << "the letters' feet";
    // Both names have the same three base letters, so the surplus over the plain count comes from
    // the mark under the C. The margin of 50 pixels keeps a stray difference from passing.
    EXPECT_GT(cedilla, plain + 50) << "the cedilla";
}

// The most memory this process has held, in KiB.
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    // The number starts after the six characters of "VmHWM:". atol skips the blanks before it and
    // stops at the unit behind it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

// A pasted name of any length: only what can be seen is rasterised, so the frame shows the same
// pixels as a name that is just the visible middle of it, and memory stays small. The digits of
// the face all advance alike and are not kerned, so the middle can be cut out by characters.
TEST_F(Render, ANameOfAMegabyteShowsItsVisibleMiddleWithoutGrowingMemory) {
    show_scoreboard();
    renderer->render_if_dirty(design->form);
    Label& name = *design->teams[home_team].name;
    const int advance = fonts->text_width(name.font(), "0");
    // Both lengths are even, which the exact halving further down relies on. The second is
    // 1048576, not a multiple of ten, so resize trims the last group of digits.
    for (const std::size_t length : {std::size_t{100000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        std::string pasted;
        while (pasted.size() < length) pasted += "0123456789";
        pasted.resize(length);
        // Proves that the digits advance alike without kerning in this face. If this failed,
        // cutting by characters would shift the picture and the comparison below would mean
        // nothing.
        ASSERT_EQ(fonts->text_width(name.font(), pasted), static_cast<long long>(length) * advance);

        name.set_caption(pasted);
        ASSERT_TRUE(renderer->render_if_dirty(design->form));
        read_frame();
        const Rect shown = name.screen_bounds();
        ASSERT_EQ(shown.width, design->teams[home_team].panel->width()) << "the label keeps its panel's width";
        // A copy is needed because the next read_frame overwrites pixels.
        const std::vector<Uint32> whole = pixels;
        EXPECT_GT(count(shown, lime_rgb), 500) << "the name is drawn";

        // Wider than the label too, and cut as many characters from each end.
        std::size_t middle = 2;
        while (static_cast<int>(middle) * advance <= shown.width + 2 * advance) middle += 2;
        name.set_caption(pasted.substr((length - middle) / 2, middle));
        ASSERT_TRUE(renderer->render_if_dirty(design->form));
        read_frame();
        // ASSERT ends the test at the first differing pixel, so one shift does not produce a
        // message for each pixel of the label.
        for (int y = shown.top; y < shown.top + shown.height; ++y)
            for (int x = shown.left; x < shown.left + shown.width; ++x)
                ASSERT_EQ(at(x, y), whole[static_cast<size_t>(y) * W + x] & 0xFFFFFF) << x << "," << y;
    }
    // The limit is 150 MiB for the whole process. A surface for the full line would be a million
    // characters wide at four bytes a pixel, far above it.
    EXPECT_LT(peak_resident_kib(), 150 * 1024);
}

// Lines below a label's bottom are never seen, however many there are.
TEST_F(Render, LinesBelowALabelLookTheSameHoweverManyThereAre) {
    show_scoreboard();
    Label& info = *design->teams[home_team].info;
    std::vector<std::vector<Uint32>> shots;
    // With the two lines already in the caption this makes 10 lines and then 100002.
    for (const int extra : {8, 100000}) {
        std::string caption = "FALTAS: 3\r\nTEMPOS: 1";
        for (int i = 0; i < extra; ++i) caption += "\r\nX";
        info.set_caption(caption);
        renderer->render_if_dirty(design->form);
        read_frame();
        const Rect r = info.screen_bounds();
        // Confirms that even the 10-line caption runs past the bottom. Were the label taller, the
        // two pictures could differ for a good reason.
        ASSERT_LT(r.height, 8 * fonts->line_height(info.font()))
            << "the label shows fewer lines than the first caption has";
        std::vector<Uint32> shown;
        // Keeps only the label's own pixels, in row order, so the two shots can be compared as
        // plain vectors.
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x) shown.push_back(at(x, y));
        shots.push_back(std::move(shown));
    }
    EXPECT_TRUE(shots[0] == shots[1]);
    EXPECT_LT(peak_resident_kib(), 150 * 1024);
}

// Drawing a stretch of a line gives exactly the columns of the whole line: cut inside a run,
// across the runs of the fallback face and across runs of the longest length, or past the ends.
TEST_F(Render, APartOfALineIsThoseColumnsOfTheWholeLine) {
    std::string long_line;
    // Each round adds 12 characters, 840 in all, mixing letters, accents, digits and blanks so
    // that the line changes between faces many times in the digital face.
    for (int i = 0; i < 70; ++i) long_line += "AV\xC7\xC3O 12:34 ";
    struct Case {
        const char* face;
        std::string text;
    };
    const std::vector<Case> cases = {
        {led_counter_face, "GR\xCAMIO"},
        {digital_counter_face, "S\xC3O JO\xC3O 12:34"},  // letters from the fallback face
        {led_counter_face, long_line},
        {digital_counter_face, long_line},
    };
    for (const Case& c : cases) {
        const Font font{c.face, 30, false, lime};
        SCOPED_TRACE(std::string(c.face) + ": " + c.text.substr(0, 20));
        const SurfacePtr whole = fonts->render_line(font, c.text);
        ASSERT_NE(whole, nullptr);
        const int w = whole->w;
        ASSERT_EQ(w, fonts->text_width(font, c.text));
        // Ranges are half open, from the first column up to but not including the last. They cover
        // the whole line, both kinds of inner cut, a single column, the tail, a start before 0 and
        // an end beyond w.
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{
                 {0, w}, {0, w / 3}, {w / 3, 2 * w / 3}, {w / 2, w / 2 + 1}, {w - 37, w}, {-5, 20}, {w - 20, w + 9}}) {
            SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
            const SurfacePtr part = fonts->render_line_part(font, c.text, from, to);
            ASSERT_NE(part, nullptr);
            // A negative start is cut to 0 but the end is not cut to w: -5..20 gives 20 columns,
            // and w-20..w+9 gives 29, the last nine of them beyond the text.
            const int first = std::max(from, 0);
            ASSERT_EQ(part->w, to - first);
            ASSERT_EQ(part->h, whole->h);
            for (int y = 0; y < part->h; ++y)
                for (int x = 0; x < part->w; ++x) {
                    // The pitch is in bytes and may be more than the width times four, so rows are
                    // stepped by pitch / 4 pixels, separately for each surface.
                    const auto* p = static_cast<const Uint32*>(part->pixels) + y * part->pitch / 4 + x;
                    const int column = first + x;
                    // Past the end the pixel is compared with itself without its top byte, which
                    // holds only if the alpha there is 0; its colour bits may be anything.
                    const Uint32 expected =
                        column < w ? static_cast<const Uint32*>(whole->pixels)[y * whole->pitch / 4 + column]
                                   : (*p & 0x00FFFFFF);  // beyond the end: transparent
                    ASSERT_EQ(*p, expected) << x << "," << y;
                }
        }
        // A range that starts at the end has no column of the text, and the result is no surface
        // at all, so callers must expect null.
        EXPECT_EQ(fonts->render_line_part(font, c.text, w, w + 10), nullptr) << "past the end";
    }
}

TEST_F(Render, DrawsOnlyWhenSomethingVisibleChangedAndRendersOnlyTheChangedCaption) {
    show_scoreboard();
    // The first call draws and leaves nothing pending, which is why the second one right after it
    // must return false.
    ASSERT_TRUE(renderer->render_if_dirty(design->form));
    EXPECT_FALSE(renderer->render_if_dirty(design->form));
    design->teams[home_team].points->set_caption("12");
    EXPECT_FALSE(renderer->render_if_dirty(design->form)) << "the same caption again";
    // The start screen was hidden by show_scoreboard, so its title takes the new caption without
    // making the frame dirty.
    design->start_title->set_caption("HIDDEN");
    EXPECT_FALSE(renderer->render_if_dirty(design->form)) << "a change on the hidden screen";

    const auto rendered = renderer->texts_rendered();
    design->chronometer->set_caption("12:35");
    EXPECT_TRUE(renderer->render_if_dirty(design->form));
    // The counter is compared with its value before the change: one new caption means one more
    // text, while the other labels on the scoreboard must not be rendered again.
    EXPECT_EQ(renderer->texts_rendered(), rendered + 1);
}

// Only the changed rectangles are drawn again; the frame must still equal a whole redraw, also
// where components overlap (the chronometer over the team panels, the logo over both) and where a
// label shrinks and uncovers what lies under its old rectangle.
TEST_F(Render, FramesDrawnInPartsEqualTheWholeFrame) {
    show_scoreboard();
    // Draws the scoreboard once before the changes, so that the first of them is drawn over an
    // existing frame and not as part of an initial one.
    renderer->render_if_dirty(design->form);
    // The changes build on each other and their order matters: the short name comes after a longer
    // one, and hiding the chronometer at the end must bring back the panels beneath it as the
    // earlier steps left them.
    const std::vector<std::function<void()>> changes = {
        [&] { design->chronometer->set_caption("-01:-04"); },
        [&] { design->sponsor_line->set_caption("ATIVO - QUADRIMO"); },
        [&] {
            design->teams[home_team].points->set_caption("2147483647");
            design->teams[visiting_team].info->set_caption("FALTAS: -1\r\nTEMPOS: abc");
        },
        [&] { design->teams[visiting_team].name->set_caption("A"); },
        [&] { design->teams[home_team].name->set_caption(std::string(60, 'W')); },
        [&] { design->chronometer->set_visible(false); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        ASSERT_TRUE(renderer->render_if_dirty(design->form));
        read_frame();
        const std::vector<Uint32> in_parts = pixels;
        // render draws the frame again even though nothing is pending; render_if_dirty would
        // return false here and the comparison would be between a frame and itself.
        renderer->render(design->form);
        read_frame();
        EXPECT_TRUE(in_parts == pixels);
    }
}

TEST_F(Render, EveryCharacterOfTheScreensHasAGlyphInEveryFace) {
    // The text is held as code points because draws asks about one character at a time. In a
    // narrow string each accented letter would be split into several bytes.
    const std::u32string shown =
        U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:/.-  ÇÃÔÊÁÉÍÓÚÀÕçãôêáéíóúàõ";
    for (const char* face : {digital_counter_face, led_counter_face, bold_led_board_face}) {
        for (bool bold : {false, true}) {
            Font f{face, 40, bold, lime};
            for (char32_t cp : shown)
                EXPECT_TRUE(fonts->draws(f, cp)) << face << " U+" << std::hex << static_cast<std::uint32_t>(cp);
        }
    }
    // An accented capital is drawn, not left blank, in the seven-segment face.
    Font digits{digital_counter_face, 40, false, lime};
    const SurfacePtr s = fonts->render_line(digits, "\xC7");
    ASSERT_NE(s, nullptr);
    // The measured width and the drawn width must agree also for a letter that the seven-segment
    // face lacks, since labels are placed by the measured one.
    EXPECT_EQ(s->w, fonts->text_width(digits, "\xC7"));
}

// face_file returns the path of the file chosen for a family, so the tests look for a piece of the
// file name. The outcome depends on the fonts installed on the machine.
TEST_F(Render, MissingFacesAreSubstitutedBySevenSegmentsForDigitsAndABoldFaceForLetters) {
    EXPECT_NE(fonts->face_file(digital_counter_face, false).find("DSEG7"), std::string::npos);
    EXPECT_NE(fonts->face_file(bold_led_board_face, false).find("DSEG7"), std::string::npos);
    EXPECT_NE(fonts->face_file(led_counter_face, false).find("DejaVuSans-Bold"), std::string::npos);
    EXPECT_NE(fonts->face_file("DejaVu Serif", false).find("DejaVuSerif"), std::string::npos)
        << "an installed family is used as it is";
}

// A face that only the program's own font file supplies, registered after the form was created
// and measured (as the shell registers FONT1..3.ttf), is found by its family name from then on.
TEST_F(Render, AFaceRegisteredAtRunTimeIsFoundByItsName) {
    namespace fs = std::filesystem;
    const std::string serif = fonts->face_file("DejaVu Serif", false);
    // Asking for a family that is not installed still yields some file, so the returned name shows
    // whether this really is the wanted face.
    if (serif.find("DejaVuSerif") == std::string::npos) GTEST_SKIP() << "DejaVu Serif is not installed";
    // A copy of the face whose family is renamed in its name table ("DejaVu Serif" has as many
    // letters as the new name, in both the one-byte and the UTF-16 records).
    std::ifstream in(serif, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both names must have the same length, here 12 characters. A longer or shorter one would move
    // the bytes behind it, and the offsets stored in the font file would point to the wrong
    // places.
    auto rename = [&bytes](const std::string& from, const std::string& to) {
        for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
            bytes.replace(at, from.size(), to);
    };
    rename("DejaVu Serif", "QuadrimoTest");
    std::string from16, to16;
    // Puts a zero byte before each letter, the big-endian UTF-16 form: 'D' becomes 00 44. The
    // braces build a string of exactly two characters, so the zero does not end it.
    for (char c : std::string("DejaVu Serif")) from16 += std::string{'\0', c};
    for (char c : std::string("QuadrimoTest")) to16 += std::string{'\0', c};
    rename(from16, to16);

    std::string dir_template = (fs::temp_directory_path() / "quadrimo-font-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the string itself, so from here on
    // dir_template is the path of the new directory.
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const fs::path file = fs::path(dir_template) / "FONT1.ttf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before fontconfig opens it.
    std::ofstream(file, std::ios::binary) << bytes;

    Font renamed{"QuadrimoTest", 30, false, lime};
    EXPECT_EQ(fonts->face_file("QuadrimoTest", false).find(file.string()), std::string::npos);
    // The family has now been looked up and measured in its substitute. A result remembered from
    // this point must not survive the registration below.
    const int before = fonts->text_width(renamed, "iiiiiiiiiiiiiiiiiiii");

    ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str())));
    EXPECT_EQ(fonts->face_file("QuadrimoTest", false), file.string());
    // Twenty narrow letters add up even a small difference in advance between the substitute and
    // the serif face.
    EXPECT_NE(fonts->text_width(renamed, "iiiiiiiiiiiiiiiiiiii"), before) << "measured in the registered face now";
    fs::remove_all(dir_template);
}

// The start screen in the real faces at each television size: where the code stands among the
// texts as the fonts measure them, and what the renderer paints of it, module by module.
class StartScreenCode : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        // Must come before the window and the design are made, because both take their size from w
        // and h.
        std::tie(w, h) = GetParam();
        window.reset(SDL_CreateWindow("QUADRIMO", 0, 0, w, h, SDL_WINDOW_HIDDEN));
        ASSERT_NE(window, nullptr) << SDL_GetError();
        fonts = std::make_unique<FontLibrary>();
        design = std::make_unique<FormDesign>(*fonts, w, h);
        renderer = std::make_unique<Renderer>(window.get(), *fonts);
        show_start_screen(*design);
        set_start_texts(*design, w, h, "192.168.0.10", 1022, NoTranslation());
        layout_scoreboard(*design, w, h);
    }
    void TearDown() override {
        renderer.reset();
        design.reset();
        fonts.reset();
        window.reset();
    }

    void read_frame() {
        pixels.assign(static_cast<size_t>(w) * h, 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer->sdl_renderer(), nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4),
                  0)
            << SDL_GetError();
    }
    Uint32 at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
    // Pixels of the colour inside the rectangle, or outside it.
    int count(const Rect& r, Uint32 rgb, bool inside = true) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool in = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
                n += in == inside && at(x, y) == rgb;
            }
        return n;
    }

    static constexpr Uint32 white_rgb = 0xFFFFFF, black_rgb = 0x000000, lime_rgb = 0x00FF00;
    int w = 0, h = 0;
    WindowPtr window;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<FormDesign> design;
    std::unique_ptr<Renderer> renderer;
    std::vector<Uint32> pixels;
};

// The comparisons are strict, so rectangles that only touch do not overlap: one covering columns 0
// to 9 and another starting at column 10 give false.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST_P(StartScreenCode, StandsClearOfTheTextsAQuarterHighWithEveryModuleOnWholePixels) {
    const QrCode& code = *design->start_code;
    ASSERT_TRUE(code.showing());
    const Rect r = code.screen_bounds();
    // Integer division rounds the quarter down: at least 192 pixels at 768, 270 at 1080 and 262 at
    // 1050.
    EXPECT_GE(r.height, h / 4);
    for (const Label* text : {design->start_title, design->start_text})
        EXPECT_FALSE(overlap(r, text->screen_bounds())) << text->name();

    ASSERT_TRUE(renderer->render_if_dirty(design->form));
    read_frame();
    const int side = code.side();
    // side is the count of modules along the drawn square, quiet zone included. The width must be
    // a multiple of it or modules would differ in size: 297 pixels with a side of 33 make 9 pixels
    // each.
    ASSERT_EQ(r.width % side, 0);
    const int scale = r.width / side;
    int wrong = 0;
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            // Shifts from the corner of the square to the corner of the symbol, so modules in the
            // quiet zone come out negative or past the last one. in_symbol is tested first, so
            // dark is asked only about modules that exist, and the margin is expected white.
            const int x = mx - QrCode::quiet_zone, y = my - QrCode::quiet_zone;
            const bool in_symbol = x >= 0 && y >= 0 && x < code.modules() && y < code.modules();
            const Uint32 expected = in_symbol && code.dark(x, y) ? black_rgb : white_rgb;
            for (int py = 0; py < scale; ++py)
                for (int px = 0; px < scale; ++px)
                    wrong += at(r.left + mx * scale + px, r.top + my * scale + py) != expected;
        }
    // Mismatches are summed over all modules and reported once, so the number shows whether a
    // single edge or the whole code is off.
    EXPECT_EQ(wrong, 0) << "pixels off their module's colour";
    EXPECT_EQ(count(r, white_rgb, false), 0) << "nothing of the code outside its square";
    EXPECT_GT(count(r, lime_rgb, false), 1000) << "the texts are drawn";
}

TEST_P(StartScreenCode, ANewAddressRedrawsTheCodeAndNoAddressLeavesNone) {
    renderer->render_if_dirty(design->form);
    // The empty address stands between two real ones, so the code has to vanish and then come
    // back. Each differs from the one before it, starting from the address given in SetUp, so
    // every round has something to draw.
    for (const char* address : {"10.200.30.4", "", "192.168.0.10"}) {
        SCOPED_TRACE(address);
        set_start_texts(*design, w, h, address, 1022, NoTranslation());
        ASSERT_TRUE(renderer->render_if_dirty(design->form));
        read_frame();
        const std::vector<Uint32> in_parts = pixels;
        if (*address == '\0') {
            // Nothing else on the start screen is pure white, so a single white pixel anywhere
            // would be a remnant of the former code.
            EXPECT_EQ(count(Rect{}, white_rgb, false), 0) << "no code without an address";
        }
        renderer->render(design->form);
        read_frame();
        EXPECT_TRUE(in_parts == pixels) << "the changed parts equal a whole frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Televisions, StartScreenCode,
                         ::testing::Values(std::pair{1366, 768}, std::pair{1920, 1080}, std::pair{1680, 1050}),
                         [](const auto& info) {
                             // Builds names such as "1366x768". gtest accepts only letters, digits
                             // and underscores here, and the names must differ from each other.
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace quadrimo
