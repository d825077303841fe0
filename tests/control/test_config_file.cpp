/*
 * Exercises ConfigFile against a real CONFIG.ini in a temporary folder, which the fixture sets up
 * anew for each test. Two tables carry the text rules: one pairs a file's content with the value a
 * read finds, the other pairs the text before a write with the text after it. The remaining tests
 * cover what depends on the disk, such as permissions, relative paths, leftover temporaries and
 * the file's mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "control/config_file.h"
#include "control/errors.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::read_file;
using test::write_file;

class ConfigFileTest : public ::testing::Test {
protected:
    // Declaration order matters: path is built from dir and file from path, and members are
    // initialised from top to bottom.
    test::TempDir dir;
    std::filesystem::path path = dir / "CONFIG.ini";
    ConfigFile file{path};

    // The default is a text that no case stores, so a missing key shows as <def> while a key with
    // an empty value shows as an empty text.
    std::string read(const std::string& key) const { return file.read(key, "<def>"); }

    std::size_t entries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
        return n;
    }

    // Passes only if the write throws ConfigWriteError with the full path in its message; another
    // exception type leaves the helper and fails the test.
    void expect_write_fails(const std::string& key, const std::string& value) const {
        try {
            file.write(key, value);
            ADD_FAILURE() << "the write succeeded";
        } catch (const ConfigWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
        }
    }
};

TEST_F(ConfigFileTest, MissingFileSectionOrKeyGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(read("PONTOS1"), "<def>");
    EXPECT_FALSE(std::filesystem::exists(path));
    write_file(path, "[OTHER]\r\nPONTOS1=5\r\n");
    EXPECT_EQ(read("PONTOS1"), "<def>");
    // A key above the first section header belongs to no section, so PONTOS1 is not found here
    // while FALTAS1 is.
    write_file(path, "PONTOS1=5\r\n[INFO]\r\nFALTAS1=2\r\n");
    EXPECT_EQ(read("PONTOS1"), "<def>");
    EXPECT_EQ(read("FALTAS1"), "2");
}

struct ReadCase {
    std::string content;
    std::string key;
    std::string value;
};

class ConfigRead : public ConfigFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigRead, FollowsTheProfileReadingRules) {
    write_file(path, GetParam().content);
    EXPECT_EQ(read(GetParam().key), GetParam().value);
}

// Blanks around names and values are dropped, and case does not matter in section and key names.
// One matching pair of quotes is removed, but a lone or mismatched quote stays. The first match
// wins: of two PONTOS1 lines the first counts, and B=3 under a second [INFO] is not reached, which
// gives the default. The last case holds bytes that are not valid UTF-8 and must come back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigRead,
    ::testing::Values(ReadCase{"[INFO]\r\nPONTOS1=7\r\n", "PONTOS1", "7"},
                      ReadCase{"[info]\npontos1=7\n", "PONTOS1", "7"},
                      ReadCase{"  [ Info ]  \r\n  Pontos1 = 7 \r\n", "PONTOS1", "7"},
                      ReadCase{"[INFO]\r\nPONTOS1=\r\n", "PONTOS1", ""},
                      ReadCase{"[INFO]\r\nPONTOS1=   \r\n", "PONTOS1", ""},
                      ReadCase{"[INFO]\r\nNOMECASA=\t sao paulo \t\r\n", "NOMECASA", "sao paulo"},
                      ReadCase{"[INFO]\r\nNOMECASA=\"A B\"\r\n", "NOMECASA", "A B"},
                      ReadCase{"[INFO]\r\nNOMECASA='A B'\r\n", "NOMECASA", "A B"},
                      ReadCase{"[INFO]\r\nNOMECASA='A B\"\r\n", "NOMECASA", "'A B\""},
                      ReadCase{"[INFO]\r\nNOMECASA='\r\n", "NOMECASA", "'"},
                      ReadCase{"[INFO]\r\nNOMECASA=A=B\r\n", "NOMECASA", "A=B"},
                      ReadCase{"[INFO]\r\nNOMECASA=last line without end", "NOMECASA", "last line without end"},
                      ReadCase{"[INFO]\r\n;PONTOS1=9\r\nPONTOS1=1\r\n", "PONTOS1", "1"},
                      ReadCase{"[INFO]\r\nPONTOS1=1\r\nPONTOS1=2\r\n", "PONTOS1", "1"},
                      ReadCase{"[INFO]\r\nPONTOS1\r\n", "PONTOS1", "<def>"},
                      ReadCase{"[INFO]\r\nA=1\r\n[X]\r\nB=2\r\n[INFO]\r\nB=3\r\n", "B", "<def>"},
                      ReadCase{"[INFO]\r\nNOMECASA=\xC3\x83\xD4\r\n", "NOMECASA", "\xC3\x83\xD4"}));

TEST_F(ConfigFileTest, LongValueIsCutTo2047Characters) {
    const std::string name(3000, 'N');
    file.write("NOMECASA", name);
    EXPECT_EQ(read("NOMECASA"), name.substr(0, 2047));
    EXPECT_NE(read_file(path).find(name), std::string::npos) << "the file keeps the whole value";
}

struct WriteCase {
    std::string before;
    std::string key, value;
    std::string after;
};

class ConfigWrite : public ConfigFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConfigWrite, ChangesOnlyTheKeyLine) {
    if (!GetParam().before.empty()) write_file(path, GetParam().before);
    file.write(GetParam().key, GetParam().value);
    EXPECT_EQ(read_file(path), GetParam().after);
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

// The same edit without a file: what a write does to the text is decided apart from the disk.
TEST_P(ConfigWrite, IsOneLineEditOfTheText) {
    // An empty before is passed here as empty text, while the test above leaves the file missing;
    // both must end in the same result.
    EXPECT_EQ(set_key_in_text(GetParam().before, GetParam().key, GetParam().value), GetParam().after);
}

// Added lines take the line end the file already uses, and a last line without one is ended first,
// so that A=1 and a new B=2 do not run together. Of two equal keys the first is changed, which is
// the one a read returns.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigWrite,
    ::testing::Values(
        // A new file: the section and the one key, Windows line ends.
        WriteCase{"", "PONTOS1", "1", "[INFO]\r\nPONTOS1=1\r\n"},
        WriteCase{"", "NOMECASA", "", "[INFO]\r\nNOMECASA=\r\n"},
        // An existing key, found in any case, gets key=value; everything else stays byte for byte.
        WriteCase{"; scoreboard\r\n[Other]\r\nPONTOS1=9\r\n\r\n[info]\r\n  pontos1 = 7 \r\nFALTAS1=2\r\n", "PONTOS1",
                  "8", "; scoreboard\r\n[Other]\r\nPONTOS1=9\r\n\r\n[info]\r\nPONTOS1=8\r\nFALTAS1=2\r\n"},
        WriteCase{"[INFO]\nPONTOS1=1\nPONTOS1=2\n", "PONTOS1", "3", "[INFO]\nPONTOS1=3\nPONTOS1=2\n"},
        WriteCase{"[INFO]\r\n;PONTOS1=1\r\n", "PONTOS1", "3", "[INFO]\r\n;PONTOS1=1\r\nPONTOS1=3\r\n"},
        // A missing key goes after the section's last line, before the blank line that ends it.
        WriteCase{"[INFO]\r\nA=1\r\n\r\n[X]\r\nB=2\r\n", "PONTOS2", "-1",
                  "[INFO]\r\nA=1\r\nPONTOS2=-1\r\n\r\n[X]\r\nB=2\r\n"},
        WriteCase{"[INFO]\nA=1", "B", "2", "[INFO]\nA=1\nB=2\n"},
        WriteCase{"[INFO]\r\n", "B", "2", "[INFO]\r\nB=2\r\n"},
        // A missing section is added at the end, after the file's own last line.
        WriteCase{"[X]\nB=2", "PONTOS1", "0", "[X]\nB=2\n[INFO]\nPONTOS1=0\n"},
        WriteCase{"[X]\r\nB=2\r\n", "PONTOS1", "0", "[X]\r\nB=2\r\n[INFO]\r\nPONTOS1=0\r\n"},
        WriteCase{"[INFO]\r\nNOMECASA=OLD\r\n", "NOMECASA", "", "[INFO]\r\nNOMECASA=\r\n"},
        WriteCase{"[INFO]\r\nNOMECASA=OLD\r\n", "NOMECASA", "S\xC3O PAULO", "[INFO]\r\nNOMECASA=S\xC3O PAULO\r\n"}));

TEST_F(ConfigFileTest, SuccessiveWritesBuildTheFile) {
    file.write("PONTOS1", "1");
    file.write("CRONOMETRO", "60");
    file.write("PONTOS1", "2");
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=2\r\nCRONOMETRO=60\r\n");
    EXPECT_EQ(read("pontos1"), "2");
}

TEST_F(ConfigFileTest, ReadOnlyFileFailsAndStaysAsItWas) {
    write_file(path, "[INFO]\r\nPONTOS1=1\r\n");
    ::chmod(path.c_str(), 0444);
    // On POSIX, renaming a new file over an old one needs write permission on the folder, not on
    // the old file, so a write that replaces the file has to honour mode 0444 itself.
    expect_write_fails("PONTOS1", "2");
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=1\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ConfigFileTest, ReadOnlyFolderFailsWithTheFullPath) {
    ::chmod(dir.path().c_str(), 0555);
    // Mode 0555 lets the folder be searched but no new entry be made in it, so neither CONFIG.ini
    // nor a temporary can appear.
    expect_write_fails("PONTOS1", "2");
    EXPECT_FALSE(std::filesystem::exists(path));
    ::chmod(dir.path().c_str(), 0755);
}

TEST_F(ConfigFileTest, MissingFolderFails) {
    const ConfigFile nowhere(dir / "gone" / "CONFIG.ini");
    EXPECT_THROW(nowhere.write("PONTOS1", "1"), ConfigWriteError);
    EXPECT_EQ(nowhere.read("PONTOS1", "0"), "0");
}

TEST_F(ConfigFileTest, RelativePathIsReportedInFull) {
    // The current folder belongs to the whole process, so it is put back before the check. That
    // also shows that the path was made absolute at construction: resolved later, it would point
    // into the old folder.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const ConfigFile relative("CONFIG.ini");
    std::filesystem::current_path(old);
    EXPECT_EQ(relative.path(), path);
    ::chmod(dir.path().c_str(), 0555);
    expect_write_fails("PONTOS1", "1");
    ::chmod(dir.path().c_str(), 0755);
}

TEST_F(ConfigFileTest, StaleTemporariesOfKilledWritersAreRemovedAndNothingElse) {
    // A process that has surely ended: a child that exited and was reaped.
    const pid_t gone = ::fork();
    // The child leaves by _exit, which skips the exit handlers and the flushing of output buffers
    // copied from the test program.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    // Apart from CONFIG.ini itself, these are near misses of the pattern of name, process id,
    // counter and tmp: another file's name, a letter in place of the id, both numbers absent, and
    // an unrelated file.
    const char* kept[] = {"CONFIG.ini", "OTHER.ini.1.2.tmp", "CONFIG.ini.x.1.tmp", "CONFIG.ini.tmp", "notes.txt"};
    for (const char* name : kept) write_file(dir / name, "x");
    write_file(path, "[INFO]\r\nPONTOS1=3\r\n");
    write_file(dir / ("CONFIG.ini." + alive + ".0.tmp"), "[INFO]");  // its writer may still finish
    write_file(dir / ("CONFIG.ini." + dead + ".0.tmp"), "[INFO]");
    write_file(dir / ("CONFIG.ini." + dead + ".17.tmp"), "");
    // Left by an earlier run that had this process's id (a power cut, then a boot): its names would
    // be this run's too.
    const std::string own = std::to_string(::getpid());
    for (const char* counter : {"0", "1", "148"}) write_file(dir / ("CONFIG.ini." + own + "." + counter + ".tmp"), "");
    file.remove_stale_temporaries();
    EXPECT_FALSE(std::filesystem::exists(dir / ("CONFIG.ini." + dead + ".0.tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("CONFIG.ini." + dead + ".17.tmp")));
    for (const char* counter : {"0", "1", "148"})
        EXPECT_FALSE(std::filesystem::exists(dir / ("CONFIG.ini." + own + "." + counter + ".tmp"))) << counter;
    file.write("PONTOS1", "4");
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=4\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / ("CONFIG.ini." + alive + ".0.tmp")));
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(ConfigFileTest, ReplacementKeepsTheFileMode) {
    write_file(path, "[INFO]\r\n");
    ::chmod(path.c_str(), 0640);
    // A new file put in place of the old one has a mode of its own, so 0640 survives only if the
    // write carries it over.
    file.write("PONTOS1", "1");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace quadrimo
