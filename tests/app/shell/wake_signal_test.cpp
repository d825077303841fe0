// The wake-up that carries a request's change to the user-interface thread, with real threads: a
// burst posts one event, and no change is left unseen however the threads interleave.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/wake_signal.h"

namespace quadrimo {
namespace {

TEST(WakeSignalTest, ABurstPostsOneWakeUpUntilItIsTaken) {
    int posted = 0;
    WakeSignal wake([&] { return ++posted, true; });
    EXPECT_FALSE(wake.take()) << "nothing pending at first";
    for (int i = 0; i < 100; ++i) wake.notify();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(wake.take());
    wake.notify();
    EXPECT_EQ(posted, 2) << "a change after the take posts again";
}

TEST(WakeSignalTest, AWakeUpThatCouldNotBePostedIsTriedAgainByTheNextChange) {
    std::vector<bool> answers{false, true};
    std::size_t calls = 0;
    WakeSignal wake([&] { return answers[calls++]; });
    wake.notify();
    EXPECT_FALSE(wake.take()) << "nothing reached the queue, so nothing is pending";
    wake.notify();
    EXPECT_EQ(calls, 2u);
    EXPECT_TRUE(wake.take());
}

// Writers bump a version and notify; a reader, woken by the posted events, takes the wake-up and
// reads the version, as the user-interface thread reads the state. When the writers are done and
// the queue is empty, the reader has seen the last version, and it never had more than one event
// waiting.
TEST(WakeSignalTest, NoChangeGoesUnseenAcrossThreadsAndEventsNeverPileUp) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<int> queue;
    std::size_t most_waiting = 0;
    WakeSignal wake([&] {
        std::lock_guard lock(m);
        queue.push_back(0);
        most_waiting = std::max(most_waiting, queue.size());
        cv.notify_one();
        return true;
    });

    std::atomic<int> version{0};
    constexpr int writers = 4, changes_each = 5000;
    std::atomic<bool> writers_done{false};
    int last_seen = 0, refreshes = 0;
    std::thread reader([&] {
        for (;;) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !queue.empty() || writers_done; });
            if (queue.empty()) return;
            queue.pop_front();
            lock.unlock();
            if (wake.take()) {
                last_seen = version.load();
                ++refreshes;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < changes_each; ++i) {
                version.fetch_add(1);
                wake.notify();
            }
        });
    for (auto& t : threads) t.join();
    {
        std::lock_guard lock(m);
        writers_done = true;
    }
    cv.notify_one();
    reader.join();

    EXPECT_EQ(last_seen, writers * changes_each);
    EXPECT_EQ(most_waiting, 1u);
    EXPECT_GE(refreshes, 1);
}

}  // namespace
}  // namespace quadrimo
