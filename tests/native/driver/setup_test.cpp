/*
 * The driver's setup of a call: work-array layout, defaults and limits of
 * the optional inputs, the first call with nothing to do, the choice of
 * the first step, and the changes an ISTATE 3 call may make (more root
 * functions right after a root, fewer equations).
 */

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;
using driver_test::valueLine;

/* y' = -y in every component, all starting at 1. */
void
decay(Driver &d)
{
    d.model.p[0] = -1.0;
    std::fill(d.y.begin(), d.y.end(), 1.0);
}

struct LayoutCase {
    int neq, ng, jt, ml, mu, lrw, liw;
    /* Expected positions and lengths, worked out by hand. */
    int offNordsieck, offIterMatrix, offEwt, lenRw, lenIw;
    int rworkShort, iworkShort;
};

TEST(DriverSetup, WorkArrayLayout)
{
    const LayoutCase cases[] = {
	/* N 3: Adams area 21..59, BDF matrix 39..49, EWT after 59. */
	{3, 0, 2, 0, 0, 68, 23, 21, 39, 60, 68, 23, 0, 0},
	{3, 0, 2, 0, 0, 68, 20, 21, 39, 60, 68, 23, 0, 2},
	/* N 10, NG 2: g arrays 21..26, Nordsieck from 27. */
	{10, 2, 2, 0, 0, 218, 30, 27, 87, 189, 218, 30, 0, 0},
	/* Short RWORK: EWT right after the Adams area (156). */
	{10, 2, 2, 0, 0, 200, 30, 27, 87, 157, 218, 30, 2, 0},
	/* Band, ML 1, MU 2: matrix (2*1 + 2 + 1)*10 + 2 = 52 long. */
	{10, 0, 5, 1, 2, 180, 30, 21, 81, 151, 180, 30, 0, 0},
    };
    for (const LayoutCase &c : cases) {
	Driver d(driver_test::fDecay, c.neq, c.jt, c.ng, driver_test::gLevel);
	decay(d);
	d.model.rootLevel = -1.0;
	d.setLengths(c.lrw, c.liw);
	d.setIw(1, c.ml);
	d.setIw(2, c.mu);
	d.itask = 2;
	d.call();
	const IntegratorState &is = d.blocks.is;
	const SwitchingState &ss = d.blocks.ss;
	const RootState &rs = d.blocks.rs;
	const std::string label = std::to_string(c.neq) + "/"
		+ std::to_string(c.lrw) + "/" + std::to_string(c.liw);
	EXPECT_EQ(2, d.istate) << label;
	EXPECT_EQ(21, rs.OFFGLEFT) << label;
	EXPECT_EQ(21 + c.ng, rs.OFFGRIGHT) << label;
	EXPECT_EQ(21 + 2 * c.ng, rs.OFFGTRIAL) << label;
	EXPECT_EQ(c.offNordsieck, is.OFFNORDSIECK) << label;
	EXPECT_EQ(c.offIterMatrix, is.OFFITERMATRIX) << label;
	EXPECT_EQ(c.offEwt, is.OFFEWT) << label;
	EXPECT_EQ(c.offEwt + c.neq, is.OFFSAVEDF) << label;
	EXPECT_EQ(c.offEwt + 2 * c.neq, is.OFFCORRACC) << label;
	EXPECT_EQ(1, is.OFFPIVOTS) << label;
	EXPECT_EQ(c.lenRw, d.iw(17)) << label;
	EXPECT_EQ(c.lenIw, d.iw(18)) << label;
	EXPECT_EQ(c.rworkShort, ss.RWORKSHORT) << label;
	EXPECT_EQ(c.iworkShort, ss.IWORKSHORT) << label;
	EXPECT_EQ(c.neq, is.YHLEAD) << label;
	EXPECT_TRUE(d.paddingIntact()) << label;
    }
}

TEST(DriverSetup, RworkShortForTheCurrentMethodReportsTheFullNeed)
{
    Driver d(driver_test::fDecay, 10, 2, 2, driver_test::gLevel);
    decay(d);
    d.setLengths(185, 30);
    d.call();
    EXPECT_EQ(-3, d.istate);
    EXPECT_EQ("DLSODAR-  RWORK length needed, LENRW(=I1), exceeds LRW(=I2)\n"
		    + valueLine({218, 185}, {}),
	    d.messages());
    /* The lengths are written although the call is refused. */
    EXPECT_EQ(218, d.iw(17));
    EXPECT_EQ(30, d.iw(18));
    EXPECT_EQ(0, d.model.fCalls);
}

struct OptionCase {
    int mxordn, mxords, mxstep, mxhnil;
    int wantMxordn, wantMxords, wantMxstep, wantMxhnil;
};

