// The platform layer on the system it was built for, on real files: the same expectations hold on
// Linux and on Windows (under Wine here), whatever calls each system makes underneath.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/errors.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

namespace fs = std::filesystem;

// No process can have this id: above Linux's largest, and not a multiple of four as Windows's are.
constexpr long long kNoSuchProcess = 2147483646;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformFiles, TheExecutableFolderHoldsTheRunningProgram) {
    const fs::path dir = platform::executable_dir();
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_TRUE(fs::is_regular_file(dir / QUADRIMO_TEST_PROGRAM)) << dir;
}

TEST(PlatformFiles, ThisProcessRunsAndAnImpossibleOneDoesNot) {
    EXPECT_TRUE(platform::process_is_running(platform::process_id()));
    EXPECT_FALSE(platform::process_is_running(kNoSuchProcess));
    EXPECT_FALSE(platform::process_is_running(0));
}

TEST(PlatformFiles, EveryWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    const test::TempDir dir;
    const ConfigFile config(dir / "CONFIG.ini");
    config.write("PONTOSA", "3");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=3\r\n");
    config.write("PONTOSA", "4");
    config.write("NOMEA", "Casa");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=4\r\nNOMEA=Casa\r\n");
    EXPECT_EQ(config.read("NOMEA", "?"), "Casa");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"CONFIG.ini"});
}

TEST(PlatformFiles, AReadOnlyFileIsNotWrittenAndTheMessageNamesItsFullPath) {
    const test::TempDir dir;
    const fs::path path = dir.write("CONFIG.ini", "[INFO]\nPONTOSA=1\n");
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ConfigFile config(path);
    try {
        config.write("PONTOSA", "2");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const ConfigWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + fs::absolute(path).lexically_normal().string());
    }
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(test::read_file(path), "[INFO]\nPONTOSA=1\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"CONFIG.ini"});
}

// Where a Windows user keeps the program: a folder whose name is not ASCII. The message is a page's
// text, so it names the folder in Windows-1252.
TEST(PlatformFiles, AFolderWhoseNameIsNotAsciiIsWrittenReadAndNamed) {
    const test::TempDir top;
    const fs::path dir = top.path() / fs::path(u8"Jo\u00e3o");
    fs::create_directory(dir);
    const ConfigFile config(dir / "CONFIG.ini");
    config.write("PONTOSA", "3");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=3\r\n");
    EXPECT_EQ(ConfigFile(dir / "CONFIG.ini").read("PONTOSA", "?"), "3");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"CONFIG.ini"});

    fs::permissions(dir / "CONFIG.ini", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    try {
        config.write("PONTOSA", "4");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const ConfigWriteError& e) {
        const std::string message = e.what();
        const std::string end = std::string("Jo\xe3o") + static_cast<char>(fs::path::preferred_separator) + "CONFIG.ini";
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), end.size())), end) << message;
    }
    fs::permissions(dir / "CONFIG.ini", fs::perms::owner_write, fs::perm_options::add);
}

TEST(PlatformFiles, OnlyTheTemporariesOfEndedWritersAreRemoved) {
    const test::TempDir dir;
    const std::string mine = "CONFIG.ini." + std::to_string(platform::process_id()) + ".0.tmp";
    const std::string ended = "CONFIG.ini." + std::to_string(kNoSuchProcess) + ".3.tmp";
    dir.write("CONFIG.ini", "[INFO]\r\nPONTOSA=1\r\n");
    dir.write(mine, "half");
    dir.write(ended, "half");
    dir.write("CONFIG.ini.notes.tmp", "not ours");
    ConfigFile(dir / "CONFIG.ini").remove_stale_temporaries();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"CONFIG.ini", mine, "CONFIG.ini.notes.tmp"}));
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=1\r\n");
}

}  // namespace
}  // namespace quadrimo
