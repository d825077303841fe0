#pragma once
// The game as the views show it: what the television shows the hall, and no more (neither who
// controls nor the run's credential). Texts are Windows-1252, as everywhere in the program; the
// feed turns them into UTF-8 at its edge.
#include <array>
#include <cstddef>
#include <string>

#include "control/fields.h"

namespace quadrimo {

struct ShownGame {
    std::array<Team, 2> teams;  // home_team, visiting_team
    std::string chronometer;    // as the screen shows it, "MM:SS"
    std::string sponsor;        // the sponsor line, unrotated

    // Written out: Team, a type of the control's, has no comparison of its own, so a defaulted
    // one here would be deleted.
    bool operator==(const ShownGame& other) const {
        for (std::size_t i = 0; i < teams.size(); ++i) {
            const Team& a = teams[i];
            const Team& b = other.teams[i];
            if (a.name != b.name || a.points != b.points || a.fouls != b.fouls || a.timeouts != b.timeouts)
                return false;
        }
        return chronometer == other.chronometer && sponsor == other.sponsor;
    }
};

}  // namespace quadrimo
