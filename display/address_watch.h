#pragma once
// Looks the start screen's address up again and again, so that a machine whose network comes up
// (or changes) after start-up still shows where to connect. The look-up runs on a thread of its
// own: resolving the host's name may wait for a name server that does not answer, and the
// user-interface thread must not wait with it. That thread only reads the latest result.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quadrimo {

class AddressWatch {
public:
    using Lookup = std::function<std::string()>;

    // first is the address already shown; lookup runs every interval, first after one interval.
    AddressWatch(std::string first, Lookup lookup, std::chrono::milliseconds interval);
    // Ends the watch and waits for its thread, which may be in the middle of one look-up.
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // The result of the latest look-up (first until one has completed).
    std::string latest() const;
    // No look-up starts after this until resume; returns at once.
    void stop();
    // Looks up again after a stop, first after one interval; nothing when the watch runs.
    void resume();

private:
    void run();

    const Lookup lookup_;
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string latest_;
    bool stopped_ = false;
    bool ending_ = false;
    // Last, so that it starts once everything it uses exists.
    std::thread thread_;
};

}  // namespace quadrimo
