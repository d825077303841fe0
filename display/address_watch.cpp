#include "display/address_watch.h"

#include <utility>

namespace quadrimo {

AddressWatch::AddressWatch(std::string first, Lookup lookup, std::chrono::milliseconds interval)
    : lookup_(std::move(lookup)), interval_(interval), latest_(std::move(first)), thread_([this] { run(); }) {}

AddressWatch::~AddressWatch() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::string AddressWatch::latest() const {
    const std::lock_guard lock(mutex_);
    return latest_;
}

void AddressWatch::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

void AddressWatch::resume() {
    {
        const std::lock_guard lock(mutex_);
        if (!stopped_) return;
        stopped_ = false;
    }
    wake_.notify_all();
}

void AddressWatch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !stopped_; });
        if (ending_) return;
        // A stop during the interval starts it again from the resume.
        if (wake_.wait_for(lock, interval_, [this] { return ending_ || stopped_; })) continue;
        lock.unlock();
        std::string address;
        bool found = true;
        try {
            address = lookup_();
        } catch (...) {
            // A failed look-up tells nothing new: the address shown stays.
            found = false;
        }
        lock.lock();
        if (found) latest_ = std::move(address);
    }
}

}  // namespace quadrimo
