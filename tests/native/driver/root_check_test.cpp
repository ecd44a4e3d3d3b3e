/*
 * Tests of the root checks called directly, on a hand-made Nordsieck
 * array of order 1 that represents y(t) = t exactly: TCUR = 1, H = HU =
 * 0.5, column 1 = 1, column 2 = H * y' = 0.5.  Interpolation and the
 * Taylor step are then exact, so every expected point is known by hand.
 */

#include <cmath>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Model;

constexpr double kUnitRound = 2.220446049250313e-16;	/* 2^-52 */

class RootCheck : public ::testing::Test {
protected:
    RootCheck()
    {
	model.neq = 1;
	IntegratorState &is = b.is;
	is.TCUR = 1.0;
	is.H = 0.5;
	is.HU = 0.5;
	is.UNITROUND = kUnitRound;
	is.NEQCUR = 1;
	is.NQCUR = 1;
	is.NCOEF = 2;
	b.rs.NGSAVED = 1;
	b.rs.ITASKSAVED = 2;
	b.rs.TOUTSAVED = 10.0;
    }

    /* (|TCUR| + |H|) * UNITROUND * 100 */
    double rootTol() const { return 1.5 * kUnitRound * 100.0; }

    int check(int job, OdesolvRootProc *g)
    {
	int result = 99;
	OdesolvDrcheck(&job, g, &model.neq, y, nordsieck, &yhLead, &gLeft,
		&gRight, &gTrial, &flag, &result);
	return result;
    }

    kivran_test::BoundBlocks b;
    Model model{};
    double nordsieck[2] = {1.0, 0.5};
    int yhLead = 1;
    double y[1] = {0.0};
    double gLeft = 0.0, gRight = 0.0, gTrial = 0.0;
    int flag = -1;
};

struct StepSearchCase {
    const char *name;
    double tleft, level;	/* g = y - level, y(t) = t */
    int result;
    double tleftAfter, gLeftAfter;
    long gCalls;
    int flag;
};

/* The search after a step (JOB 3), from TLEFT to TCUR = 1. */
TEST_F(RootCheck, SearchAfterAStep)
{
    const StepSearchCase cases[] = {
	/* The secant through g(0.5) = -0.25 and g(1) = 0.25 hits 0.75,
	 * where g is exactly zero: located after one trial point. */
	{"sign change inside the step", 0.5, 0.75, 1, 0.75, 0.0, 2, 1},
	{"no sign change: the left end moves to TCUR", 0.5, 2.0, 0, 1.0,
		-1.0, 1, 0},
	/* TLEFT beyond TCUR (left there by a root that stayed zero); g has
	 * opposite signs at TLEFT and TCUR, but that root lies behind the
	 * last reported point. */
	{"reversed interval", 1.2, 1.1, 0, 1.2, 1.2 - 1.1, 0, 0},
    };
    for (const StepSearchCase &c : cases) {
	SCOPED_TRACE(c.name);
	b.rs.TLEFT = c.tleft;
	b.rs.NGE = 10;
	model.rootLevel = c.level;
	model.gCalls = 0;
	gLeft = c.tleft - c.level;
	y[0] = 0.0;
	flag = -1;
	EXPECT_EQ(c.result, check(3, driver_test::gLevel));
	EXPECT_EQ(c.tleftAfter, b.rs.TLEFT);
	EXPECT_DOUBLE_EQ(c.gLeftAfter, gLeft);
	EXPECT_EQ(c.gCalls, model.gCalls);
	EXPECT_EQ(10 + c.gCalls, b.rs.NGE);
	EXPECT_EQ(c.flag, flag);
	if (c.result == 1) {
	    EXPECT_EQ(c.tleftAfter, y[0]);
	}
	EXPECT_EQ("", b.messages());
    }
}

TEST_F(RootCheck, StopsAtToutInsideTheStepAndFindsTheRootLater)
{
    b.rs.ITASKSAVED = 1;
    b.rs.TOUTSAVED = 0.8;
    b.rs.TLEFT = 0.5;
    model.rootLevel = 0.9;
    gLeft = 0.5 - 0.9;
    EXPECT_EQ(0, check(3, driver_test::gLevel));
    EXPECT_DOUBLE_EQ(0.8, b.rs.TLEFT);

    /* The next call's TOUT lies beyond TCUR: the rest is searched. */
    b.rs.TOUTSAVED = 2.0;
    EXPECT_EQ(1, check(3, driver_test::gLevel));
    EXPECT_NEAR(0.9, b.rs.TLEFT, 2.0 * rootTol());
    EXPECT_EQ(1, flag);
}

