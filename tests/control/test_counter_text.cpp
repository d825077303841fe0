/*
 * Checks how a counter stored as text becomes a 32-bit signed number and how one step up or down
 * is written back as text. Both tables run through the same conversion rules, since a step first
 * has to read its text. Text that cannot be converted raises ConversionError, whose message quotes
 * that text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "control/counter_text.h"
#include "control/errors.h"

namespace quadrimo {
namespace {

struct ParseCase {
    std::string text;
    std::optional<std::int32_t> value;  // nullopt: the parse fails
};

class CounterParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CounterParse, ReadsOrFailsWithTheConversionMessage) {
    const ParseCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(parse_counter(c.text), *c.value) << "text: '" << c.text << "'";
    } else {
        try {
            parse_counter(c.text);
            ADD_FAILURE() << "parsed: '" << c.text << "'";
        } catch (const ConversionError& e) {
            // The message holds the text exactly as given, so the case with a trailing space must
            // read '12 ' with the space kept.
            EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
        }
    }
}

// Leading spaces are skipped, but a leading tab or a trailing space fails. One sign may come
// first, then decimal digits, or hex digits after $, x or 0x. Hex fills the 32-bit pattern, so
// $FFFFFFFF is -1 and -$FFFFFFFF is 1, while $100000000 needs a 33rd bit and fails. Leading zeros
// do not count towards overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, CounterParse,
    ::testing::Values(ParseCase{"0", 0}, ParseCase{"42", 42}, ParseCase{"-1", -1}, ParseCase{"+5", 5},
                      ParseCase{"007", 7}, ParseCase{"   12", 12}, ParseCase{"  -0003", -3},
                      ParseCase{"2147483647", 2147483647}, ParseCase{"-2147483648", INT32_MIN},
                      ParseCase{"00000000000000002147483647", 2147483647}, ParseCase{"$1F", 31}, ParseCase{"$1f", 31},
                      ParseCase{"x10", 16}, ParseCase{"X10", 16}, ParseCase{"0x10", 16}, ParseCase{"0XfF", 255},
                      ParseCase{"$FFFFFFFF", -1}, ParseCase{"$80000000", INT32_MIN}, ParseCase{"$000000000001", 1},
                      ParseCase{"-$1", -1}, ParseCase{"-$FFFFFFFF", 1}, ParseCase{" +x7FFFFFFF", 2147483647},
                      // failures
                      ParseCase{"", std::nullopt}, ParseCase{" ", std::nullopt}, ParseCase{"-", std::nullopt},
                      ParseCase{"+", std::nullopt}, ParseCase{"$", std::nullopt}, ParseCase{"0x", std::nullopt},
                      ParseCase{"x", std::nullopt}, ParseCase{"-$", std::nullopt}, ParseCase{"12 ", std::nullopt},
                      ParseCase{"1a", std::nullopt}, ParseCase{"\t1", std::nullopt}, ParseCase{"+-1", std::nullopt},
                      ParseCase{"--1", std::nullopt}, ParseCase{"2147483648", std::nullopt},
                      ParseCase{"-2147483649", std::nullopt}, ParseCase{"99999999999999999999", std::nullopt},
                      ParseCase{"$100000000", std::nullopt}, ParseCase{"$1G", std::nullopt},
                      ParseCase{"00x1", std::nullopt}, ParseCase{"1.0", std::nullopt},
                      ParseCase{"0x-1", std::nullopt}));

struct StepCase {
    std::string text;
    bool up;
    std::string result;
};

class CounterStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(CounterStep, WrapsAndWritesTheConversionForm) {
    const StepCase& c = GetParam();
    EXPECT_EQ(step_counter(c.text, c.up), c.result);
}

// The result is plain decimal whatever the input's form: $1F is 31, so one up gives 32, and 007
// gives 8. At the ends of the range the step wraps, which plain signed arithmetic in C++ does not
// define.
INSTANTIATE_TEST_SUITE_P(Table, CounterStep,
                         ::testing::Values(StepCase{"0", false, "-1"}, StepCase{"0", true, "1"},
                                           StepCase{"-1", true, "0"}, StepCase{"007", true, "8"},
                                           StepCase{"$1F", true, "32"}, StepCase{"  5", false, "4"},
                                           StepCase{"+9", true, "10"}, StepCase{"2147483647", true, "-2147483648"},
                                           StepCase{"-2147483648", false, "2147483647"},
                                           StepCase{"$FFFFFFFF", true, "0"}));

TEST(CounterStep, FailingTextNamesTheStoredText) {
    EXPECT_THROW(step_counter("", true), ConversionError);
    try {
        // One above the largest value fails while being read, before a step could wrap it.
        step_counter("2147483648", true);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'2147483648' is not a valid integer value");
    }
}

}  // namespace
}  // namespace quadrimo
