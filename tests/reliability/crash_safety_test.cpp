// SIGKILL at a random moment while the controller steps counters as fast as it can, 200 times
// over. After each kill CONFIG.ini must parse, hold every key written so far, and every counter
// must hold the last acknowledged value or the one whose write was under way; the next start
// resumes from the file. The chronometer runs, so its writes race with the requests' writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "control/config_file.h"
#include "control/counter_text.h"
#include "control/errors.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;

const char* const kCounters[] = {"PONTOS1", "PONTOS2", "FALTAS1", "FALTAS2", "TEMPOS1", "TEMPOS2"};

// Every line is the section header or KEY=<counter text>, each key once, and the file ends with
// a whole line: a torn file fails here.
::testing::AssertionResult parses(const std::string& text, std::map<std::string, std::int32_t>& values) {
    values.clear();
    if (text.rfind("[INFO]\r\n", 0) != 0) return ::testing::AssertionFailure() << "no section first:\n" << text;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return ::testing::AssertionFailure() << "a torn last line:\n" << text;
    std::size_t at = 8;
    while (at < text.size()) {
        const std::size_t eol = text.find("\r\n", at);
        const std::string line = text.substr(at, eol - at);
        at = eol + 2;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return ::testing::AssertionFailure() << "line without '=': " << line;
        const std::string key = line.substr(0, eq);
        if (values.count(key)) return ::testing::AssertionFailure() << "key twice: " << key;
        try {
            values[key] = parse_counter(line.substr(eq + 1));
        } catch (const ConversionError& e) {
            return ::testing::AssertionFailure() << e.what();
        }
    }
    return ::testing::AssertionSuccess();
}

struct Step {
    std::string key;
    std::int32_t value = 0;
};

TEST(CrashSafety, KilledAtRandomMomentsTheFileHoldsEveryAcknowledgedStep) {
    const test::ProgramHome home;
    const std::filesystem::path config = home.config();
    std::mt19937 random(20261216);

    std::map<std::string, std::int32_t> acked;  // what the file must hold, key by key
    std::set<std::string> written;
    long total_acked = 0;
    int kills_during_a_write = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto program = home.start();
        ASSERT_TRUE(test::serves(*program)) << "the program did not start again";
        ASSERT_EQ(test::request_status("iniciar=1"), 302);

        std::atomic<bool> stop{false};
        std::optional<Step> in_flight;
        std::map<std::string, std::int32_t> local = acked;
        std::vector<int> failures;
        long steps = 0;
        std::thread controller([&, seed = random()] {
            std::mt19937 r(seed);
            while (!stop.load()) {
                const std::string key = kCounters[r() % 6];
                const bool up = r() % 3 != 0;
                Step next{key, wrap_step(local.count(key) ? local[key] : 0, up)};
                in_flight = next;
                std::string query = key + (up ? "=MA" : "=ME");
                for (char& c : query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const int status = test::request_status(query, 5s);
                if (status != 200) {
                    failures.push_back(status);
                    break;  // the program is gone: the step may or may not have reached the file
                }
                local[key] = next.value;
                in_flight.reset();
                ++steps;
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
        ASSERT_EQ(::kill(program->pid(), SIGKILL), 0);
        program->wait(10s);
        stop = true;
        controller.join();
        program.reset();
        ASSERT_TRUE(failures.empty() || (failures.size() == 1 && failures[0] == -1))
            << "a request failed before the kill with status " << failures.front();

        for (const auto& [key, value] : local)
            if (!acked.count(key) || acked[key] != value) written.insert(key);
        total_acked += steps;

        std::map<std::string, std::int32_t> on_disk;
        if (std::filesystem::exists(config)) {
            ASSERT_TRUE(parses(test::read_file(config), on_disk));
        }
        for (const std::string& key : written) EXPECT_TRUE(on_disk.count(key)) << key << " was written before";
        for (const char* key : kCounters) {
            const std::int32_t expected = local.count(key) ? local[key] : 0;
            const std::int32_t found = on_disk.count(key) ? on_disk[key] : 0;
            if (found == expected) continue;
            const bool pending = in_flight && in_flight->key == key && in_flight->value == found;
            EXPECT_TRUE(pending) << key << " holds " << found << ", acknowledged " << expected;
            if (pending) {
                ++kills_during_a_write;
                written.insert(key);
            }
        }
        // Each start removes what the kills before it left behind, so at most the last one's stays.
        std::size_t temporaries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            if (entry.path().extension() == ".tmp") ++temporaries;
        EXPECT_LE(temporaries, 1u) << "temporary files pile up beside CONFIG.ini";
        if (::testing::Test::HasFailure()) break;
        // The next run starts from the file: its steps continue from these values.
        for (const char* key : kCounters)
            if (on_disk.count(key)) acked[key] = on_disk[key];
    }
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        if (entry.path().extension() == ".tmp") ++leftovers;
    std::printf(
        "%d kills, %ld acknowledged steps, %d kills after the file took a step not yet acknowledged, "
        "%zu temporary files left behind\n",
        kRounds, total_acked, kills_during_a_write, leftovers);
}

}  // namespace
}  // namespace quadrimo
