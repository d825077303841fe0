#pragma once
// What the scoreboard holds, as types: two teams and the chronometer; and the one table that says,
// for each field kept in CONFIG.ini, which request keyword changes it, under which key it is
// stored, what it is when the key is missing and what kind of change a request makes.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quadrimo {

// Counts are counter text (see counter_text.h); every text is Windows-1252.
struct Team {
    std::string name;
    std::string points;
    std::string fouls;
    std::string timeouts;  // the "tempos" count
};

inline constexpr std::size_t home_team = 0;
inline constexpr std::size_t visiting_team = 1;

// The run's credential of the controlling browser: a secret that the claim's reply hands out,
// and whether that browser has sent it back (a browser that keeps cookies does so on the
// redirect right after the claim). Empty while nobody controls.
struct Credential {
    std::string secret;
    bool shown = false;
};

struct ScoreboardState {
    std::array<Team, 2> teams;  // home_team, visiting_team
    std::string chronometer;    // elapsed seconds, as counter text
    std::string controller;     // the controlling browser's address; empty until one claims
    // With the controller, so that a claim, a move and a release are each one step.
    Credential credential;
};

enum class FieldKind {
    Name,         // "OK" asks for the name prompt; any other value is the new name
    Counter,      // "MA" counts one up, any other value one down
    Chronometer,  // back to zero, whatever the value
};

struct Field {
    std::string_view keyword;        // the request's parameter name, in capitals
    std::string_view key;            // its key in CONFIG.ini
    std::string_view default_value;  // when the key is missing
    FieldKind kind;
    std::size_t team;           // which team; unused for the chronometer
    std::string Team::*member;  // null for the chronometer
};

// In the order the load reads them.
inline constexpr std::array<Field, 9> fields = {{
    {"NOME-CASA", "NOMECASA", "LOCAL", FieldKind::Name, home_team, &Team::name},
    {"NOME-VISITANTE", "NOMEVISITANTE", "VISITANTE", FieldKind::Name, visiting_team, &Team::name},
    {"PONTOS1", "PONTOS1", "0", FieldKind::Counter, home_team, &Team::points},
    {"PONTOS2", "PONTOS2", "0", FieldKind::Counter, visiting_team, &Team::points},
    {"FALTAS1", "FALTAS1", "0", FieldKind::Counter, home_team, &Team::fouls},
    {"FALTAS2", "FALTAS2", "0", FieldKind::Counter, visiting_team, &Team::fouls},
    {"TEMPOS1", "TEMPOS1", "0", FieldKind::Counter, home_team, &Team::timeouts},
    {"TEMPOS2", "TEMPOS2", "0", FieldKind::Counter, visiting_team, &Team::timeouts},
    {"PLACAR-ZERAR", "CRONOMETRO", "0", FieldKind::Chronometer, 0, nullptr},
}};

inline constexpr const Field& chronometer_field = fields.back();

// The field a request keyword names; null for any other keyword.
const Field* field_for_keyword(std::string_view keyword);

// The field of a team with the given member (name, points, fouls or timeouts).
const Field& team_field(std::size_t team, std::string Team::*member);

std::string& value_of(ScoreboardState& state, const Field& field);
const std::string& value_of(const ScoreboardState& state, const Field& field);

}  // namespace quadrimo