TEST(DriverSetup, OptionalInputDefaultsAndLimits)
{
    const OptionCase cases[] = {
	{0, 0, 0, 0, 12, 5, 500, 10},
	{20, 9, 7, 3, 12, 5, 7, 3},
	{4, 2, 1000, 1, 4, 2, 1000, 1},
    };
    for (const OptionCase &c : cases) {
	Driver d(driver_test::fDecay, 2);
	decay(d);
	d.iopt = 1;
	d.itask = 2;
	d.setIw(5, 1);
	d.setIw(6, c.mxstep);
	d.setIw(7, c.mxhnil);
	d.setIw(8, c.mxordn);
	d.setIw(9, c.mxords);
	d.setRw(6, 4.0);
	d.setRw(7, 1e-9);
	d.call();
	ASSERT_EQ(2, d.istate);
	EXPECT_EQ(c.wantMxordn, d.blocks.ss.MXORDN);
	EXPECT_EQ(c.wantMxords, d.blocks.ss.MXORDS);
	EXPECT_EQ(c.wantMxstep, d.blocks.is.MXSTEP);
	EXPECT_EQ(c.wantMxhnil, d.blocks.is.MXHNIL);
	EXPECT_EQ(c.wantMxordn, d.blocks.is.MAXORDER);
	EXPECT_EQ(1, d.blocks.ss.IXPR);
	EXPECT_EQ(0.25, d.blocks.is.HMAXINV);
	EXPECT_EQ(1e-9, d.blocks.is.HMIN);
    }

    /* IOPT 0: the defaults, whatever the optional positions hold. */
    Driver d(driver_test::fDecay, 2);
    decay(d);
    d.itask = 2;
    d.setIw(6, 1);
    d.setRw(6, 1e-9);
    d.call();
    ASSERT_EQ(2, d.istate);
    EXPECT_EQ(12, d.blocks.ss.MXORDN);
    EXPECT_EQ(5, d.blocks.ss.MXORDS);
    EXPECT_EQ(500, d.blocks.is.MXSTEP);
    EXPECT_EQ(10, d.blocks.is.MXHNIL);
    EXPECT_EQ(0.0, d.blocks.is.HMAXINV);
    EXPECT_EQ(0.0, d.blocks.is.HMIN);
    EXPECT_EQ(0, d.blocks.ss.IXPR);
}

TEST(DriverSetup, FirstCallWithToutEqualToTDoesNothing)
{
    Driver d(driver_test::fDecay, 3);
    decay(d);
    d.t = d.tout = 2.5;
    for (std::size_t k = 0; k < d.rwork.size(); ++k) {
	d.rwork[k] = 0.5 + static_cast<double>(k);
    }
    for (std::size_t k = 0; k < d.iwork.size(); ++k) {
	d.iwork[k] = static_cast<int>(k) + 7;
    }
    const std::vector<double> rw0 = d.rwork;
    const std::vector<int> iw0 = d.iwork;
    d.call();
    EXPECT_EQ(1, d.istate);
    EXPECT_EQ(2.5, d.t);
    EXPECT_EQ(std::vector<double>({1.0, 1.0, 1.0}), d.y);
    EXPECT_EQ(rw0, d.rwork);
    EXPECT_EQ(iw0, d.iwork);
    EXPECT_EQ(0, d.model.fCalls);
    EXPECT_EQ("", d.messages());
}

TEST(DriverSetup, ComputedFirstStepLiesTowardsToutAndWithinReach)
{
    const double touts[] = {1.0, -1.0, 1e-3, -2e-5, 50.0};
    for (double tout : touts) {
	Driver d(driver_test::fDecay, 2);
	decay(d);
	d.tout = tout;
	d.itask = 2;
	d.call();
	ASSERT_EQ(2, d.istate) << tout;
	const double h0 = d.model.firstStepT - 0.0;
	EXPECT_GT(h0 * tout, 0.0) << tout;
	EXPECT_LE(std::fabs(h0), std::fabs(tout)) << tout;
    }
}

TEST(DriverSetup, ZeroComponentDoesNotEnterTheToleranceEstimate)
{
    /* RTOL 0, ATOL 1e-6, Y = (1, 0), f = (-1, 0): TOLEST = 1e-6 from the
     * first component alone, FNORM = 1e6, so 1/H0^2 = 1e6 + 1e6. */
    Driver d(driver_test::fDecay, 2);
    d.model.p[0] = -1.0;
    d.y = {1.0, 0.0};
    d.rtol = {0.0};
    d.atol = {1e-6};
    d.itask = 2;
    d.call();
    ASSERT_EQ(2, d.istate);
    EXPECT_NEAR(1.0 / std::sqrt(2.0e6), d.model.firstStepT, 1e-15);
}

TEST(DriverSetup, ScalarToleranceReadsOnlyItsFirstElement)
{
    Driver d(driver_test::fDecay, 3);
    decay(d);
    d.rtol = {1e-6, -1.0};
    d.atol = {1e-6, -1.0};
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ("", d.messages());
}

