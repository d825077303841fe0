#include "display/address_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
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
    std::atomic<int> lookups{0};
};

AddressWatch::Lookup look_up(const std::shared_ptr<FakeNetwork>& net) {
    return [net] { return net->lookup(); };
}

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
    auto net = std::make_shared<FakeNetwork>();
    AddressWatch watch(look_up(net), 5ms);
    for (const char* address : {"10.1.2.3", "192.168.0.10", ""}) {
        net->set(address);
        EXPECT_TRUE(reports(watch, address)) << address;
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

}  // namespace
}  // namespace quadrimo
