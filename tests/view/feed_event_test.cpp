// The feed's event read back: every game the formatter writes parses to the same game, what other
// writers may send within the format is understood, and malformed or hostile data gives nothing.
#include "view/feed_event.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quadrimo {
namespace {

using namespace std::string_literals;

// The counts are fixed texts that differ between the teams, so a parser that swapped teams or
// fields would be noticed. One is negative, as \"-12\" must survive as text too.
ShownGame game(std::string home, std::string visitor, std::string chronometer, std::string sponsor) {
    ShownGame g;
    g.teams[home_team] = {std::move(home), "3", "1", "0"};
    g.teams[visiting_team] = {std::move(visitor), "-12", "0", "2"};
    g.chronometer = std::move(chronometer);
    g.sponsor = std::move(sponsor);
    return g;
}

// Both ends are included: 0x80 to 0x8f gives sixteen bytes. The counter is an int because a char
// could never pass 0xff and the loop would not end.
std::string bytes_from(int first, int last) {
    std::string out;
    for (int b = first; b <= last; ++b) out += static_cast<char>(b);
    return out;
}

// The JSON of an event: what follows "data: " on its one line.
std::string data_of(const std::string& event) {
    const std::string_view prefix = "data: ";
    EXPECT_EQ(event.substr(0, prefix.size()), prefix);
    EXPECT_EQ(event.substr(event.size() - 2), "\n\n");
    // Takes off the prefix and the two line feeds: an event of 10 bytes, \"data: {}\" and its
    // blank line, leaves 10 - 6 - 2 = 2, the braces. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    std::string data = event.substr(prefix.size(), event.size() - prefix.size() - 2);
    EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos) << "an event is one line";
    return data;
}

struct RoundTrip {
    const char* what;
    ShownGame game;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the parameter.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.what; }

class FeedRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Formatter and parser are checked against each other, so a mistake both share would pass here;
// the literal JSON in the tests below pins the format itself.
TEST_P(FeedRoundTrip, ReadsBackTheGameItWrote) {
    const ShownGame& written = GetParam().game;
    const std::optional<ShownGame> read = parse_feed_data(data_of(feed_event(written)));
    // ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, written);
}

