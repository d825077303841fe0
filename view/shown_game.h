#pragma once
// The game as the views show it: what the television shows the hall, and no more (neither who
// controls nor the run's credential). Texts are Windows-1252, as everywhere in the program; the
// feed turns them into UTF-8 at its edge.
#include <array>
#include <string>

#include "control/fields.h"

namespace quadrimo {

struct ShownGame {
    std::array<Team, 2> teams;  // home_team, visiting_team
    std::string chronometer;    // as the screen shows it, "MM:SS"
    std::string sponsor;        // the sponsor line, unrotated

    bool operator==(const ShownGame&) const = default;
};

}  // namespace quadrimo
