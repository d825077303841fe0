#include "display/address_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quadrimo {
namespace {

using namespace std::chrono_literals;

// What the network answers, changed by the test while the watch runs. The look-up shares it, since
// a look-up may return after the watch is gone. While held, a look-up waits, as for a name server
// that does not answer.
struct FakeNetwork {
    std::string lookup() {
        std::unique_lock lock(mutex);
        ++lookups;
        ++waiting;
        most_waiting = std::max(most_waiting, waiting);
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
        --waiting;
        if (failing) throw std::runtime_error("no network");
        return address;
    }
    void set(std::string a) {
        const std::lock_guard lock(mutex);
        address = std::move(a);
    }
    void hold(bool h) {
        {
            const std::lock_guard lock(mutex);
            held = h;
        }
        changed.notify_all();
    }
    bool lookup_waits() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [this] { return waiting > 0; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string address;
    bool failing = false;
    bool held = false;
    int waiting = 0;
    int most_waiting = 0;
    std::atomic<int> lookups{0};
};

AddressWatch::Lookup look_up(const std::shared_ptr<FakeNetwork>& net) {
    return [net] { return net->lookup(); };
}

// Polls until the condition holds; false when the deadline passes first.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool reports(const AddressWatch& watch, const std::string& address) {
    return eventually([&] { return watch.latest() == address; });
}

#ifdef __linux__
// Linux lists a process's threads under /proc; elsewhere the test below counts the look-ups alone.
std::ptrdiff_t threads_of_this_process() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}
#endif

TEST(AddressWatch, ReportsEachNewAddressTheLookupFinds) {
    auto net = std::make_shared<FakeNetwork>();
    AddressWatch watch(look_up(net), 5ms);
    for (const char* address : {"10.1.2.3", "192.168.0.10", ""}) {
        net->set(address);
        EXPECT_TRUE(reports(watch, address)) << address;
    }
}

// Without an address (a network still coming up) it looks again four times as often; with one,
// once an interval.
TEST(AddressWatch, LooksSoonerWhileThereIsNoAddress) {
    for (const std::string address : {"", "10.0.0.5"}) {
        const auto net = std::make_shared<FakeNetwork>();
        net->set(address);
        AddressWatch watch(look_up(net), 2s);
        ASSERT_TRUE(reports(watch, address));
        std::this_thread::sleep_for(1500ms);
        if (address.empty())
            EXPECT_GE(net->lookups, 2) << "looked again within a quarter of the interval";
        else
            EXPECT_EQ(net->lookups, 1) << "not looked again before the interval";
    }
}

TEST(AddressWatch, KeepsTheAddressItHasWhenTheLookupFails) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    AddressWatch watch(look_up(net), 1ms);
    ASSERT_TRUE(reports(watch, "10.1.2.3"));
    {
        const std::lock_guard lock(net->mutex);
        net->failing = true;
    }
    const int before = net->lookups;
    while (net->lookups < before + 3) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(watch.latest(), "10.1.2.3");
}

// An hour between look-ups: the first comes at once, and the first result is had without
// waiting for anything else.
TEST(AddressWatch, LooksUpAtOnceAndGivesTheFirstResult) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    AddressWatch watch(look_up(net), 1h);
    EXPECT_EQ(watch.first(1h), "10.1.2.3");
    EXPECT_EQ(net->lookups, 1);
}

// A first look-up that fails gives no address, at once.
TEST(AddressWatch, AFirstLookupThatFailsGivesNothing) {
    auto net = std::make_shared<FakeNetwork>();
    net->failing = true;
    AddressWatch watch(look_up(net), 1h);
    EXPECT_EQ(watch.first(1h), std::nullopt);
}

// A look-up held by a silent name server: the first result is not waited for beyond the limit, a
// late one still arrives, and the watch goes without waiting for the look-up in progress, whose
// worker then ends on its own and lets go of what it used.
TEST(AddressWatch, NeverWaitsForALookupThatANameServerHolds) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    net->hold(true);
    const std::weak_ptr<FakeNetwork> shared = net;
    {
        AddressWatch watch(look_up(net), 1h);
        EXPECT_EQ(watch.first(10ms), std::nullopt);
        net->hold(false);
        EXPECT_TRUE(reports(watch, "10.1.2.3"));
    }
    {
        AddressWatch watch(look_up(net), 1ms);
        ASSERT_TRUE(reports(watch, "10.1.2.3"));
        net->hold(true);
        ASSERT_TRUE(net->lookup_waits());
    }
    {
        const std::lock_guard lock(net->mutex);
        EXPECT_EQ(net->waiting, 1) << "the watch went while its look-up waited";
    }
    net->hold(false);
    net.reset();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!shared.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(shared.expired()) << "a worker still holds the look-up";
}

// The start screen comes back with a new watch at every release of control, while a silent name
// server may hold a look-up for many seconds: however many watches come and go meanwhile, the held
// look-up is the only one, the workers of the watches that went end without waiting for it, and
// the newest watch takes its result once it returns. After that, the next watch starts a look-up
// of its own.
TEST(AddressWatch, WatchesOneAfterAnotherJoinTheOneLookupInFlight) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    net->hold(true);
    const auto lookup = AddressWatch::share(look_up(net));
#ifdef __linux__
    const auto threads_before = threads_of_this_process();
#endif
    {
        AddressWatch first_shown(lookup, 1ms);
        ASSERT_TRUE(net->lookup_waits());
    }
    for (int i = 0; i < 100; ++i) {
        AddressWatch shown_again(lookup, 1ms);
        EXPECT_EQ(shown_again.latest(), std::nullopt);
    }
#ifdef __linux__
    EXPECT_TRUE(eventually([&] { return threads_of_this_process() <= threads_before + 1; }))
        << "only the worker in the held look-up is left";
#endif
    AddressWatch newest(lookup, 1h);
    net->hold(false);
    EXPECT_EQ(newest.first(10s), "10.1.2.3");
    EXPECT_EQ(net->lookups, 1);
    {
        const std::lock_guard lock(net->mutex);
        EXPECT_EQ(net->most_waiting, 1);
    }

    net->set("10.4.5.6");
    AddressWatch after_it(lookup, 1h);
    EXPECT_EQ(after_it.first(10s), "10.4.5.6");
    EXPECT_EQ(net->lookups, 2);
}

}  // namespace
}  // namespace quadrimo