// The s suffix keeps the zero byte inside \"a\\0b\", where a plain literal would end at it. The
// literal \"\\xd1\" \"and\" is split because a hex escape takes every hex digit after it and would
// swallow the a. The byte ranges cover all 256 values, including those Windows-1252 leaves
// unassigned.
INSTANTIATE_TEST_SUITE_P(
    Games, FeedRoundTrip,
    testing::Values(
        RoundTrip{"plain", game("LOCAL", "VISITANTE", "12:07", "QUADRIMO")},
        RoundTrip{"accents", game("S\xe3o Jo\xe3o", "Gr\xeamio \xc1guia \xd1" "and\xfa", "00:00", "Caf\xe9 \xa9 \xbd")},
        RoundTrip{"quotes and backslashes", game("\"A\" \\ B", "\\\\\"\"", "\\", "say \"hi\"\\n")},
        RoundTrip{"control bytes", game("a\0b"s, "\x01\t\n\r\x1f", "\x7f", "line\nbreak\r\n")},
        RoundTrip{"empty texts", game("", "", "", "")},
        RoundTrip{"the bytes 0x80 to 0x9f", game(bytes_from(0x80, 0x8f), bytes_from(0x90, 0x9f), "\x80", bytes_from(0x80, 0x9f))},
        RoundTrip{"every byte", game(bytes_from(0x00, 0x7f), bytes_from(0x80, 0xff), "99:59", bytes_from(0x00, 0xff))},
        RoundTrip{"long sponsor", game("L", "V", "01:02", std::string(5000, '\xe9'))}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so \"every byte\" becomes
        // every_byte; two labels that differ only in other characters would clash. The cast is
        // needed because isalnum is undefined for negative values, which a signed char can have.
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// What another writer may send within the format: any spacing and order, keys it adds, escapes
// it chooses, members it leaves out.
struct Understood {
    const char* what;
    // The bare object, without the \"data: \" prefix or the closing blank line, as parse_feed_data
    // takes it.
    std::string json;
    ShownGame expected;
};

// All other fields keep their defaults, so comparing with this game also shows that the parser put
// nothing in a field the JSON left out.
ShownGame teams_only(std::string home_name, std::string visitor_name) {
    ShownGame g;
    g.teams[home_team].name = std::move(home_name);
    g.teams[visiting_team].name = std::move(visitor_name);
    return g;
}

TEST(FeedData, UnderstandsWhatTheFormatAllows) {
    // Twenty arrays deep is nesting that must still be read, even under an unknown key; the
    // refusal test has the same shape at 100000.
    const std::string deep_array = std::string(20, '[') + std::string(20, ']');
    const std::vector<Understood> cases = {
        {"spaces everywhere",
         " \t\r\n{ \"teams\" : [ { \"name\" : \"A\" , \"points\" : \"1\" } ,\n{ \"name\" :\"B\"} ] ,"
         "\"chronometer\" : \"00:01\" } \n",
         [] {
             ShownGame g = teams_only("A", "B");
             g.teams[home_team].points = "1";
             g.chronometer = "00:01";
             return g;
         }()},
        {"keys in any order",
         R"({"sponsor":"S","chronometer":"C","teams":[{"tempos":"4","fouls":"3","points":"2","name":"A"},{"name":"B"}]})",
         [] {
             ShownGame g = teams_only("A", "B");
             // The order of the fields is name, points, fouls, tempos; the JSON above lists them
             // backwards, so reading by position would fail.
             g.teams[home_team] = {"A", "2", "3", "4"};
             g.chronometer = "C";
             g.sponsor = "S";
             return g;
         }()},
        {"unknown keys of every kind",
         R"({"v":2,"teams":[{"name":"A","color":{"r":[1,2.5e-3,-0.0,1E+9],"x":null},"ok":true},{"name":"B","n":false}],)"
         R"("extra":[{"a":[[],{}]},"s\"\\",0],"deep":)" + deep_array + "}",
         teams_only("A", "B")},
        {"members left out", R"({"teams":[{},{}]})", teams_only("", "")},
        {"the last of a repeated key counts",
         R"({"teams":[{"name":"X"},{"name":"Y"}],"teams":[{"name":"A"},{"name":"B"}]})", teams_only("A", "B")},
        {"simple escapes", R"({"teams":[{"name":"\/\b\f\n\r\t\"\\"},{"name":"\u0041\u00e9\u00C9"}]})",
         teams_only("/\b\f\n\r\t\"\\", "A\xe9\xc9")},
        {"Windows-1252 letters above 0x7f by escape and raw",
         "{\"teams\":[{\"name\":\"\\u20ac\\u0160\\u0178\"},{\"name\":\"\xe2\x82\xac\xc5\xa0\xc3\xa9\"}]}",
         teams_only("\x80\x8a\x9f", "\x80\x8a\xe9")},
        {"characters Windows-1252 lacks", "{\"teams\":[{\"name\":\"\\u4e2d\\ud83d\\ude00\"},{\"name\":\"\xe4\xb8\xad\xf0\x9f\x98\x80\"}]}",
         teams_only("??", "??")},
        {"surrogates that are no pair", R"({"teams":[{"name":"\ud800x\udc00"},{"name":"\ud800\u0041\udbff"}]})",
         teams_only("?x?", "?A?")},
        {"malformed UTF-8", "{\"teams\":[{\"name\":\"a\xff\xc3\"},{\"name\":\"\xed\xa0\x80\"}]}", teams_only("a??", "???")},
    };
    for (const Understood& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ShownGame> read = parse_feed_data(c.json);
        // A case that does not parse ends the whole test here, so the cases after it are not run;
        // the trace names the one that failed.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.expected);
    }
}

