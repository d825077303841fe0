#include <gtest/gtest.h>

#include <string>

#include "control/params.h"

namespace quadrimo {
namespace {

struct Case {
    std::string in, out;
};

class Normalise : public ::testing::TestWithParam<Case> {};

TEST_P(Normalise, JoinsBodyAndQueryAndUpperCasesAsciiOnly) {
    EXPECT_EQ(normalise_params(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, Normalise,
                         ::testing::Values(Case{"", ""}, Case{"iniciar=1", "INICIAR=1"},
                                           Case{"pontos1=ma", "PONTOS1=MA"},
                                           Case{"nome-casa=sao+paulo+fc", "NOME-CASA=SAO PAULO FC"},
                                           Case{"pontos1=MA\r\nx", "PONTOS1=MAX"}, Case{"a\r\nb\r\nc", "AB\r\nC"},
                                           Case{"a\nb\rc", "ABC"}, Case{"nome-casa=s%e3o", "NOME-CASA=S%E3O"},
                                           Case{"x=\xE3\xE9", "X=\xE3\xE9"}, Case{"x=a b", "X=A B"}));

class DecodeName : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeName, DecodesEscapesAndUpperCasesInWindows1252) { EXPECT_EQ(decode_name(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeName,
    ::testing::Values(Case{"SAO PAULO FC", "SAO PAULO FC"},
                      // UTF-8 escapes, as a browser sends them, become one Windows-1252 letter, upper-cased.
                      Case{"S%C3%A3O PAULO", "S\xC3O PAULO"}, Case{"%C3%A7%C3%A3", "\xC7\xC3"},
                      // Single bytes (a Windows-1252 form) are taken as they are.
                      Case{"S%E3O", "S\xC3O"}, Case{"%FF%9A%9C%9E", "\x9F\x8A\x8C\x8E"}, Case{"%DF%F7", "\xDF\xF7"},
                      Case{"%E2%82%AC", "\x80"}, Case{"%E4%B8%AD", "?"},
                      // A decoded letter is upper-cased too; decoded "+" and "=" stay.
                      Case{"%61%62", "AB"}, Case{"A%2BB%3DC", "A+B=C"},
                      // Control characters never reach a name.
                      Case{"A%0D%0AB%09C%7FD%00", "ABCD"},
                      Case{std::string("A\r\nB\tC\x7F"
                                       "D\0E",
                                       10),
                           "ABCDE"},
                      // Nor do C1 controls: U+0080..U+009F in UTF-8, and the five bytes that Windows-1252 leaves
                      // without a character, escaped or raw.
                      Case{"A%C2%81B", "AB"}, Case{"A%C2%80B%C2%85C%C2%9FD%C3%A3", "ABCD\xC3"},
                      Case{"A%81B%8D%8F%90%9DC", "ABC"},
                      Case{"A\x81"
                           "B\x9D"
                           "C",
                           "ABC"},
                      // ... while the same bytes inside UTF-8, and the printable ones of 0x80..0x9F, stay.
                      Case{"%C3%81%C3%9D", "\xC1\xDD"}, Case{"%85%80%99", "\x85\x80\x99"},
                      // "%" without two hexadecimal digits stays.
                      Case{"100%", "100%"}, Case{"%G1", "%G1"}, Case{"%4", "%4"}, Case{"%%41", "%A"}, Case{"", ""}));

}  // namespace
}  // namespace quadrimo