TEST(DriverSetup, GivenFirstStepIsCutAtTcrit)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.itask = 5;
    d.tout = 0.5;
    d.iopt = 1;
    d.setRw(1, 0.5);
    d.setRw(5, 5.0);
    d.call();
    EXPECT_EQ(0.5, d.model.firstStepT);
    EXPECT_LE(d.model.maxFT, 0.5);
}

/* g1 = y - 0.5 and, when two, g2 = y - 0.25. */
void
gTwoLevels(int *, double *, double *y, int *ng, double *gout)
{
    gout[0] = y[0] - 0.5;
    if (*ng > 1) {
	gout[1] = y[0] - 0.25;
    }
}

TEST(DriverSetup, MoreRootFunctionsRightAfterARootMoveTheNordsieckArray)
{
    Driver d(driver_test::fDecay, 1, 2, 1, gTwoLevels);
    decay(d);
    d.rtol = {1e-8};
    d.atol = {1e-10};
    d.rootFlags = {0, 0};
    d.setLengths(driver_test::fullRworkLength(1, 2), 21);
    d.tout = 3.0;
    d.call();
    ASSERT_EQ(3, d.istate);
    EXPECT_NEAR(std::log(2.0), d.t, 1e-6);
    EXPECT_EQ(24, d.blocks.is.OFFNORDSIECK);
    const double tcur = d.blocks.is.TCUR;
    const int ncoef = d.blocks.is.NCOEF;
    std::vector<double> before;
    for (int j = 1; j <= ncoef; ++j) {
	before.push_back(d.nordsieck(1, j));
    }

    /* Add g2 right after the root: accepted, the array moves up 3. */
    d.istate = 3;
    d.ng = 2;
    d.tout = tcur;	/* reached already: no step, return at TOUT */
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    EXPECT_EQ(27, d.blocks.is.OFFNORDSIECK);
    for (int j = 1; j <= ncoef; ++j) {
	EXPECT_EQ(before[static_cast<std::size_t>(j - 1)], d.nordsieck(1, j));
    }

    /* The new function's root is found at ln 4. */
    d.istate = 2;
    d.tout = 3.0;
    d.call();
    ASSERT_EQ(3, d.istate);
    EXPECT_NEAR(std::log(4.0), d.t, 1e-6);
    EXPECT_EQ(std::vector<int>({0, 1}), d.rootFlags);
    d.istate = 2;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_NEAR(std::exp(-3.0), d.y[0], 1e-7);
}

TEST(DriverSetup, FewerEquationsOnIstateThreeContinueTheRest)
{
    Driver d(driver_test::fDecay, 2);
    d.model.p[0] = -1.0;
    d.y = {1.0, 2.0};
    d.rtol = {1e-8};
    d.atol = {1e-10};
    d.call();
    ASSERT_EQ(2, d.istate);

    d.istate = 3;
    d.model.neq = 1;
    d.tout = 4.0;
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    EXPECT_EQ(1, d.blocks.is.NEQCUR);
    EXPECT_EQ(2, d.blocks.is.YHLEAD);
    EXPECT_NEAR(std::exp(-4.0), d.y[0], 1e-7);
}

TEST(DriverSetup, ChangedJacobianTypeOnIstateThreeTakesEffectAtOnce)
{
    /* Ten uncoupled stiff equations, first with a full Jacobian, then
     * with a diagonal band one in an RWORK sized for the band only (too
     * short for a full matrix). */
    const int n = 10;
    Driver d(driver_test::fStiffCos, n, 1);
    d.jac = driver_test::jacStiffCos;
    d.model.p[0] = -1.0e4;
    std::fill(d.y.begin(), d.y.end(), 1.0);
    d.rtol = {1e-6};
    d.atol = {1e-8};
    d.call();
    ASSERT_EQ(2, d.istate);
    ASSERT_EQ(2, d.iw(19));

    const int lrwBand = driver_test::bandRworkLength(n, 0, 0, 0);
    ASSERT_LT(lrwBand, driver_test::fullRworkLength(n, 0));
    std::vector<double> rw(d.rwork.begin(), d.rwork.begin() + lrwBand);
    std::vector<int> iw(d.iwork.begin(), d.iwork.begin() + d.liw);
    d.setLengths(lrwBand, d.liw);
    std::copy(rw.begin(), rw.end(), d.rwork.begin());
    std::copy(iw.begin(), iw.end(), d.iwork.begin());
    d.setIw(1, 0);
    d.setIw(2, 0);
    d.jt = 4;
    d.istate = 3;
    d.tout = 5.0;
    const int nje = d.iw(13);
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    EXPECT_EQ(4, d.blocks.is.ITERKIND);
    EXPECT_GT(d.iw(13), nje);
    EXPECT_TRUE(d.paddingIntact());
    for (int i = 0; i < n; ++i) {
	EXPECT_NEAR(std::cos(5.0), d.y[static_cast<std::size_t>(i)], 1e-4);
    }
}

}   /* namespace */
