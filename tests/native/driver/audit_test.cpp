/*
 * Root checks at the start of a call whose last return was not at TCUR:
 * the interval from TLEFT to TCUR may then be empty, and g is evaluated
 * at TCUR all the same (one evaluation, counted in NGE) before the
 * search finds that there is nothing to search.
 */

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;

/*
 * y' = -y, y(0) = 1, with the one root function g = y + 1, which stays
 * above 2e-1 and never changes sign.  ITASK 4 with TOUT = TCRIT = 0.9:
 * the last step is cut short of TCRIT, so the call returns T = TCRIT
 * with TCUR a little before it.  Counting by hand: the start evaluates g
 * once, every step's search to TCUR once (no sign change, so no trial
 * points), hence NGE = NST + 1 after the first call.  The next call
 * starts with TCUR different from the T returned (TLASTRETURN), so the
 * start-of-call check searches from TLEFT, which the last step's search
 * left at TCUR, to TCUR: g is evaluated there once more; then each step
 * adds one, so NGE = NST + 2.
 */
TEST(DriverAudit, EmptyIntervalAfterATcritReturnStillEvaluatesG)
{
    Driver d(driver_test::fDecay, 1, 2, 1, driver_test::gLevel);
    d.model.p[0] = -1.0;
    d.model.rootLevel = -1.0;
    d.y = {1.0};
    d.rtol = {1e-8};
    d.atol = {1e-10};
    d.itask = 4;
    d.tout = 0.9;
    d.setRw(1, 0.9);
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    ASSERT_EQ(0.9, d.t);
    /* The case of interest: the return was at TCRIT, not at TCUR. */
    ASSERT_NE(d.blocks.is.TCUR, d.t);
    EXPECT_EQ(d.iw(11) + 1, d.iw(10));
    EXPECT_EQ(d.iw(10), d.model.gCalls);

    d.istate = 2;
    d.tout = 1.9;
    d.setRw(1, 1.9);
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    EXPECT_EQ(1.9, d.t);
    EXPECT_EQ(d.iw(11) + 2, d.iw(10));
    EXPECT_EQ(d.iw(10), d.model.gCalls);
    EXPECT_EQ(d.blocks.rs.NGE, d.iw(10));
}

}   /* namespace */
