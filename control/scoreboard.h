#pragma once
// The scoreboard state and its durable store. Each change is one step against every other request
// and against the chronometer's advance, and stages its write to CONFIG.ini in that order; the
// writer makes it durable without the state waiting for it. Requests wait until the load has
// finished. Which change a request makes is the request handler's business.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "control/config_file.h"
#include "control/config_writer.h"
#include "control/errors.h"
#include "control/fields.h"

namespace quadrimo {

class Scoreboard {
public:
    // stored is called once a request's step has stored a field, after the step has let go of the
    // state and before its write is durable, so that the screen can show the change at once. It
    // must neither block nor throw. write is how the writer's batches reach the disk: the file's
    // own write unless a test holds it.
    explicit Scoreboard(
        const ConfigFile& file, std::function<void()> stored = [] {}, ConfigWriter::WriteBatch write = {});

    // Reads the nine fields in table order; afterwards requests are let through.
    void load();
    // Lets waiting requests through even when the load never ran (start-up failed before it),
    // so that no connection waits forever. Idempotent.
    void open_gate();

    // A consistent copy, for the display tick.
    ScoreboardState snapshot() const;

    // The display tick's second step: parse the chronometer, add one (wrapping), assign it and
    // stage its write, as one step; the tick never waits for the disk. Throws ConversionError when
    // the text does not parse (nothing changes). A write that failed does not throw: the field
    // keeps its advance, and the failure of the last second's write, known by the next second,
    // is returned then, so the display still shows every new value.
    struct Advance {
        std::int32_t seconds;
        std::optional<ConfigWriteError> write_error;
    };
    Advance advance_chronometer();

    // The state inside one step: what a change reads, and the staged write of what it sets.
    class Step {
    public:
        ScoreboardState& state;
        // Assigns the field and stages its key's write.
        void store(const Field& field, std::string value);
        // The write that carries what this step stored; none when it stored nothing.
        const ConfigWriter::Ticket& write() const { return write_; }

    private:
        friend class Scoreboard;
        Step(ScoreboardState& s, ConfigWriter& writer) : state(s), writer_(writer) {}
        ConfigWriter& writer_;
        ConfigWriter::Ticket write_;
    };

    // Runs change(step) as one step, once the load has finished.
    template <typename Change>
    decltype(auto) change(Change&& change) {
        Step step(state_, writer_);
        const AnnounceStore announce{step, on_stored_};
        std::unique_lock lock(mutex_, std::defer_lock);
        {
            const WaitingStep waiting(steps_waiting_);
            lock.lock();
            gate_cv_.wait(lock, [this] { return gate_open_; });
        }
        return std::forward<Change>(change)(step);
    }

    // The same without waiting for the load, for who controls, which the load does not read: the
    // user-interface thread must not wait for a load that a failed start-up never runs.
    template <typename Change>
    decltype(auto) change_control(Change&& change) {
        std::lock_guard lock(mutex_);
        Step step(state_, writer_);
        return std::forward<Change>(change)(step);
    }

    // The same without waiting for another step or the load: false when the load has not
    // finished or another step holds the state, and change did not run.
    template <typename Change>
    bool change_at_once(Change&& change) {
        Step step(state_, writer_);
        const AnnounceStore announce{step, on_stored_};
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || !gate_open_) return false;
        std::forward<Change>(change)(step);
        return true;
    }

    // done(outcome) once the write is durable or has failed (see ConfigWriter::when_written).
    void when_written(const ConfigWriter::Ticket& write, ConfigWriter::Done done) {
        writer_.when_written(write, std::move(done));
    }
    // Waits until everything stored so far is durable or has failed.
    WriteOutcome wait_written();

    // How many steps wait for the state (another step, or the load) right now: what a test that
    // holds the state waits for before it lets go.
    std::size_t steps_waiting() const { return steps_waiting_.load(); }

private:
    // Declared ahead of the lock, so that it speaks once the lock is released.
    struct AnnounceStore {
        const Step& step;
        const std::function<void()>& on_stored;
        ~AnnounceStore() {
            if (step.write_) on_stored();
        }
    };
    // Counts a step from before it asks for the state until it holds it.
    struct WaitingStep {
        std::atomic<std::size_t>& count;
        explicit WaitingStep(std::atomic<std::size_t>& c) : count(c) { ++count; }
        ~WaitingStep() { --count; }
    };

    const ConfigFile& file_;
    mutable std::mutex mutex_;
    std::condition_variable gate_cv_;
    bool gate_open_ = false;
    ScoreboardState state_;
    const std::function<void()> on_stored_;
    std::atomic<std::size_t> steps_waiting_{0};
    // The last second's write, whose failure the next second reports.
    ConfigWriter::Ticket chronometer_write_;
    // Declared last, so that it goes first: what is staged is written before the state goes.
    ConfigWriter writer_;
};

}  // namespace quadrimo
