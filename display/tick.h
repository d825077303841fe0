#pragma once
// The display tick: every 500 ms it switches to the scoreboard once a browser holds control (and
// back to the start screen once control is released), copies the state into the labels, advances the chronometer every second tick and scrolls the
// sponsor line by one character. Between ticks, a change made by a request can be shown at once.
#include <chrono>
#include <cstdint>
#include <string>

#include "control/counter_text.h"
#include "control/scoreboard.h"
#include "control/translator.h"
#include "display/design.h"

namespace quadrimo {

// The sponsor line turned by one character: its first character moves to the end.
std::string scroll_once(const std::string& line);

// Both teams' names, points, fouls and "tempos" on the scoreboard's labels.
void show_teams(FormDesign& design, const std::array<Team, 2>& teams, const Translator& translator);

// Shows the state on the design, tick by tick. Its half-second phase is the display's own: the
// state never sees it. The design, the scoreboard and the translator must outlive it.
class DisplayTick {
public:
    DisplayTick(FormDesign& design, Scoreboard& board, const Translator& translator);

    // One tick. A failure of the chronometer step does not stop the scroll: the scroll runs and
    // the failure is then rethrown, for the caller to report. A failed write of the chronometer
    // still completes the second (the caption shows it and the next tick is a half second again).
    void on_tick();

    // Shows what the state holds now (names, points, fouls and "tempos") without waiting for the
    // tick. Nothing that counts ticks moves: the chronometer, the half-second phase, the sponsor
    // line and the choice of screen stay the tick's alone, so any number of these between two
    // ticks leaves the screen as the ticks alone would.
    void refresh();

    // Whether the next tick completes a second and advances the chronometer.
    bool second_due() const { return second_due_; }

private:
    FormDesign& design_;
    Scoreboard& board_;
    const Translator& translator_;
    bool second_due_ = false;
};

// The 500 ms timer on fixed deadlines of the steady clock: a late tick does not move the later
// deadlines, and ticks missed while the thread was busy are dropped rather than replayed.
class TickCadence {
public:
    using clock = std::chrono::steady_clock;
    static constexpr clock::duration interval = std::chrono::milliseconds(500);

    explicit TickCadence(clock::time_point start = clock::now(), clock::duration period = interval);

    clock::time_point next_deadline() const { return next_; }
    // How long to wait from now until the next deadline; zero when it has passed.
    clock::duration wait(clock::time_point now = clock::now()) const;
    // True when a tick is due at now; the deadline then moves to the first one after now.
    bool due(clock::time_point now = clock::now());

private:
    clock::duration period_;
    clock::time_point next_;
};

}  // namespace quadrimo
