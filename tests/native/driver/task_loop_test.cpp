/*
 * The driver's task loop: the five ITASK modes with TCRIT, returns within
 * the last step, the step limit of a call, roots and the calls after a
 * root, the optional outputs of each kind of return, and a callback that
 * leaves the driver by an exception.  The problem is y' = -y, y(0) = 1,
 * whose solution e^-t checks every returned value.
 */

#include <cmath>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;

constexpr double kUnitRound = 2.220446049250313e-16;

void
decay(Driver &d, double rtol = 1e-8, double atol = 1e-10)
{
    d.model.p[0] = -1.0;
    d.y = {1.0};
    d.rtol = {rtol};
    d.atol = {atol};
}

/* The decay with its root functions at the level 0.5, reached at ln 2. */
void
decayToHalf(Driver &d)
{
    decay(d);
    d.model.rootLevel = 0.5;
}

/* The returned Y against e^-T, with a margin of a hundred tolerances. */
void
expectOnSolution(const Driver &d)
{
    const double exact = std::exp(-d.t);
    EXPECT_NEAR(exact, d.y[0], 100.0 * (d.rtol[0] * exact + d.atol[0]))
	    << "at t = " << d.t;
}

/* The optional outputs as a return with results writes them. */
void
expectOptionalOutputs(const Driver &d)
{
    const IntegratorState &is = d.blocks.is;
    const SwitchingState &ss = d.blocks.ss;
    EXPECT_EQ(is.HU, d.rw(11));
    EXPECT_EQ(is.H, d.rw(12));
    EXPECT_EQ(is.TCUR, d.rw(13));
    EXPECT_EQ(ss.TSW, d.rw(15));
    EXPECT_EQ(d.blocks.rs.NGE, d.iw(10));
    EXPECT_EQ(is.NST, d.iw(11));
    EXPECT_EQ(is.NFE, d.iw(12));
    EXPECT_EQ(is.NJE, d.iw(13));
    EXPECT_EQ(is.NQU, d.iw(14));
    EXPECT_EQ(is.NQCUR, d.iw(15));
    EXPECT_EQ(ss.MUSED, d.iw(19));
    EXPECT_EQ(is.METHOD, d.iw(20));
    EXPECT_EQ(d.t, d.blocks.rs.TLASTRETURN);
    EXPECT_EQ(d.model.fCalls, is.NFE);
}

TEST(DriverTasks, NormalOutputInterpolatesAtTout)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    for (int k = 1; k <= 5; ++k) {
	d.tout = 0.7 * k;
	d.call();
	ASSERT_EQ(2, d.istate);
	EXPECT_EQ(0.7 * k, d.t);
	EXPECT_GE(d.blocks.is.TCUR, d.t);
	expectOnSolution(d);
	expectOptionalOutputs(d);
	d.istate = 2;
    }
}

TEST(DriverTasks, ToutInsideTheLastStepNeedsNoStep)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.call();
    ASSERT_EQ(2, d.istate);
    const IntegratorState &is = d.blocks.is;
    ASSERT_GT(is.TCUR, 1.0);
    const long calls = d.model.fCalls;
    const int nst = is.NST;
    d.istate = 2;
    d.tout = 0.5 * (1.0 + is.TCUR);
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(d.tout, d.t);
    EXPECT_EQ(calls, d.model.fCalls);
    EXPECT_EQ(nst, is.NST);
    expectOnSolution(d);
}

TEST(DriverTasks, OneStepTakesExactlyOneStep)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.itask = 2;
    d.tout = 5.0;
    for (int k = 1; k <= 6; ++k) {
	d.call();
	ASSERT_EQ(2, d.istate);
	EXPECT_EQ(k, d.blocks.is.NST);
	EXPECT_EQ(d.blocks.is.TCUR, d.t);
	EXPECT_EQ(d.t, d.rw(13));
	EXPECT_EQ(d.nordsieck(1), d.y[0]);
	expectOnSolution(d);
	expectOptionalOutputs(d);
	d.istate = 2;
    }
}

