/*
 * Drives the display tick by hand and checks the captions, bounds, phase and stored values that
 * come of it. The fixture lays a form out for 1920 x 1080 on fake metrics, and load() builds the
 * configuration file, the board, the request handler and the display over it. Requests change the
 * board; a tick or a refresh carries the board's state to the labels. Seconds are counted in
 * memory and written to CONFIG.ini apart from the tick, so a test waits for the writer before
 * reading them back. A test's configuration has to be written before load(), which reads it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <fstream>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "display/screens.h"
#include "tests/control/board_fixture.h"
#include "display/tick.h"
#include "fake_metrics.h"

namespace quadrimo {
namespace {

namespace fs = std::filesystem;
using testing::FakeMetrics;

// The form as start-up leaves it: start screen shown, scoreboard laid out, state loaded from a
// real CONFIG.ini in a folder of its own.
class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quadrimo-tick-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
        // dir is taken from tmpl only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        design = std::make_unique<FormDesign>(metrics, 1920, 1080);
        show_start_screen(*design);
        set_start_texts(*design, 1920, 1080, "10.0.0.2", 1022, untranslated);
        layout_scoreboard(*design, 1920, 1080);
        // Three different characters make the caption a tick counter: ABC, BCA, CAB and ABC again.
        // Later tests read from it how many ticks have scrolled the line.
        design->sponsor_line->set_caption("ABC");
    }
    // Takes down what load() built in the opposite order, since each object was constructed from
    // the ones before it. The folder goes last, and the error_code overload keeps a failed removal
    // from throwing out of the teardown.
    void TearDown() override {
        display.reset();
        handler.reset();
        board.reset();
        file.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write_config(const std::string& lines) {
        std::ofstream(dir / "CONFIG.ini", std::ios::binary) << "[INFO]\r\n" << lines;
    }
    // An empty path stands for CONFIG.ini in the test's own folder. Each call makes a new
    // DisplayTick, so the half-second phase starts over, while design and its captions stay as the
    // test left them.
    void load(fs::path path = {}, ConfigWriter::WriteBatch write = {}) {
        file = std::make_unique<ConfigFile>(path.empty() ? dir / "CONFIG.ini" : path);
        board = std::make_unique<Scoreboard>(*file, [] {}, std::move(write));
        handler = std::make_unique<RequestHandler>(*board, untranslated);
        display = std::make_unique<DisplayTick>(*design, *board, untranslated);
        board->load();
    }
    void tick() { display->on_tick(); }
    Reply request(std::string_view params) { return test::answer(*handler, {std::string(params), "10.0.0.7"}); }
    std::string clock_caption() const { return design->chronometer->caption(); }
    std::string sponsor() const { return design->sponsor_line->caption(); }

    fs::path dir;
    // Stands before design, which is built on it: members are destroyed in reverse order, so the
    // form goes first.
    FakeMetrics metrics;
    std::unique_ptr<FormDesign> design;
    std::unique_ptr<ConfigFile> file;
    std::unique_ptr<Scoreboard> board;
    std::unique_ptr<RequestHandler> handler;
    std::unique_ptr<DisplayTick> display;
    const NoTranslation untranslated;
};

// Quotient and remainder both keep the sign of n: -64 gives -1 and -4, hence "-01:-04", while -4
// gives 0 and -4, so only the seconds carry a minus. Two digits are a minimum width, as 6000 shows
// with "100:00". The smallest value is written as a difference because 2147483648 does not fit a
// 32-bit int.
TEST(FormatChronometer, MinutesAndSecondsTruncateTowardZero) {
    struct Case {
        std::int32_t n;
        const char* text;
    } cases[] = {{0, "00:00"},
                 {59, "00:59"},
                 {60, "01:00"},
                 {3599, "59:59"},
                 {6000, "100:00"},
                 {-4, "00:-04"},
                 {-64, "-01:-04"},
                 {-2147483647 - 1, "-35791394:-08"},
                 {2147483647, "35791394:07"}};
    for (const auto& c : cases) EXPECT_EQ(format_chronometer(c.n), c.text) << c.n;
}

// The count moves up by one whatever its sign, so -5 becomes -4, and the largest 32-bit value
// wraps round to the smallest instead of stopping or failing.
TEST_F(Tick, EverySecondTickAdvancesStoresAndShowsTheChronometer) {
    struct Case {
        const char* stored;
        const char* shown;
        const char* written;
    } cases[] = {{"58", "00:59", "59"},
                 {"59", "01:00", "60"},
                 {"3598", "59:59", "3599"},
                 {"5999", "100:00", "6000"},
                 {"-5", "00:-04", "-4"},
                 {"-65", "-01:-04", "-64"},
                 {"2147483647", "-35791394:-08", "-2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        write_config(std::string("CRONOMETRO=") + c.stored + "\r\n");
        load();
        // The form outlives the case, so the caption still shows the previous case's time; without
        // this reset the check after the first tick would fail from the second case on.
        design->chronometer->set_caption("00:00");
        tick();
        EXPECT_EQ(display->second_due(), true);
        EXPECT_EQ(clock_caption(), "00:00") << "the first tick only sets the phase";
        tick();
        EXPECT_EQ(display->second_due(), false);
        EXPECT_EQ(clock_caption(), c.shown);
        EXPECT_EQ(board->snapshot().chronometer, c.written);
        // The write runs apart from the tick. Only after this wait does a fresh ConfigFile, which
        // shares nothing with the board, have to find the new value on disk.
        board->wait_written();
        EXPECT_EQ(ConfigFile(dir / "CONFIG.ini").read("CRONOMETRO", "?"), c.written);
    }
}

// The disk never holds up the screen: while CONFIG.ini's writer is held, a press shows at once and
// the chronometer goes on second by second; the press's reply waits for its write, which then
// carries what came meanwhile.
TEST_F(Tick, TheScreenGoesOnWhileAWriteIsHeld) {
    write_config("PONTOS1=4\r\n");
    std::mutex mutex;
    std::condition_variable released;
    bool held = true;
    // Stands in for the board's own writing: each batch blocks here until held is cleared, then
    // goes to the real file. The inner scope releases the mutex before the file is touched.
    load({}, [&](std::span<const KeyValue> changes) {
        {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return !held; });
        }
        file->write(changes);
    });
    ASSERT_EQ(request("iniciar=1").kind, Reply::Kind::Redirect);
    std::promise<Reply> reply;
    // Uses the callback form, because the request() helper returns a finished reply and this one
    // cannot finish while the writer is held.
    ASSERT_TRUE(handler->answer({"pontos1=MA", "10.0.0.7"}, Waiting::NotAllowed,
                                [&reply](Reply r) { reply.set_value(std::move(r)); }));
    display->refresh();
    EXPECT_EQ(design->teams[home_team].points->caption(), "5");
    // Six ticks make three seconds, counted on the second, fourth and sixth, from a chronometer
    // the configuration does not mention and which starts at 0.
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(clock_caption(), "00:03");
    std::future<Reply> answered = reply.get_future();
    // A zero wait only polls: the reply must still be pending, and the file must still hold the
    // old 4 although the label already shows 5.
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered before durable";
    EXPECT_EQ(file->read("PONTOS1", "?"), "4");
    {
        const std::lock_guard lock(mutex);
        held = false;
    }
    released.notify_all();
    EXPECT_EQ(answered.get().kind, Reply::Kind::Page);
    EXPECT_EQ(file->read("PONTOS1", "?"), "5");
    // The reply vouches for the point alone, so the seconds need their own wait. It also lets the
    // writer finish before the mutex and the flag it refers to go out of scope with the test body.
    board->wait_written();
    EXPECT_EQ(file->read("CRONOMETRO", "?"), "3");
}

TEST_F(Tick, AClaimSwitchesToTheScoreboardAtTheNextTickShowingTheState) {
    write_config(
        "NOMECASA=GREMIO\r\nNOMEVISITANTE=inter\r\nPONTOS1=12\r\nPONTOS2=-1\r\n"
        "FALTAS1=3\r\nTEMPOS1=1\r\nFALTAS2=0\r\nTEMPOS2=2\r\n");
    load();
    tick();
    EXPECT_TRUE(design->start_screen->showing());
    EXPECT_FALSE(design->scoreboard->showing());

    ASSERT_EQ(request("iniciar=1").kind, Reply::Kind::Redirect);
    tick();
    EXPECT_FALSE(design->start_screen->visible());
    EXPECT_TRUE(design->scoreboard->showing());
    EXPECT_EQ(design->teams[home_team].name->caption(), "GREMIO");
    EXPECT_EQ(design->teams[visiting_team].name->caption(), "inter") << "shown exactly as stored";
    EXPECT_EQ(design->teams[home_team].points->caption(), "12");
    EXPECT_EQ(design->teams[visiting_team].points->caption(), "-1");
    EXPECT_EQ(design->teams[home_team].info->caption(), "FALTAS: 3\r\nTEMPOS: 1");
    EXPECT_EQ(design->teams[visiting_team].info->caption(), "FALTAS: 0\r\nTEMPOS: 2");
    // The first show arranged the name over the spacer.
    EXPECT_EQ(design->teams[home_team].name->top(), 0);
    EXPECT_EQ(design->teams[home_team].name_spacer->top(), design->teams[home_team].name->height());
}

// Released at the scoreboard's keyboard, the next tick shows the start screen again, placed as at
// start-up, with the game's values kept for the next claim; the tick keeps counting meanwhile.
TEST_F(Tick, AReleaseBringsTheStartScreenBackAtTheNextTick) {
    write_config("PONTOS1=12\r\nCRONOMETRO=30\r\n");
    load();
    // Bounds and code are noted before any claim, as the reference for the screen that comes back
    // after the release.
    const Rect start_bounds = design->start_screen->bounds();
    const Rect code_bounds = design->start_code->bounds();
    const std::string code = design->start_code->text();
    ASSERT_EQ(request("iniciar=1").kind, Reply::Kind::Redirect);
    tick();
    ASSERT_TRUE(design->scoreboard->showing());

    handler->release_control();
    EXPECT_TRUE(design->scoreboard->showing()) << "the screen changes with the tick";
    tick();
    EXPECT_TRUE(design->start_screen->showing());
    EXPECT_FALSE(design->scoreboard->visible());
    EXPECT_EQ(design->start_screen->bounds(), start_bounds);
    EXPECT_EQ(design->start_code->bounds(), code_bounds);
    EXPECT_EQ(design->start_code->text(), code);
    tick();
    EXPECT_TRUE(design->start_screen->showing()) << "and stays until a claim";
    // Three ticks have run since load(): the first set the phase, the second made 30 into 31, and
    // the third is only a half second again.
    EXPECT_EQ(board->snapshot().chronometer, "31") << "the chronometer runs on";

    // Another address claims this time, which shows that the release freed control for any sender
    // and not just for the previous holder.
    ASSERT_EQ(test::answer(*handler, {"iniciar=1", "10.0.0.8"}).kind, Reply::Kind::Redirect);
    tick();
    EXPECT_TRUE(design->scoreboard->showing());
    EXPECT_EQ(design->teams[home_team].points->caption(), "12");
}

// The values are extremes: a name far wider than its panel, the longest 32-bit number, and 200
// digits that fit no integer. An exception from tick() would fail the test, so the counters must
// be shown without being converted.
TEST_F(Tick, AStoredNameOrCounterOfAnyLengthMovesNothingButTheNameLine) {
    write_config("NOMECASA=" + std::string(300, 'W') + "\r\nPONTOS1=-2147483648\r\nFALTAS1=" + std::string(200, '9') +
                 "\r\n");
    load();
    std::vector<std::pair<Component*, Rect>> before;
    for_each_component(design->form, [&](Component& c) { before.emplace_back(&c, c.bounds()); });
    request("iniciar=1");
    tick();
    // Skips the start screen, which the claim hides, and the name labels with their spacers, which
    // the first show arranges. Every other component must keep the bounds it had before the claim.
    for (auto [c, r] : before) {
        if (c == design->start_screen || c == design->teams[home_team].name ||
            c == design->teams[home_team].name_spacer || c == design->teams[visiting_team].name ||
            c == design->teams[visiting_team].name_spacer)
            continue;
        EXPECT_EQ(c->bounds(), r) << c->name();
    }
    EXPECT_EQ(design->teams[home_team].name->width(), design->teams[home_team].panel->width());
    EXPECT_EQ(design->teams[home_team].name->height(), design->teams[visiting_team].name->height()) << "still one line";
}

TEST_F(Tick, InformationLabelsShowTwoLines) {
    write_config("FALTAS1=-1\r\nTEMPOS1=4\r\n");
    load();
    tick();
    Label& info = *design->teams[home_team].info;
    EXPECT_EQ(layout_lines(metrics, info.font(), info.caption(), info.width(), false),
              (std::vector<std::string>{"FALTAS: -1", "TEMPOS: 4"}));
}

// Captions hold one byte per character, so a turn moves exactly one byte to the end, accented
// letters included. Empty and one-character lines come out unchanged.
TEST_F(Tick, TheSponsorLineTurnsOneCharacterPerTick) {
    load();
    struct Case {
        const char* line;
        const char* after_one;
    } cases[] = {{"", ""}, {"A", "A"}, {"AB", "BA"}, {"QUADRIMO - ", "UADRIMO - Q"}, {"\xC7\xC3O", "\xC3O\xC7"}};
    for (const auto& c : cases) {
        design->sponsor_line->set_caption(c.line);
        tick();
        EXPECT_EQ(sponsor(), c.after_one) << c.line;
    }
    design->sponsor_line->set_caption("ABCDE");
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(sponsor(), "ABCDE") << "back at its start after as many ticks as it has characters";
}

TEST_F(Tick, AnUnparsableChronometerStillLetsTheSponsorLineScroll) {
    write_config("CRONOMETRO=12a\r\nPONTOS1=5\r\n");
    load();
    tick();
    ASSERT_EQ(sponsor(), "BCA");
    ASSERT_EQ(request("iniciar=1").kind, Reply::Kind::Redirect);
    // The second is due on this tick, and "12a" does not convert. The switch to the scoreboard and
    // the scroll must take effect all the same, and the phase stays due, so the following tick
    // fails too instead of passing as a half second.
    EXPECT_THROW(tick(), ConversionError);
    EXPECT_EQ(sponsor(), "CAB") << "the scroll runs although the chronometer failed";
    EXPECT_TRUE(design->scoreboard->showing());
    EXPECT_EQ(display->second_due(), true) << "the next tick tries the second again";
    EXPECT_EQ(board->snapshot().chronometer, "12a");

    request("pontos1=MA");
    EXPECT_THROW(tick(), ConversionError);
    EXPECT_EQ(design->teams[home_team].points->caption(), "6");
    EXPECT_EQ(sponsor(), "ABC");
    EXPECT_EQ(clock_caption(), "00:00");

    // Resetting the board replaces the unreadable value, and as the second is still due, the very
    // next tick counts from 0 to 1.
    request("placar-zerar=OK");
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(clock_caption(), "00:01");
    EXPECT_EQ(display->second_due(), false);
    EXPECT_EQ(sponsor(), "BCA");
}

TEST_F(Tick, AnUnwritableFileStillAdvancesOncePerSecond) {
    // A regular file where CONFIG.ini's folder should be: every write fails, root or not.
    fs::path blocker = dir / "blocker";
    std::ofstream(blocker) << "x";
    load(blocker / "CONFIG.ini");

    // The tick does not wait for the second's write: its failure is reported by the next second.
    tick();
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(clock_caption(), "00:01");
    // Makes sure the first second's write has already failed, so that the next due tick has an
    // error to report. The half-second tick between them must stay silent.
    board->wait_written();
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(board->snapshot().chronometer, "1") << "no advance on the half second";
    EXPECT_THROW(tick(), ConfigWriteError);
    EXPECT_EQ(clock_caption(), "00:02") << "the new value is shown although the write failed";
    EXPECT_EQ(display->second_due(), false);
    EXPECT_EQ(sponsor(), "BCA");
    // The write of 2 has to fail while the blocker is still a file. Without this wait it could run
    // after the folder is created and succeed, and the throw expected below would not come.
    board->wait_written();

    // Once the folder can be written, the next second's write stores the current value.
    fs::remove(blocker);
    fs::create_directory(blocker);
    tick();
    EXPECT_THROW(tick(), ConfigWriteError) << "the last second's write, made before the folder was back";
    EXPECT_EQ(clock_caption(), "00:03");
    board->wait_written();
    EXPECT_EQ(ConfigFile(blocker / "CONFIG.ini").read("CRONOMETRO", "?"), "3");
    tick();
    EXPECT_NO_THROW(tick());
}

TEST_F(Tick, UnchangedStateRedrawsOnlyTheSponsorLineAndTheChronometer) {
    load();
    request("iniciar=1");
    // Two ticks get the claim's switch and the first filling of the labels out of the way. The two
    // measured ones then hold exactly one second, so the chronometer changes once.
    tick();
    tick();
    std::vector<std::pair<Component*, std::uint64_t>> before;
    for_each_component(design->form, [&](Component& c) { before.emplace_back(&c, c.revision()); });
    tick();
    tick();
    for (auto [c, rev] : before) {
        bool expected_change = c == design->sponsor_line || c == design->chronometer;
        EXPECT_EQ(c->revision() != rev, expected_change) << c->name();
    }
}

TEST_F(Tick, ARefreshShowsTheStateAtOnceAndLeavesWhatTheTickCountsAlone) {
    write_config("NOMECASA=GREMIO\r\nPONTOS1=7\r\nCRONOMETRO=30\r\n");
    load();
    tick();
    const std::string sponsor_before = sponsor();
    ASSERT_EQ(request("iniciar=1").kind, Reply::Kind::Redirect);
    request("pontos1=MA");
    request("faltas2=MA");
    request("nome-visitante=S%C3O");

    display->refresh();
    EXPECT_EQ(design->teams[home_team].points->caption(), "8");
    EXPECT_EQ(design->teams[visiting_team].info->caption(), "FALTAS: 1\r\nTEMPOS: 0");
    EXPECT_EQ(design->teams[visiting_team].name->caption(), "S\xC3O");
    EXPECT_EQ(design->teams[home_team].name->caption(), "GREMIO");

    EXPECT_TRUE(design->start_screen->showing()) << "only the tick switches screens";
    EXPECT_FALSE(design->scoreboard->visible());
    EXPECT_EQ(sponsor(), sponsor_before);
    // The loaded 30 is not on the label yet: the only tick so far set the phase, and a refresh
    // does not draw the chronometer. The closing tick goes straight to 31.
    EXPECT_EQ(clock_caption(), "00:00");
    EXPECT_TRUE(display->second_due()) << "the half-second phase is the tick's";
    EXPECT_EQ(board->snapshot().chronometer, "30");
    EXPECT_EQ(ConfigFile(dir / "CONFIG.ini").read("CRONOMETRO", "?"), "30");

    tick();
    EXPECT_TRUE(design->scoreboard->showing());
    EXPECT_EQ(clock_caption(), "00:31");
}

// Every tick's captions and stored chronometer, with refreshes slipped between the ticks.
struct Shown {
    std::string clock, sponsor, points, stored_clock;
    bool second_due, scoreboard;
    friend bool operator==(const Shown&, const Shown&) = default;
};

TEST_F(Tick, AnyNumberOfRefreshesBetweenTicksShowsWhatTheTicksAloneShow) {
    // Each run needs a new form and a rewritten configuration, because captions, the visible
    // screen and the stored seconds carry over from the run before.
    const auto run = [&](int refreshes_between_ticks) {
        design = std::make_unique<FormDesign>(metrics, 1920, 1080);
        show_start_screen(*design);
        layout_scoreboard(*design, 1920, 1080);
        design->sponsor_line->set_caption("QUADRIMO - ");
        write_config("CRONOMETRO=58\r\n");
        load();
        std::vector<Shown> seen;
        for (int t = 0; t < 9; ++t) {
            if (t == 3) request("iniciar=1");
            if (t >= 3) request("pontos1=MA");
            for (int r = 0; r < refreshes_between_ticks; ++r) display->refresh();
            tick();
            seen.push_back({clock_caption(), sponsor(), design->teams[home_team].points->caption(),
                            board->snapshot().chronometer, display->second_due(), design->scoreboard->showing()});
        }
        return seen;
    };
    const std::vector<Shown> ticks_alone = run(0);
    // Guards the reference run itself: of nine ticks the second, fourth, sixth and eighth count,
    // so 58 becomes 62, shown as "01:02".
    ASSERT_EQ(ticks_alone.back().clock, "01:02");
    for (int refreshes : {1, 2, 25, 200}) EXPECT_EQ(run(refreshes), ticks_alone) << refreshes << " refreshes a tick";
}

}  // namespace
}  // namespace quadrimo
