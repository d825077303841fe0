/*
 * Feeds one cadence hand-made time points, so no test waits on a real clock. A true due() also
 * moves the deadline on along the 500 ms grid, which makes the order of the calls matter.
 */
#include <gtest/gtest.h>

#include "display/tick.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using clock_type = TickCadence::clock;

TEST(TickCadence, LateTicksKeepTheDeadlinesAndMissedOnesAreDropped) {
    const clock_type::time_point t0{};
    TickCadence c(t0);
    EXPECT_EQ(c.next_deadline(), t0 + 500ms);
    EXPECT_FALSE(c.due(t0 + 499ms));
    EXPECT_EQ(c.wait(t0 + 300ms), 200ms);

    EXPECT_TRUE(c.due(t0 + 620ms));  // 120 ms late
    EXPECT_EQ(c.next_deadline(), t0 + 1000ms) << "lateness does not shift the next deadline";
    EXPECT_FALSE(c.due(t0 + 620ms));

    EXPECT_TRUE(c.due(t0 + 2700ms));  // deadlines at 1000, 1500, 2000 and 2500 missed
    EXPECT_EQ(c.next_deadline(), t0 + 3000ms);
    EXPECT_FALSE(c.due(t0 + 2999ms)) << "missed ticks are not replayed";
    // Already 100 ms past the deadline, the wait is zero, not negative.
    EXPECT_EQ(c.wait(t0 + 3100ms), 0ms);
    EXPECT_TRUE(c.due(t0 + 3000ms));
    EXPECT_EQ(c.next_deadline(), t0 + 3500ms);
}

}  // namespace
}  // namespace quadrimo
