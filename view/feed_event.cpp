#include "view/feed_event.h"

#include <cstddef>
#include <cstdio>

#include "base/cp1252.h"
#include "base/text.h"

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

// Deeper than the event ever nests, and shallow enough that skipping what another scoreboard's
// newer format adds can never exhaust the stack, whatever a hostile leader sends.
constexpr int kMaxDepth = 32;

// A reader of the JSON text, strict where the format is concerned and tolerant of what it does
// not know. Each step moves over what it reads and says false for malformed text, after which the
// reader is not used again.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool at_end() {
        skip_blanks();
        return pos_ == text_.size();
    }

    // For each member of an object, member(key) reads the value that follows.
    template <class Member>
    bool read_object(int depth, Member&& member) {
        if (depth > kMaxDepth || !take('{')) return false;
        if (take('}')) return true;
        do {
            std::string key;
            if (!read_string(key) || !take(':') || !member(key)) return false;
        } while (take(','));
        return take('}');
    }

    // For each element of an array, element() reads it.
    template <class Element>
    bool read_array(int depth, Element&& element) {
        if (depth > kMaxDepth || !take('[')) return false;
        if (take(']')) return true;
        do {
            if (!element()) return false;
        } while (take(','));
        return take(']');
    }

    // A string value, as Windows-1252.
    bool read_text(std::string& cp1252) {
        std::string utf8;
        if (!read_string(utf8)) return false;
        cp1252 = utf8_to_cp1252(utf8);
        return true;
    }

    // Any value, read over and dropped.
    bool skip_value(int depth) {
        skip_blanks();
        if (pos_ == text_.size()) return false;
        switch (text_[pos_]) {
            case '{': return read_object(depth, [&](const std::string&) { return skip_value(depth + 1); });
            case '[': return read_array(depth, [&] { return skip_value(depth + 1); });
            case '"': {
                std::string ignored;
                return read_string(ignored);
            }
            case 't': return take_word("true");
            case 'f': return take_word("false");
            case 'n': return take_word("null");
            default: return skip_number();
        }
    }

private:
    void skip_blanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool take(char c) {
        skip_blanks();
        if (pos_ == text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool take_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::size_t skip_digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ - start;
    }

    bool skip_number() {
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0') ++pos_;
        else if (skip_digits() == 0) return false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (skip_digits() == 0) return false;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (skip_digits() == 0) return false;
        }
        return true;
    }

    // The four hexadecimal digits of a \u escape, whose "\u" is already read.
    bool read_hex4(char32_t& unit) {
        if (text_.size() - pos_ < 4) return false;
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hex_digit_value(text_[pos_++]);
            if (digit < 0) return false;
            unit = (unit << 4) | static_cast<char32_t>(digit);
        }
        return true;
    }

    // A surrogate that is not half of a pair stands for no character; it becomes "?", as what
    // Windows-1252 lacks does.
    bool read_unicode_escape(std::string& utf8) {
        char32_t unit;
        if (!read_hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            utf8 += '?';
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                utf8 += '?';
                return true;
            }
            const std::size_t second = pos_;
            pos_ += 2;
            char32_t low;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
                // Read again on its own, as the character it is.
                utf8 += '?';
                pos_ = second;
                return true;
            }
            append_utf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            append_utf8(utf8, unit);
        }
        return true;
    }

    // The bytes of a string as they are, UTF-8 or not: the conversion to Windows-1252 turns what
    // is malformed into "?".
    bool read_string(std::string& utf8) {
        if (!take('"')) return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (pos_ == text_.size()) return false;
            switch (text_[pos_++]) {
                case '"': utf8 += '"'; break;
                case '\\': utf8 += '\\'; break;
                case '/': utf8 += '/'; break;
                case 'b': utf8 += '\b'; break;
                case 'f': utf8 += '\f'; break;
                case 'n': utf8 += '\n'; break;
                case 'r': utf8 += '\r'; break;
                case 't': utf8 += '\t'; break;
                case 'u':
                    if (!read_unicode_escape(utf8)) return false;
                    break;
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Exactly two teams, the home team first. A member a team lacks stays empty.
bool read_teams(JsonReader& reader, std::array<Team, 2>& teams) {
    teams = {};
    std::size_t count = 0;
    const bool read = reader.read_array(2, [&] {
        if (count == teams.size()) return false;
        Team& team = teams[count++];
        return reader.read_object(3, [&](const std::string& key) {
            for (const TeamKey& k : team_keys)
                if (key == k.key) return reader.read_text(team.*k.member);
            return reader.skip_value(4);
        });
    });
    return read && count == teams.size();
}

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

std::optional<ShownGame> parse_feed_data(std::string_view json) {
    JsonReader reader(json);
    ShownGame game;
    bool has_teams = false;
    const bool read = reader.read_object(1, [&](const std::string& key) {
        if (key == "teams") {
            has_teams = true;
            return read_teams(reader, game.teams);
        }
        if (key == "chronometer") return reader.read_text(game.chronometer);
        if (key == "sponsor") return reader.read_text(game.sponsor);
        return reader.skip_value(2);
    });
    if (!read || !reader.at_end() || !has_teams) return std::nullopt;
    return game;
}

}  // namespace quadrimo
