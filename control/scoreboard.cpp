#include "control/scoreboard.h"

#include "control/counter_text.h"

namespace quadrimo {

Scoreboard::Scoreboard(const ConfigFile& file, std::function<void()> stored)
    : file_(file), on_stored_(std::move(stored)) {}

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
    try {
        Step(state_, file_).store(chronometer_field, counter_text(seconds));
    } catch (const ConfigWriteError& e) {
        result.write_error = e;
    }
    return result;
}

void Scoreboard::Step::store(const Field& field, std::string value) {
    std::string& slot = value_of(state, field);
    slot = std::move(value);
    stored_ = true;
    file_.write(field.key, slot);
}

}  // namespace quadrimo
