#include "display/tick.h"

#include <cstdio>
#include <exception>

#include "control/lookup.h"

namespace quadrimo {

std::string format_chronometer(std::int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2d:%.2d", static_cast<int>(n / 60), static_cast<int>(n % 60));
    return buf;
}

std::string scroll_once(const std::string& line) {
    if (line.size() < 2) return line;
    return line.substr(1) + line.front();
}

namespace {

// The counters are shown exactly as stored, bytes and all; only the looked-up words are converted.
std::string info_text(const std::string& faltas, const std::string& tempos) {
    return lookup_cp1252("FALTAS:") + " " + faltas + "\r\n" + lookup_cp1252("TEMPOS:") + " " + tempos;
}

}  // namespace

void TimerTimer(FormDesign& d, Scoreboard& s) {
    const Snapshot state = s.snapshot();

    if (!state.FIPControle.empty() && !d.pnlPlacar->visible()) {
        d.pnlStart->set_visible(false);
        d.pnlPlacar->set_visible(true);
    }

    d.lblPlacarLocalNome->set_caption(state.FNomeCasa);
    d.lblPlacarVisitantesNome->set_caption(state.FNomeVisitante);
    d.lblPlacarLocalPontos->set_caption(state.FPontos1);
    d.lblPlacarVisitantesPontos->set_caption(state.FPontos2);
    d.LblPlacarLocalInfo->set_caption(info_text(state.FFaltas1, state.FTempos1));
    d.LblPlacarVisitantesInfo->set_caption(info_text(state.FFaltas2, state.FTempos2));

    std::exception_ptr failure;
    try {
        if (s.FMeioSegundo == 1) {
            Scoreboard::Advance advance = s.advance_chronometer();
            d.pnlPlacarTempo->set_caption(format_chronometer(advance.seconds));
            // The second is complete even when the file kept its old value: the next second's
            // write carries the new one.
            s.FMeioSegundo = 0;
            if (advance.write_error) failure = std::make_exception_ptr(*advance.write_error);
        } else {
            s.FMeioSegundo = 1;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    d.lblPlacarMensagem->set_caption(scroll_once(d.lblPlacarMensagem->caption()));

    if (failure) std::rethrow_exception(failure);
}

TickCadence::TickCadence(clock::time_point start, clock::duration period)
    : period_(period), next_(start + period) {}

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
