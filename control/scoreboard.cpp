#include "control/scoreboard.h"

#include "control/counter_text.h"

namespace quadrimo {

Scoreboard::Scoreboard(const ConfigFile& file, std::function<void()> stored, ConfigWriter::WriteBatch write)
    : file_(file), on_stored_(std::move(stored)), writer_(file, std::move(write)) {}

void Scoreboard::load() {
    // A run that was killed in the middle of a write left its temporary file beside CONFIG.ini;
    // without this, every such kill would add one more.
    file_.remove_stale_temporaries();
    for (const Field& field : fields) {
        std::string value = file_.read(field.key, field.default_value);
        std::lock_guard lock(mutex_);
        value_of(state_, field) = std::move(value);
    }
    open_gate();
}

void Scoreboard::open_gate() {
    {
        std::lock_guard lock(mutex_);
        gate_open_ = true;
    }
    gate_cv_.notify_all();
}

ScoreboardState Scoreboard::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

Scoreboard::Advance Scoreboard::advance_chronometer() {
    std::lock_guard lock(mutex_);
    const std::int32_t seconds = wrap_step(parse_counter(state_.chronometer), true);
    Advance result{seconds, std::nullopt};
    if (chronometer_write_)
        if (const std::optional<WriteOutcome> last = writer_.outcome(chronometer_write_)) result.write_error = *last;
    Step step(state_, writer_);
    step.store(chronometer_field, counter_text(seconds));
    chronometer_write_ = step.write();
    return result;
}

WriteOutcome Scoreboard::wait_written() { return writer_.flush(); }

void Scoreboard::Step::store(const Field& field, std::string value) {
    std::string& slot = value_of(state, field);
    slot = std::move(value);
    write_ = writer_.stage(field.key, slot);
}

}  // namespace quadrimo
