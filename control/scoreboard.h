#pragma once
// The scoreboard state and its durable store. Each change of a field and its write to CONFIG.ini
// is one step against every other request and against the chronometer's advance; requests wait
// until the load has finished. Which change a request makes is the request handler's business.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "control/config_file.h"
#include "control/errors.h"
#include "control/fields.h"

namespace quadrimo {

class Scoreboard {
public:
    // stored is called once a request's step has stored a field (also when its write then failed:
    // the field keeps its new value), after the step has let go of the state, so that the screen
    // can show the change before the next tick. It must neither block nor throw.
    explicit Scoreboard(
        const ConfigFile& file, std::function<void()> stored = [] {});

    // Reads the nine fields in table order; afterwards requests are let through.
    void load();
    // Lets waiting requests through even when the load never ran (start-up failed before it),
    // so that no connection waits forever. Idempotent.
    void open_gate();

    // A consistent copy, for the display tick.
    ScoreboardState snapshot() const;

    // The display tick's second step: parse the chronometer, add one (wrapping), assign it and
    // store it, as one step. Throws ConversionError when the text does not parse (nothing
    // changes). A failed write does not throw: the field keeps its advance and the failure is
    // returned, so the display can still show the new value.
    struct Advance {
        std::int32_t seconds;
        std::optional<ConfigWriteError> write_error;
    };
    Advance advance_chronometer();

    // The state inside one step: what a change reads, and the write-through of what it sets.
    class Step {
    public:
        ScoreboardState& state;
        // Assigns the field first, then writes its key; a failed write (ConfigWriteError) leaves
        // the assignment in place.
        void store(const Field& field, std::string value);

    private:
        friend class Scoreboard;
        Step(ScoreboardState& s, const ConfigFile& file) : state(s), file_(file) {}
        const ConfigFile& file_;
        bool stored_ = false;
    };

    // Runs change(step) as one step, once the load has finished.
    template <typename Change>
    decltype(auto) change(Change&& change) {
        Step step(state_, file_);
        const AnnounceStore announce{step, on_stored_};
        std::unique_lock lock(mutex_);
        gate_cv_.wait(lock, [this] { return gate_open_; });
        return std::forward<Change>(change)(step);
    }

    // The same without waiting for the load, for who controls, which the load does not read: the
    // user-interface thread must not wait for a load that a failed start-up never runs.
    template <typename Change>
    decltype(auto) change_control(Change&& change) {
        std::lock_guard lock(mutex_);
        Step step(state_, file_);
        return std::forward<Change>(change)(step);
    }

    // The same without waiting for another step or the load: false when the load has not
    // finished or another step holds the state, and change did not run.
    template <typename Change>
    bool change_at_once(Change&& change) {
        Step step(state_, file_);
        const AnnounceStore announce{step, on_stored_};
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || !gate_open_) return false;
        std::forward<Change>(change)(step);
        return true;
    }

private:
    // Declared ahead of the lock, so that it speaks once the lock is released.
    struct AnnounceStore {
        const Step& step;
        const std::function<void()>& on_stored;
        ~AnnounceStore() {
            if (step.stored_) on_stored();
        }
    };

    const ConfigFile& file_;
    mutable std::mutex mutex_;
    std::condition_variable gate_cv_;
    bool gate_open_ = false;
    ScoreboardState state_;
    const std::function<void()> on_stored_;
};

}  // namespace quadrimo
