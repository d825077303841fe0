/*
 * Checks which open connection is given up so that a newcomer can be let in, using a table of
 * small scenes. One parameterised test hands each row to connection_to_make_room and compares the
 * answer with the row's index. Together the rows fix a ranking: answered connections go first,
 * then the address that holds the most, then the earliest arrival. An empty answer means that the
 * newcomer is refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/making_room.h"

namespace quadrimo {
namespace {

constexpr auto Reading = ConnectionPhase::Reading;
// Never the expected choice, yet it still counts for its address. With two of these from .9 and a
// newcomer from .9, that address would hold three, so the addresses with one are spared and the
// newcomer is refused.
constexpr auto Answering = ConnectionPhase::Answering;
constexpr auto Answered = ConnectionPhase::Answered;
constexpr auto Streaming = ConnectionPhase::Streaming;

// The expected value is a position in the list, not an arrival number. For arrivals 4, 2, 6 and 3
// from two addresses with two each, the earliest arrival is 2, so the answer is index 1.
struct AdmissionCase {
    const char* what;
    // The open connections, in order of arrival unless an arrival is given.
    std::vector<OpenConnection> open;
    // Counts for its address before holdings are compared: .2 with one open reaches two, so .1
    // with two must give way, while .3 with one need not.
    std::string newcomer;
    // The index of the one that gives way; nothing: the newcomer is refused.
    std::optional<std::size_t> gives_way;
};

// The controller is at .1, a would-be controller at .2, and a flood comes from .9.
const AdmissionCase kCases[] = {
    {"no connection can give way when there is none", {}, "10.0.0.1", std::nullopt},
    {"a viewer at an address that holds many streams gives way to a viewer at another",
     {{"10.0.0.2", Streaming, 0}, {"10.0.0.9", Streaming, 1}, {"10.0.0.9", Streaming, 2}},
     "10.0.0.3",
     1},
    {"an answered connection goes before any stream",
     {{"10.0.0.9", Streaming, 0}, {"10.0.0.9", Streaming, 1}, {"10.0.0.2", Answered, 2}},
     "10.0.0.3",
     2},
    {"streams of one address each only ever make room for their own address's newcomers",
     {{"10.0.0.1", Streaming, 0}, {"10.0.0.2", Streaming, 1}},
     "10.0.0.9",
     0},
    {"a flood of streams from one address never displaces another address's single stream",
     {{"10.0.0.1", Streaming, 0}, {"10.0.0.9", Streaming, 1}, {"10.0.0.9", Answering, 2}},
     "10.0.0.9",
     1},
    {"a request being answered never gives way",
     {{"10.0.0.9", Answering, 0}, {"10.0.0.9", Answering, 1}},
     "10.0.0.9",
     std::nullopt},
    {"an answered connection goes first, even from an address with fewer",
     {{"10.0.0.9", Reading, 0}, {"10.0.0.9", Reading, 1}, {"10.0.0.2", Answered, 2}},
     "10.0.0.9",
     2},
    {"among answered ones, the address that holds the most gives way",
     {{"10.0.0.2", Answered, 0}, {"10.0.0.9", Answered, 1}, {"10.0.0.9", Answered, 2}},
     "10.0.0.1",
     1},
    {"among answered ones of one address, the one that came first",
     {{"10.0.0.9", Answered, 5}, {"10.0.0.9", Answered, 3}, {"10.0.0.9", Reading, 1}},
     "10.0.0.1",
     1},
    {"an answered connection gives way to anyone, even a flood: it costs its client nothing",
     {{"10.0.0.1", Answered, 0}, {"10.0.0.9", Answering, 1}, {"10.0.0.9", Answering, 2}},
     "10.0.0.9",
     0},
    {"with none answered, the address that holds the most gives way, its first one",
     {{"10.0.0.1", Reading, 0}, {"10.0.0.9", Reading, 1}, {"10.0.0.9", Reading, 2}},
     "10.0.0.2",
     1},
    {"a flood displaces its own unfinished requests",
     {{"10.0.0.1", Reading, 0}, {"10.0.0.9", Reading, 1}, {"10.0.0.9", Reading, 2}},
     "10.0.0.9",
     1},
    {"a newcomer whose address would hold more than any other is refused",
     {{"10.0.0.1", Reading, 0}, {"10.0.0.2", Reading, 1}, {"10.0.0.9", Answering, 2}, {"10.0.0.9", Answering, 3}},
     "10.0.0.9",
     std::nullopt},
    {"the controller's stalled request never gives way to a flood of answering ones",
     {{"10.0.0.1", Reading, 0}, {"10.0.0.9", Answering, 1}, {"10.0.0.9", Answering, 2}},
     "10.0.0.9",
     std::nullopt},
    {"an address with as many as the newcomer's, itself counted, gives way; one with fewer does not",
     {{"10.0.0.1", Reading, 0}, {"10.0.0.1", Reading, 1}, {"10.0.0.2", Answering, 2}, {"10.0.0.3", Reading, 3}},
     "10.0.0.2",
     0},
    {"of two addresses that hold as many, the connection that came first",
     {{"10.0.0.2", Reading, 4}, {"10.0.0.9", Reading, 2}, {"10.0.0.9", Reading, 6}, {"10.0.0.2", Reading, 3}},
     "10.0.0.1",
     1},
    {"a stalled client displaces itself", {{"10.0.0.1", Answering, 0}, {"10.0.0.2", Reading, 1}}, "10.0.0.2", 1},
};

class Admission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, ChoosesWhoGivesWay) {
    const AdmissionCase& c = GetParam();
    // An empty optional equals only another empty one, so a refusal can't pass for index 0. The
    // text identifies the row, as the generated test name holds just its number.
    EXPECT_EQ(connection_to_make_room(c.open, c.newcomer), c.gives_way) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Admission, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace quadrimo
