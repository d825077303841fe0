/*
 * Checks token_at, which cuts a text at a separator, CR or LF and returns the piece at a
 * zero-based index. An index without a piece raises TokenIndexError, and its message carries the
 * index asked for.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/errors.h"
#include "control/get_token.h"

namespace quadrimo {
namespace {

struct TokenCase {
    std::string text;
    int index;
    std::string piece;  // "<fail>" when the index has no piece
};

class TokenAtTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenAtTable, CutsAtSeparatorCrAndLf) {
    const TokenCase& c = GetParam();
    if (c.piece == "<fail>") {
        try {
            token_at(c.text, c.index, '=');
            ADD_FAILURE() << "a piece was found in '" << c.text << "'";
        } catch (const TokenIndexError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(c.index) + ")");
        }
    } else {
        EXPECT_EQ(token_at(c.text, c.index, '='), c.piece);
    }
}

// Empty pieces are not counted, so A==B has B at index 1 and === has no piece at all. A quote,
// even in the middle of a piece, shields separators and line ends up to the next quote of the same
// kind, or to the end of the text if none follows. The quotes stay in the piece: X'Y=Z'W comes
// back whole, and V is then at index 2.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenAtTable,
    ::testing::Values(TokenCase{"PONTOS1=MA", 0, "PONTOS1"}, TokenCase{"PONTOS1=MA", 1, "MA"},
                      TokenCase{"PONTOS1", 1, "<fail>"}, TokenCase{"PONTOS1=", 1, "<fail>"}, TokenCase{"", 0, "<fail>"},
                      TokenCase{"===", 0, "<fail>"}, TokenCase{"\r\n=\r\n", 0, "<fail>"}, TokenCase{"=A", 0, "A"},
                      TokenCase{"A==B", 1, "B"}, TokenCase{"A=B=C", 1, "B"}, TokenCase{"A=B=C", 2, "C"},
                      TokenCase{" A = B ", 0, " A "}, TokenCase{" A = B ", 1, " B "}, TokenCase{"A\r\nB", 1, "B"},
                      TokenCase{"\r\n\r\nA=B", 0, "A"}, TokenCase{"A\rB=C", 1, "B"},
                      TokenCase{"NOME='A=B'", 1, "'A=B'"}, TokenCase{"NOME=\"A=B\"X=Y", 1, "\"A=B\"X"},
                      TokenCase{"NOME='A\r\nB'", 1, "'A\r\nB'"}, TokenCase{"NOME='A=B", 1, "'A=B"},
                      TokenCase{"NOME=X'Y=Z'W=V", 1, "X'Y=Z'W"}, TokenCase{"NOME=X'Y=Z'W=V", 2, "V"},
                      TokenCase{"A=\"B'C\"=D", 1, "\"B'C\""}, TokenCase{"A=B", 5, "<fail>"}));

}  // namespace
}  // namespace quadrimo
