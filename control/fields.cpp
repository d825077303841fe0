/*
 * Finds entries of the constant field table by exact match, and turns an entry into a reference to
 * its text inside the caller's state, valid only as long as that state.
 */
#include "control/fields.h"

#include <stdexcept>

namespace quadrimo {

const Field* field_for_keyword(std::string_view keyword) {
    for (const Field& f : fields)
        if (f.keyword == keyword) return &f;
    return nullptr;
}

const Field& team_field(std::size_t team, std::string Team::*member) {
    for (const Field& f : fields)
        if (f.member == member && f.team == team) return f;
    throw std::logic_error("no such team field");
}

std::string& value_of(ScoreboardState& state, const Field& field) {
    // A null member marks the chronometer and must not be dereferenced.
    return field.member ? state.teams[field.team].*field.member : state.chronometer;
}

const std::string& value_of(const ScoreboardState& state, const Field& field) {
    return field.member ? state.teams[field.team].*field.member : state.chronometer;
}

}  // namespace quadrimo