TEST(DriverTasks, OvershootReturnsAtTheFirstTcurPastTout)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.itask = 3;
    d.tout = 2.0;
    d.call();
    ASSERT_EQ(2, d.istate);
    const IntegratorState &is = d.blocks.is;
    EXPECT_EQ(is.TCUR, d.t);
    EXPECT_GE(d.t, 2.0);
    EXPECT_LT(d.t - is.HU, 2.0);
    expectOnSolution(d);

    /* TOUT reached already: back at once, no evaluation. */
    const long calls = d.model.fCalls;
    d.istate = 2;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(is.TCUR, d.t);
    EXPECT_EQ(calls, d.model.fCalls);
}

TEST(DriverTasks, CriticalPointIsNeverPassed)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.itask = 4;
    d.setRw(1, 2.0);

    d.tout = 1.0;
    d.call();
    ASSERT_EQ(2, d.istate);
    EXPECT_EQ(1.0, d.t);
    expectOnSolution(d);

    d.istate = 2;
    d.tout = 2.0;
    d.call();
    ASSERT_EQ(2, d.istate);
    EXPECT_EQ(2.0, d.t);
    EXPECT_LE(d.model.maxFT, 2.0);
    const IntegratorState &is = d.blocks.is;
    EXPECT_LE(std::fabs(is.TCUR - 2.0),
	    100.0 * kUnitRound * (std::fabs(is.TCUR) + std::fabs(is.H)));
    EXPECT_EQ(d.nordsieck(1), d.y[0]);
    expectOnSolution(d);

    /* A later TCRIT lets the integration go on. */
    d.istate = 2;
    d.tout = 3.0;
    d.setRw(1, 3.0);
    d.call();
    ASSERT_EQ(2, d.istate);
    EXPECT_EQ(3.0, d.t);
    EXPECT_LE(d.model.maxFT, 3.0);
    expectOnSolution(d);
}

TEST(DriverTasks, OneStepModeStopsAtTcrit)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.itask = 5;
    d.tout = 1.0;
    d.setRw(1, 1.5);
    int calls = 0;
    do {
	d.call();
	ASSERT_EQ(2, d.istate);
	ASSERT_LE(d.t, 1.5);
	EXPECT_EQ(++calls, d.blocks.is.NST);
	expectOnSolution(d);
	d.istate = 2;
    } while (d.t < 1.5 && calls < 1000);
    EXPECT_EQ(1.5, d.t);
    EXPECT_LE(d.model.maxFT, 1.5);

    /* At TCRIT already: back at once. */
    const int nst = d.blocks.is.NST;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(1.5, d.t);
    EXPECT_EQ(nst, d.blocks.is.NST);
}

TEST(DriverTasks, StepLimitOfOneStepPerCall)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.iopt = 1;
    d.setIw(6, 1);
    d.tout = 0.5;
    int nst = 0;
    int calls = 0;
    for (;;) {
	d.call();
	++calls;
	const int stepsNow = d.blocks.is.NST - nst;
	EXPECT_LE(stepsNow, 1);
	nst = d.blocks.is.NST;
	if (d.istate == 2) {
	    break;
	}
	ASSERT_EQ(-1, d.istate) << d.messages();
	/* Interrupted: Y and T at TCUR, with the outputs written. */
	EXPECT_EQ(d.blocks.is.TCUR, d.t);
	EXPECT_EQ(d.nordsieck(1), d.y[0]);
	expectOptionalOutputs(d);
	EXPECT_EQ(1, stepsNow);
	d.istate = 2;
	ASSERT_LT(calls, 1000);
    }
    EXPECT_EQ(0.5, d.t);
    EXPECT_GT(calls, 2);
    expectOnSolution(d);
}

