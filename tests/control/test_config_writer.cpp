#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "control/config_writer.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::read_file;
using test::write_file;

// The writer over a real CONFIG.ini, with each batch seen, and held, on its way to the file.
class ConfigWriterTest : public ::testing::Test {
protected:
    // The writer's next batch stops before the file until the test lets it go.
    void hold_next() {
        const std::lock_guard lock(mutex);
        held = true;
    }
    void let_go() {
        {
            const std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Once a batch waits at the hold.
    void wait_until_holding() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return holding; });
    }
    void fail_writes(bool fail) {
        const std::lock_guard lock(mutex);
        failing = fail;
    }
    std::vector<std::vector<KeyValue>> batches_seen() {
        const std::lock_guard lock(mutex);
        return batches;
    }

    test::TempDir dir;
    std::filesystem::path path = dir / "CONFIG.ini";
    ConfigFile file{path};
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool holding = false;
    bool failing = false;
    std::vector<std::vector<KeyValue>> batches;
    ConfigWriter writer{file, [this](std::span<const KeyValue> changes) {
                            std::unique_lock lock(mutex);
                            batches.emplace_back(changes.begin(), changes.end());
                            holding = true;
                            changed.notify_all();
                            changed.wait(lock, [this] { return !held; });
                            holding = false;
                            if (failing) throw file.write_failure();
                            lock.unlock();
                            file.write(changes);
                        }};
};

std::vector<std::string> keys_of(const std::vector<KeyValue>& batch) {
    std::vector<std::string> keys;
    for (const KeyValue& c : batch) keys.push_back(c.key + "=" + c.value);
    return keys;
}

// What arrives while a write is under way goes to the disk together, in the order staged, a key
// staged twice in its first place with its last value; the file is then what one write after the
// other would have left, and every change's wait ends with the write that carried it.
TEST_F(ConfigWriterTest, ChangesThatArriveDuringAWriteGoTogetherInTheNext) {
    write_file(path, "[INFO]\r\nPONTOS1=0\r\n");
    hold_next();
    const ConfigWriter::Ticket first = writer.stage("PONTOS1", "1");
    wait_until_holding();
    const ConfigWriter::Ticket second = writer.stage("FALTAS2", "1");
    const ConfigWriter::Ticket third = writer.stage("PONTOS1", "2");
    const ConfigWriter::Ticket fourth = writer.stage("FALTAS2", "2");
    EXPECT_FALSE(writer.outcome(first)) << "held, so not yet written";
    EXPECT_EQ(second, fourth) << "one batch";
    EXPECT_EQ(third, fourth);
    let_go();
    EXPECT_FALSE(writer.wait(fourth));
    EXPECT_FALSE(writer.wait(first));
    const auto seen = batches_seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(keys_of(seen[0]), (std::vector<std::string>{"PONTOS1=1"}));
    EXPECT_EQ(keys_of(seen[1]), (std::vector<std::string>{"FALTAS2=2", "PONTOS1=2"}));
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=2\r\nFALTAS2=2\r\n");
}

// A value whose write failed stays in memory, and so on the screen; it goes to the disk with the
// next change, unless that change is to the same key, so the file never falls behind a success.
TEST_F(ConfigWriterTest, AFailedValueGoesWithTheNextWrite) {
    fail_writes(true);
    const WriteOutcome failed = writer.wait(writer.stage("PONTOS1", "5"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(std::string(failed->what()), "Unable to write to " + path.string());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(batches_seen().size(), 1u) << "a failure alone does not try the disk again";

    fail_writes(false);
    EXPECT_FALSE(writer.wait(writer.stage("FALTAS1", "1")));
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=5\r\nFALTAS1=1\r\n");

    fail_writes(true);
    ASSERT_TRUE(writer.wait(writer.stage("TEMPOS1", "1")));
    fail_writes(false);
    EXPECT_FALSE(writer.wait(writer.stage("TEMPOS1", "2")));
    EXPECT_EQ(keys_of(batches_seen().back()), (std::vector<std::string>{"TEMPOS1=2"}));
    EXPECT_EQ(read_file(path), "[INFO]\r\nPONTOS1=5\r\nFALTAS1=1\r\nTEMPOS1=2\r\n");
}

// Told after the write or before it, each waiter is told once, with the outcome of its own batch.
TEST_F(ConfigWriterTest, EachWaiterIsToldOnceWhetherItComesBeforeOrAfterTheWrite) {
    hold_next();
    const ConfigWriter::Ticket ticket = writer.stage("PONTOS1", "1");
    int before = 0, after = 0;
    writer.when_written(ticket, [&](const WriteOutcome& outcome) { before += outcome ? 100 : 1; });
    let_go();
    writer.wait(ticket);
    writer.when_written(ticket, [&](const WriteOutcome& outcome) { after += outcome ? 100 : 1; });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(writer.flush());
}

// Going away, the writer still writes what was staged and tells whoever waits.
TEST(ConfigWriterEnd, WhatIsStagedIsWrittenBeforeTheWriterGoes) {
    test::TempDir dir;
    const ConfigFile file(dir / "CONFIG.ini");
    bool told = false;
    {
        ConfigWriter writer(file);
        for (int i = 1; i <= 50; ++i) writer.stage("CRONOMETRO", std::to_string(i));
        writer.when_written(writer.stage("PONTOS2", "3"), [&](const WriteOutcome& outcome) { told = !outcome; });
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(file.read("CRONOMETRO", ""), "50");
    EXPECT_EQ(file.read("PONTOS2", ""), "3");
}

}  // namespace
}  // namespace quadrimo
