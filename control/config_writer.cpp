#include "control/config_writer.h"

#include <algorithm>
#include <utility>

namespace quadrimo {

struct ConfigWriter::Batch {
    std::vector<KeyValue> changes;
    // Whether anything was staged in it, as opposed to only carried over from a failed batch,
    // which waits for the next change rather than trying the same disk again at once.
    bool staged = false;
    bool written = false;
    WriteOutcome outcome;
    std::vector<Done> waiting;

    // A key changed twice keeps its first place with its last value: the text of one write is
    // then the text that the separate writes would have left.
    void set(std::string_view key, std::string value) {
        const auto same = std::find_if(changes.begin(), changes.end(), [&](const KeyValue& c) { return c.key == key; });
        if (same != changes.end()) same->value = std::move(value);
        else changes.push_back({std::string(key), std::move(value)});
    }
};

ConfigWriter::ConfigWriter(const ConfigFile& file, WriteBatch write)
    : file_(file),
      write_(write ? std::move(write) : WriteBatch([&file](std::span<const KeyValue> changes) { file.write(changes); })),
      open_(std::make_shared<Batch>()),
      thread_([this] { run(); }) {}

ConfigWriter::~ConfigWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
}

ConfigWriter::Ticket ConfigWriter::stage(std::string_view key, std::string value) {
    Ticket ticket;
    {
        const std::lock_guard lock(mutex_);
        open_->set(key, std::move(value));
        open_->staged = true;
        ticket = open_;
    }
    work_.notify_one();
    return ticket;
}

void ConfigWriter::when_written(const Ticket& ticket, Done done) {
    {
        const std::lock_guard lock(mutex_);
        if (!ticket->written) {
            ticket->waiting.push_back(std::move(done));
            return;
        }
    }
    done(ticket->outcome);
}

std::optional<WriteOutcome> ConfigWriter::outcome(const Ticket& ticket) const {
    const std::lock_guard lock(mutex_);
    if (!ticket->written) return std::nullopt;
    return ticket->outcome;
}

WriteOutcome ConfigWriter::wait(const Ticket& ticket) {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<WriteOutcome> result;
    when_written(ticket, [&](const WriteOutcome& outcome) {
        const std::lock_guard lock(mutex);
        result = outcome;
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return result.has_value(); });
    return *result;
}

WriteOutcome ConfigWriter::flush() {
    Ticket last;
    {
        const std::lock_guard lock(mutex_);
        last = open_->staged ? open_ : last_;
    }
    if (!last) return std::nullopt;
    return wait(last);
}

void ConfigWriter::carry_over(std::vector<KeyValue> failed) {
    std::erase_if(failed, [this](const KeyValue& c) {
        return std::any_of(open_->changes.begin(), open_->changes.end(),
                           [&](const KeyValue& newer) { return newer.key == c.key; });
    });
    open_->changes.insert(open_->changes.begin(), std::make_move_iterator(failed.begin()),
                          std::make_move_iterator(failed.end()));
}

void ConfigWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return open_->staged || stopping_; });
        if (!open_->staged) return;
        const Ticket batch = std::exchange(open_, std::make_shared<Batch>());
        last_ = batch;
        lock.unlock();
        WriteOutcome outcome;
        try {
            write_(batch->changes);
        } catch (const ConfigWriteError& failure) {
            outcome = failure;
        } catch (...) {
            // Whatever else stopped the write (memory running out) leaves the file as it was, as a
            // write that could not be made does.
            outcome = file_.write_failure();
        }
        lock.lock();
        batch->written = true;
        batch->outcome = outcome;
        // Kept in memory and on the screen, a value whose write failed goes to the disk with the
        // next change, so that a later success leaves no older value behind.
        if (outcome) carry_over(batch->changes);
        std::vector<Done> waiting = std::move(batch->waiting);
        lock.unlock();
        for (Done& done : waiting) done(outcome);
        lock.lock();
    }
}

}  // namespace quadrimo