// Nearly every case is a readable game but for one fault, so that the refusal can be put down to
// that fault. Teams written as {} are enough for this, because members may be left out.
TEST(FeedData, RefusesMalformedAndHostileData) {
    const std::string good = R"({"teams":[{"name":"A"},{"name":"B"}]})";
    // The value goes in unquoted and unchecked, so it can carry further members: \"\",\"n\":01
    // closes the sponsor as an empty text and adds a key n with a bad number. Cases that must end
    // inside a string are written out in full, since this would add a brace after them.
    const auto with_sponsor = [](const std::string& value) {
        return R"({"teams":[{"name":"A"},{"name":"B"}],"sponsor":)" + value + "}";
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"blanks", " \r\n"},
        {"not an object", "[]"},
        {"null", "null"},
        {"no teams", R"({"chronometer":"00:00","sponsor":""})"},
        {"no team", R"({"teams":[]})"},
        {"one team", R"({"teams":[{"name":"A"}]})"},
        {"three teams", R"({"teams":[{},{},{}]})"},
        {"teams not an array", R"({"teams":{"name":"A"}})"},
        {"a team not an object", R"({"teams":[{"name":"A"},"B"]})"},
        {"a count as a number", R"({"teams":[{"points":3},{}]})"},
        {"a name as null", R"({"teams":[{"name":null},{}]})"},
        {"the chronometer as a number", R"({"teams":[{},{}],"chronometer":12})"},
        {"text after the object", good + "x"},
        {"two objects", good + good},
        {"unclosed object", good.substr(0, good.size() - 1)},
        {"unterminated string", R"({"teams":[{"name":"A},{}]})"},
        {"unknown escape", with_sponsor(R"("\x")")},
        {"short unicode escape", with_sponsor(R"("\u12")")},
        {"unicode escape cut by the end", R"({"teams":[{},{}],"sponsor":"\u12)"},
        {"unicode escape not hex", with_sponsor(R"("\u12g4")")},
        {"escape at the end", R"({"teams":[{},{}],"sponsor":"\)"},
        {"surrogate pair cut", with_sponsor(R"("\ud800\u12")")},
        {"raw control byte in a string", with_sponsor("\"a\x01\"")},
        {"raw line feed in a string", with_sponsor("\"a\nb\"")},
        {"trailing comma in an object", R"({"teams":[{},{}],})"},
        {"trailing comma in an array", R"({"teams":[{},{},]})"},
        {"leading comma", R"({,"teams":[{},{}]})"},
        {"missing colon", R"({"teams"[{},{}]})"},
        {"key without quotes", R"({teams:[{},{}]})"},
        {"single quotes", R"({'teams':[{},{}]})"},
        {"number with a leading zero", with_sponsor("\"\",\"n\":01")},
        {"number ending in a point", with_sponsor("\"\",\"n\":1.")},
        {"number starting with a point", with_sponsor("\"\",\"n\":.5")},
        {"a lone minus", with_sponsor("\"\",\"n\":-")},
        {"exponent without digits", with_sponsor("\"\",\"n\":1e+")},
        {"a plus sign", with_sponsor("\"\",\"n\":+1")},
        {"NaN", with_sponsor("\"\",\"n\":NaN")},
        {"a word cut short", with_sponsor("\"\",\"n\":tru")},
        {"a word too long", with_sponsor("\"\",\"n\":nulll")},
        {"an unknown value missing", with_sponsor("\"\",\"n\":")},
        {"a byte order mark", "\xef\xbb\xbf" + good},
        {"arrays nested without end", R"({"teams":[{},{}],"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"objects nested without end",
         [] {
             std::string s = R"({"teams":[{},{}],"x":)";
             // Every object opened here is closed below around the innermost 0, so the grammar is
             // correct and depth alone is the reason to refuse. A parser that recursed without a
             // limit could run out of stack on it.
             for (int i = 0; i < 100000; ++i) s += R"({"a":)";
             s += "0";
             s += std::string(100000, '}');
             return s + "}";
         }()},
        {"nesting that never closes", std::string(1 << 20, '[')},
        {"a string that never closes", "{\"teams\":[{},{}],\"x\":\"" + std::string(1 << 20, 'a')},
    };
    for (const auto& [what, json] : cases) {
        SCOPED_TRACE(what);
        // EXPECT and not ASSERT, so that one wrongly accepted case does not hide the others.
        EXPECT_FALSE(parse_feed_data(json).has_value());
    }
}

// An event cut anywhere (a connection that breaks mid-line) never passes for a game.
TEST(FeedData, RefusesEveryCutOfAnEvent) {
    // The quote, the backslash and the control bytes need escapes in JSON, so some cuts fall in
    // the middle of an escape and not just between members.
    const std::string data = data_of(feed_event(game("S\xe3o", "\"\\", "00:59", bytes_from(0x00, 0xff))));
    // The whole text must parse first; otherwise the refusals below would prove nothing about the
    // cuts.
    ASSERT_TRUE(parse_feed_data(data).has_value());
    // Runs from the empty text to one byte short of the whole, which lacks just the closing brace.
    for (std::size_t size = 0; size < data.size(); ++size)
        EXPECT_FALSE(parse_feed_data(std::string_view(data).substr(0, size)).has_value()) << "cut at " << size;
}

}  // namespace
}  // namespace quadrimo
