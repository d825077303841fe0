// The platform layer on the system it was built for, on real files: the same expectations hold on
// Linux and on Windows (under Wine here), whatever calls each system makes underneath.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <filesystem>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/errors.h"
#include "platform/files.h"
#include "platform/random.h"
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

// A source that left any part unfilled, or repeated itself, would show here: 16 KiB of random
// bytes miss one of the 256 values with a chance of about 2^-84, and two fills agree by chance
// with one of 2^-256.
TEST(PlatformRandom, FillsEveryByteAndNeverRepeats) {
    std::vector<unsigned char> bytes(16 * 1024, 0);
    platform::fill_random(bytes);
    std::bitset<256> seen;
    for (const unsigned char b : bytes) seen.set(b);
    EXPECT_TRUE(seen.all()) << seen.count() << " values of 256";
    EXPECT_FALSE(std::all_of(bytes.end() - 32, bytes.end(), [](unsigned char b) { return b == 0; }));
    std::array<unsigned char, 32> first{}, second{};
    platform::fill_random(first);
    platform::fill_random(second);
    EXPECT_NE(first, second);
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