TEST_F(RootCheck, ToutNotBeyondTheLeftEndIsNoRoot)
{
    b.rs.ITASKSAVED = 1;
    b.rs.TOUTSAVED = 0.6;
    b.rs.TLEFT = 0.7;
    model.rootLevel = 0.65;
    gLeft = 0.05;
    EXPECT_EQ(0, check(3, driver_test::gLevel));
    EXPECT_EQ(0, model.gCalls);
    EXPECT_EQ(0.7, b.rs.TLEFT);
}

struct StartCase {
    double level;		/* gLevel's level; NaN: g identically zero */
    int result;
    long nge;
    double tleft, y;
};

TEST_F(RootCheck, StartOfProblem)
{
    const double nan = std::nan("");
    const StartCase cases[] = {
	/* No zero: one evaluation at the start. */
	{5.0, 0, 1, 1.0, 1.0},
	/* Zero at the start: moved by 0.1*H (ROOTTOL/|H| is far smaller)
	 * with a Taylor step, and nonzero there. */
	{1.0, 0, 2, 1.05, 1.05},
	/* Zero that stays zero. */
	{nan, -1, 2, 1.05, 1.05},
    };
    for (const StartCase &c : cases) {
	y[0] = 1.0;
	model.rootLevel = c.level;
	b.rs.NGE = 77;
	int result = check(1, std::isnan(c.level) ? driver_test::gZero
		: driver_test::gLevel);
	EXPECT_EQ(c.result, result) << c.level;
	EXPECT_EQ(c.nge, b.rs.NGE) << c.level;
	EXPECT_DOUBLE_EQ(c.tleft, b.rs.TLEFT) << c.level;
	EXPECT_DOUBLE_EQ(c.y, y[0]) << c.level;
    }
}

TEST_F(RootCheck, PreviousRootNotZeroAnyMoreSearchesOn)
{
    b.rs.ROOTFOUND = 1;
    b.rs.TLEFT = 0.75;
    b.rs.TLASTRETURN = 0.75;
    model.rootLevel = 0.75;
    /* g is exactly zero at 0.75 (y(0.75) interpolates exactly), nonzero
     * ROOTTOL further; the rest of the step has no sign change. */
    EXPECT_EQ(0, check(2, driver_test::gLevel));
    EXPECT_EQ(1.0, b.rs.TLEFT);
    EXPECT_EQ(3, model.gCalls);
}

TEST_F(RootCheck, RootThatStaysZeroIsNotReportedAgain)
{
    /* g is zero at the last root, ROOTTOL further and up to TCUR: no new
     * root.  g is looked at there and at TCUR, and the search of the rest
     * of the step leaves TLEFT at TCUR. */
    b.rs.ROOTFOUND = 1;
    b.rs.TLEFT = 0.75;
    b.rs.TLASTRETURN = 0.75;
    EXPECT_EQ(0, check(2, driver_test::gZero));
    EXPECT_EQ(1.0, b.rs.TLEFT);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(3, model.gCalls);
}

TEST_F(RootCheck, PointBeyondTcurUsesTheTaylorStep)
{
    /* A root reported at TCUR + ROOTTOL, where g stays zero.  Looking at
     * g ROOTTOL further needs y there: the first-order Taylor step from
     * TCUR, not interpolation (which would refuse a point beyond TCUR).
     * The search starts there; nothing of the step lies beyond it. */
    const double rt = rootTol();
    b.rs.ROOTFOUND = 1;
    b.rs.TLEFT = 1.0 + rt;
    b.rs.TLASTRETURN = b.rs.TLEFT;
    EXPECT_EQ(0, check(2, driver_test::gZero));
    EXPECT_EQ(0, flag);
    EXPECT_DOUBLE_EQ(1.0 + 2.0 * rt, b.rs.TLEFT);
    EXPECT_NEAR(1.0 + 2.0 * rt, y[0], 4.0 * kUnitRound);
    EXPECT_EQ("", b.messages());

    /* A function with opposite signs at TCUR and at that point: its root
     * lies behind the reported point and is not reported. */
    b.rs.TLEFT = 1.0 + rt;
    b.rs.TLASTRETURN = b.rs.TLEFT;
    model.rootLevel = 1.0 + 0.5 * rt;
    model.gCalls = 0;
    EXPECT_EQ(0, check(2, driver_test::gLevel));
    EXPECT_EQ(1, model.gCalls);
    EXPECT_NEAR(1.0 + rt, y[0], 4.0 * kUnitRound);
    EXPECT_EQ(1.0 + rt, b.rs.TLEFT);
    EXPECT_EQ("", b.messages());
}

TEST_F(RootCheck, NothingLeftToSearchAfterReturnAtTcur)
{
    b.rs.ROOTFOUND = 0;
    b.rs.TLASTRETURN = 1.0;
    b.rs.TLEFT = 1.0;
    b.rs.NGE = 5;
    EXPECT_EQ(0, check(2, driver_test::gZero));
    EXPECT_EQ(0, model.gCalls);
    EXPECT_EQ(5, b.rs.NGE);
}

}   /* namespace */
