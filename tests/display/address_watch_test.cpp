#include "display/address_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quadrimo {
namespace {

using namespace std::chrono_literals;

// What the network answers, changed by the test while the watch runs.
struct FakeNetwork {
    std::string lookup() {
        ++lookups;
        const std::lock_guard lock(mutex);
        if (failing) throw std::runtime_error("no network");
        return address;
    }
    void set(std::string a) {
        const std::lock_guard lock(mutex);
        address = std::move(a);
    }
    std::mutex mutex;
    std::string address;
    bool failing = false;
    std::atomic<int> lookups{0};
};

// Polls the watch until it reports the address; false when the deadline passes first.
bool reports(const AddressWatch& watch, const std::string& address) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (watch.latest() != address) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(AddressWatch, ReportsEachNewAddressTheLookupFinds) {
    FakeNetwork net;
    AddressWatch watch("", [&net] { return net.lookup(); }, 5ms);
    for (const char* address : {"10.1.2.3", "192.168.0.10", ""}) {
        net.set(address);
        EXPECT_TRUE(reports(watch, address)) << address;
    }
}

TEST(AddressWatch, KeepsTheAddressItHasWhenTheLookupFails) {
    FakeNetwork net;
    net.failing = true;
    AddressWatch watch("10.1.2.3", [&net] { return net.lookup(); }, 1ms);
    while (net.lookups < 3) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(watch.latest(), "10.1.2.3");
}

// An hour between look-ups: the test ends only because stopping wakes the thread at once.
TEST(AddressWatch, ShowsTheFirstAddressUntilALookupAndStopsWithoutWaitingForTheNext) {
    FakeNetwork net;
    {
        AddressWatch watch("10.1.2.3", [&net] { return net.lookup(); }, 1h);
        EXPECT_EQ(watch.latest(), "10.1.2.3");
        watch.stop();
    }
    EXPECT_EQ(net.lookups, 0);
}

// Stopped while the scoreboard is up, and resumed when the start screen comes back.
TEST(AddressWatch, LooksUpNothingWhileStoppedAndAgainOnceResumed) {
    FakeNetwork net;
    net.set("10.1.2.3");
    AddressWatch watch("", [&net] { return net.lookup(); }, 1ms);
    ASSERT_TRUE(reports(watch, "10.1.2.3"));
    watch.stop();
    // A look-up under way when it stopped may still end; none starts after it.
    const auto settled = std::chrono::steady_clock::now() + 10s;
    int seen = net.lookups;
    for (int quiet = 0; quiet < 50 && std::chrono::steady_clock::now() < settled;) {
        std::this_thread::sleep_for(1ms);
        quiet = net.lookups == seen ? quiet + 1 : 0;
        seen = net.lookups;
    }
    net.set("10.4.5.6");
    for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(net.lookups, seen);
    EXPECT_EQ(watch.latest(), "10.1.2.3");
    watch.resume();
    watch.resume();
    EXPECT_TRUE(reports(watch, "10.4.5.6"));
}

}  // namespace
}  // namespace quadrimo
