#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "control/errors.h"
#include "control/scoreboard.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::read_file;
using test::write_file;

// The state and its CONFIG.ini in a temporary folder.
class ScoreboardTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "CONFIG.ini";
    ConfigFile file{path};
    Scoreboard board{file};
};

TEST_F(ScoreboardTest, LoadTakesDefaultsAndCreatesNoFile) {
    board.load();
    const ScoreboardState s = board.snapshot();
    EXPECT_EQ(s.teams[home_team].name, "LOCAL");
    EXPECT_EQ(s.teams[visiting_team].name, "VISITANTE");
    for (const Team& team : s.teams)
        for (const std::string* f : {&team.points, &team.fouls, &team.timeouts}) EXPECT_EQ(*f, "0");
    EXPECT_EQ(s.chronometer, "0");
    EXPECT_EQ(s.controller, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ScoreboardTest, LoadTakesStoredTextsUnchanged) {
    write_file(path,
               "[info]\r\nnomecasa=sao paulo\r\nNOMEVISITANTE=\r\nPONTOS1= 007 \r\nPONTOS2=$1F\r\n"
               "FALTAS1=abc\r\nCRONOMETRO=2147483648\r\n");
    const std::string before = read_file(path);
    board.load();
    const ScoreboardState s = board.snapshot();
    EXPECT_EQ(s.teams[home_team].name, "sao paulo");
    EXPECT_EQ(s.teams[visiting_team].name, "");
    EXPECT_EQ(s.teams[home_team].points, "007");
    EXPECT_EQ(s.teams[visiting_team].points, "$1F");
    EXPECT_EQ(s.teams[home_team].fouls, "abc");
    EXPECT_EQ(s.teams[visiting_team].fouls, "0");
    EXPECT_EQ(s.chronometer, "2147483648");
    EXPECT_EQ(read_file(path), before) << "the load writes nothing";
}

TEST_F(ScoreboardTest, ChronometerAdvanceWritesAndWraps) {
    write_file(path, "[INFO]\r\nCRONOMETRO=2147483646\r\n");
    board.load();
    EXPECT_EQ(board.advance_chronometer().seconds, 2147483647);
    const Scoreboard::Advance a = board.advance_chronometer();
    EXPECT_EQ(a.seconds, INT32_MIN);
    EXPECT_FALSE(a.write_error);
    EXPECT_FALSE(board.wait_written());
    EXPECT_EQ(file.read("CRONOMETRO", ""), "-2147483648");
}

TEST_F(ScoreboardTest, ChronometerThatDoesNotParseChangesNothing) {
    write_file(path, "[INFO]\r\nCRONOMETRO=abc\r\n");
    board.load();
    EXPECT_THROW(board.advance_chronometer(), ConversionError);
    EXPECT_EQ(board.snapshot().chronometer, "abc");
}

// The tick never waits for the disk, so a second's failed write is reported by the next second.
TEST_F(ScoreboardTest, ReadOnlyFolderChronometerKeepsItsAdvanceAndReportsTheWrite) {
    write_file(path, "[INFO]\r\nPONTOS1=5\r\n");
    board.load();
    ::chmod(dir.path().c_str(), 0555);
    ::chmod(path.c_str(), 0444);
    const Scoreboard::Advance first = board.advance_chronometer();
    const WriteOutcome written = board.wait_written();
    const Scoreboard::Advance second = board.advance_chronometer();
    board.wait_written();
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(first.seconds, 1);
    EXPECT_FALSE(first.write_error);
    ASSERT_TRUE(written);
    EXPECT_EQ(second.seconds, 2);
    ASSERT_TRUE(second.write_error);
    EXPECT_EQ(std::string(second.write_error->what()), "Unable to write to " + path.string());
    EXPECT_EQ(board.snapshot().chronometer, "2");
    EXPECT_EQ(file.read("CRONOMETRO", "<none>"), "<none>");
}

// A step that stored a field says so once, after it has let go of the state, so that whoever is
// told can take a snapshot at once, whatever becomes of its write (the field keeps its value when
// the write fails). A step that stores nothing and the chronometer's advance say nothing.
TEST_F(ScoreboardTest, AStepThatStoredAFieldAnnouncesItOnceTheStateIsFree) {
    // A folder that does not exist: every write fails.
    const ConfigFile unwritable(dir / "missing" / "CONFIG.ini");
    for (const ConfigFile* store : {static_cast<const ConfigFile*>(&file), &unwritable}) {
        SCOPED_TRACE(store->path().string());
        int announced = 0;
        Scoreboard told(*store, [&] {
            told.snapshot();  // would wait for ever while the step still held the state
            ++announced;
        });
        told.load();
        const Field& points = team_field(home_team, &Team::points);
        const auto store_points = [&](const char* value) {
            return [&points, value](Scoreboard::Step& step) { step.store(points, value); };
        };
        told.change([](Scoreboard::Step&) {});
        EXPECT_TRUE(told.change_at_once([](Scoreboard::Step&) {}));
        told.advance_chronometer();
        EXPECT_EQ(announced, 0);
        told.change(store_points("1"));
        EXPECT_EQ(announced, 1);
        EXPECT_TRUE(told.change_at_once(store_points("2")));
        EXPECT_EQ(announced, 2);
        EXPECT_EQ(told.snapshot().teams[home_team].points, "2");
        EXPECT_EQ(told.wait_written().has_value(), store == &unwritable);
    }
}

}  // namespace
}  // namespace quadrimo