TEST(DriverTasks, RootOfDecayAtLnTwo)
{
    Driver d(driver_test::fDecay, 1, 2, 1, driver_test::gLevel);
    decayToHalf(d);
    d.tout = 2.0;
    d.call();
    ASSERT_EQ(3, d.istate);
    EXPECT_NEAR(std::log(2.0), d.t, 1e-6);
    EXPECT_NEAR(0.5, d.y[0], 1e-7);
    EXPECT_EQ(1, d.rootFlags[0]);
    EXPECT_EQ(1, d.blocks.rs.ROOTFOUND);
    /* The root lies within the last step. */
    const IntegratorState &is = d.blocks.is;
    EXPECT_LE(d.t, is.TCUR);
    EXPECT_GE(d.t, is.TCUR - is.HU);
    expectOptionalOutputs(d);

    /* Continuing: no further root, TOUT reached. */
    d.istate = 2;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(2.0, d.t);
    EXPECT_EQ(0, d.rootFlags[0]);
    expectOnSolution(d);
}

/*
 * g = (y > 0.5) falls from 1 to 0 at ln 2 and stays 0: a zero reached
 * from a nonzero value, reported once, at the end of the step in which
 * it is reached.  The calls after it go on to TOUT; before, every later
 * call returned at the root again, ROOTTOL further on.
 */
TEST(DriverTasks, RootThatStaysZeroIsReportedOnce)
{
    Driver d(driver_test::fDecay, 1, 2, 1, driver_test::gAbove);
    decayToHalf(d);
    d.tout = 10.0;
    d.call();
    ASSERT_EQ(3, d.istate);
    EXPECT_EQ(d.blocks.is.TCUR, d.t);
    EXPECT_GT(d.t, std::log(2.0));
    EXPECT_EQ(1, d.rootFlags[0]);
    for (double tout : {10.0, 20.0}) {
	d.istate = 2;
	d.tout = tout;
	d.call();
	EXPECT_EQ(2, d.istate) << tout;
	EXPECT_EQ(tout, d.t);
	EXPECT_EQ(0, d.rootFlags[0]);
	expectOnSolution(d);
    }
}

TEST(DriverTasks, OneStepAfterARootReportsTheStepItEndedIn)
{
    Driver d(driver_test::fDecay, 1, 2, 1, driver_test::gLevel);
    decayToHalf(d);
    d.itask = 2;
    d.tout = 2.0;
    int guard = 0;
    do {
	d.call();	/* ISTATE 2 after a success is the next call's input */
	ASSERT_LT(++guard, 1000);
    } while (d.istate == 2);
    ASSERT_EQ(3, d.istate);
    const double root = d.t;
    const double tcur = d.blocks.is.TCUR;
    const int nst = d.blocks.is.NST;
    const long calls = d.model.fCalls;
    ASSERT_GT(tcur, root);

    d.istate = 2;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(tcur, d.t);
    EXPECT_EQ(nst, d.blocks.is.NST);
    EXPECT_EQ(calls, d.model.fCalls);
    expectOnSolution(d);

    /* The next call takes a new step. */
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(nst + 1, d.blocks.is.NST);
}

TEST(DriverTasks, RootBeyondToutWaitsForALaterCall)
{
    /* g = t - 1.2 with ITASK 1: a call stopping at TOUT 1 does not
     * look beyond 1 even when its last step passed 1.2; the call with
     * TOUT 2 reports the root. */
    Driver d(driver_test::fDecay, 1, 2, 1, driver_test::gTime);
    decay(d);
    d.model.rootLevel = 1.2;
    d.tout = 1.0;
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ(1.0, d.t);
    d.istate = 2;
    d.tout = 2.0;
    d.call();
    ASSERT_EQ(3, d.istate);
    EXPECT_NEAR(1.2, d.t, 1e-12);
    expectOnSolution(d);
}

TEST(DriverTasks, CallbackMayLeaveTheDriverByAnException)
{
    Driver d(driver_test::fDecay, 1);
    decay(d);
    d.model.throwAfter = 40;
    d.tout = 10.0;
    EXPECT_THROW(d.call(), driver_test::CallbackAbort);

    /* The same blocks start a new problem. */
    d.model.throwAfter = 0;
    d.istate = 1;
    d.t = 0.0;
    d.y = {1.0};
    d.call();
    EXPECT_EQ(2, d.istate);
    expectOnSolution(d);
}

}   /* namespace */
