#include "display/tick.h"

#include <exception>

#include "display/screens.h"

namespace quadrimo {

std::string scroll_once(const std::string& line) {
    if (line.size() < 2) return line;
    return line.substr(1) + line.front();
}

namespace {

// The counters are shown exactly as stored, bytes and all; only the looked-up words are converted.
std::string info_text(const Team& team, const Translator& t) {
    return t.lookup_cp1252("FALTAS:") + " " + team.fouls + "\r\n" + t.lookup_cp1252("TEMPOS:") + " " + team.timeouts;
}

}  // namespace

DisplayTick::DisplayTick(FormDesign& design, Scoreboard& board, const Translator& translator)
    : design_(design), board_(board), translator_(translator) {}

void show_teams(FormDesign& design, const std::array<Team, 2>& teams, const Translator& translator) {
    for (std::size_t i = 0; i < design.teams.size(); ++i) {
        const TeamView& view = design.teams[i];
        view.name->set_caption(teams[i].name);
        view.points->set_caption(teams[i].points);
        view.info->set_caption(info_text(teams[i], translator));
    }
}

void DisplayTick::refresh() { show_teams(design_, board_.snapshot().teams, translator_); }

void DisplayTick::on_tick() {
    FormDesign& d = design_;
    const ScoreboardState state = board_.snapshot();

    // The scoreboard once a browser holds control; the start screen again once the scoreboard's
    // keyboard has released it. A screen that never showed the start screen (the server could
    // not start) shows neither.
    const bool controlled = !state.controller.empty();
    if (controlled && !d.scoreboard->visible()) {
        d.start_screen->set_visible(false);
        d.scoreboard->set_visible(true);
    } else if (!controlled && d.scoreboard->visible()) {
        show_start_screen(d);
    }

    show_teams(d, state.teams, translator_);

    std::exception_ptr failure;
    try {
        if (second_due_) {
            Scoreboard::Advance advance = board_.advance_chronometer();
            d.chronometer->set_caption(format_chronometer(advance.seconds));
            // The second is complete even when the file kept its old value: the next second's
            // write carries the new one.
            second_due_ = false;
            if (advance.write_error) failure = std::make_exception_ptr(*advance.write_error);
        } else {
            second_due_ = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    d.sponsor_line->set_caption(scroll_once(d.sponsor_line->caption()));

    if (failure) std::rethrow_exception(failure);
}

TickCadence::TickCadence(clock::time_point start, clock::duration period) : period_(period), next_(start + period) {}

TickCadence::clock::duration TickCadence::wait(clock::time_point now) const {
    return now >= next_ ? clock::duration::zero() : next_ - now;
}

bool TickCadence::due(clock::time_point now) {
    if (now < next_) return false;
    auto missed = (now - next_) / period_;
    next_ += period_ * (missed + 1);
    return true;
}

}  // namespace quadrimo
