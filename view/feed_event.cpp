#include "view/feed_event.h"

#include <cstdio>

#include "base/cp1252.h"

namespace quadrimo {
namespace {

// A JSON string of the Windows-1252 text, in UTF-8. Every control character is escaped, so that
// an event stays one line whatever a name holds.
void append_json_string(std::string& out, std::string_view cp1252) {
    out += '"';
    for (const char byte : cp1252) {
        const char32_t c = cp1252_code_point(byte);
        if (c == U'"' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            append_utf8(out, c);
        }
    }
    out += '"';
}

struct TeamKey {
    const char* key;
    std::string Team::*member;
};
constexpr TeamKey team_keys[] = {
    {"name", &Team::name}, {"points", &Team::points}, {"fouls", &Team::fouls}, {"tempos", &Team::timeouts}};

}  // namespace

std::string feed_event(const ShownGame& game) {
    std::string out = "data: {\"teams\":[";
    for (std::size_t i = 0; i < game.teams.size(); ++i) {
        if (i) out += ',';
        out += '{';
        for (const TeamKey& k : team_keys) {
            if (&k != team_keys) out += ',';
            out += '"';
            out += k.key;
            out += "\":";
            append_json_string(out, game.teams[i].*k.member);
        }
        out += '}';
    }
    out += "],\"chronometer\":";
    append_json_string(out, game.chronometer);
    out += ",\"sponsor\":";
    append_json_string(out, game.sponsor);
    out += "}\n\n";
    return out;
}

}  // namespace quadrimo
