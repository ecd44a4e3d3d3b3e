/*
 * Cases where a careless driver would hand back garbage: right-hand sides
 * that turn NaN or infinite, first steps that underflow or overflow,
 * infinite output points, work arrays too short for the method a switch
 * asks for (with the increment factor of the difference-quotient
 * Jacobian at the start of the matrix area), and the refused start at a
 * root that must leave Y as given.
 */

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;
using driver_test::valueLine;

constexpr double kUnitRound = 2.220446049250313e-16;
const double kInf = std::numeric_limits<double>::infinity();

bool
finite(const Driver &d)
{
    for (double v : d.y) {
	if (!std::isfinite(v)) {
	    return false;
	}
    }
    return true;
}

struct BreakCase {
    double lambda;		/* y' = lambda*y before the break */
    double value;		/* f beyond t = 0.5 */
    int itask;
    int jt;
};

TEST(DriverFaults, NonFiniteRightHandSideNeverYieldsSuccess)
{
    const double nan = std::nan("");
    const BreakCase cases[] = {
	{-1.0, nan, 1, 2}, {-1.0, kInf, 1, 2}, {-1.0, -kInf, 3, 2},
	{-1.0, nan, 2, 2}, {-1.0, kInf, 2, 2},
	/* Stiff before the break: the BDF method with its Jacobian. */
	{-1.0e4, nan, 1, 2}, {-1.0e4, kInf, 2, 2},
    };
    for (const BreakCase &c : cases) {
	Driver d(driver_test::fDecayBreaks, 2, c.jt);
	d.model.p[0] = c.lambda;
	d.model.p[1] = 0.5;
	d.model.p[2] = c.value;
	d.y = {1.0, 2.0};
	d.itask = c.itask;
	d.tout = 2.0;
	const std::string label = std::to_string(c.lambda) + " "
		+ std::to_string(c.value) + " itask "
		+ std::to_string(c.itask);
	/* TOUT 2 lies beyond the break: ITASK 1 and 3 cannot succeed; ITASK
	 * 2 may go on creeping up to the break. */
	const bool canSucceed = (c.itask == 2);
	for (int k = 0; k < (canSucceed ? 300 : 4); ++k) {
	    d.call();
	    if (d.istate == 2 || d.istate == 3) {
		ASSERT_TRUE(canSucceed) << label;
		/* A success must come from finite values, so from t <= 0.5. */
		ASSERT_TRUE(finite(d)) << label;
		ASSERT_LE(d.t, 0.5) << label;
		if (c.lambda == -1.0) {
		    EXPECT_NEAR(std::exp(-d.t), d.y[0], 1e-4) << label;
		}
		continue;
	    }
	    ASSERT_LT(d.istate, 0) << label;
	    ASSERT_NE(-3, d.istate) << label << d.messages();
	    EXPECT_TRUE(finite(d)) << label;
	    EXPECT_LE(d.t, 0.5) << label;
	    /* -1, -4 and -5 may be continued: it must fail again. */
	    d.istate = 2;
	}
    }
}

TEST(DriverFaults, TinyOutputPointFromZeroGetsAFinitePositiveFirstStep)
{
    const double touts[] = {1e-160, -1e-200, 1e-300};
    for (double tout : touts) {
	Driver d(driver_test::fDecay, 1);
	d.model.p[0] = -1.0;
	d.y = {1.0};
	d.tout = tout;
	d.call();
	ASSERT_EQ(2, d.istate) << tout << " " << d.messages();
	EXPECT_EQ(tout, d.t);
	const double h0 = d.model.firstStepT;
	EXPECT_TRUE(std::isfinite(h0));
	EXPECT_NE(0.0, h0) << tout;
	EXPECT_EQ(tout > 0.0, h0 > 0.0) << tout;
	EXPECT_LE(std::fabs(h0), std::fabs(tout)) << tout;
	EXPECT_NEAR(1.0, d.y[0], 1e-12);
    }
}

TEST(DriverFaults, FirstStepThatCannotBeFormed)
{
    /* f infinite, or not a number, at the start: no step size from it
     * (1/H0^2 would be infinite or NaN). */
    const struct {
	const char *name;
	OdesolvDerivProc *f;
	double fValue;		/* fConstant's derivative */
    } cases[] = {
	{"InfiniteDerivative", driver_test::fInfinite, 0.0},
	{"NotANumberDerivative", driver_test::fConstant, std::nan("")},
    };
    for (const auto &c : cases) {
	Driver d(c.f, 1);
	d.model.p[0] = c.fValue;
	d.y = {1.0};
	d.itask = 2;
	d.call();
	EXPECT_EQ(-3, d.istate) << c.name;
	EXPECT_EQ("DLSODAR- TOUT(=R1) too close to T(=R2) to start "
		  "integration.\n" + valueLine({}, {1.0, 0.0}),
		d.messages()) << c.name;
	EXPECT_EQ(1.0, d.y[0]) << c.name;
	EXPECT_EQ(0.0, d.t) << c.name;
    }
}

/*
 * TOUT and TCRIT that are not finite on a continuation: refused before
 * anything is interpolated, Y and T as they were (a NaN TOUT used to be
 * interpolated into Y); the problem then goes on as if the call had not
 * been made.
 */
TEST(DriverFaults, NonFiniteOutputPointsOnAContinuationAreRefused)
{
    const double nan = std::nan("");
    const struct {
	int itask;
	double tout, tcrit;
	const char *text;
	double value;
    } cases[] = {
	{1, nan, 0.0, "DLSODAR-  TOUT (=R1) is not finite.\n", nan},
	{3, kInf, 0.0, "DLSODAR-  TOUT (=R1) is not finite.\n", kInf},
	{4, 2.0, nan, "DLSODAR-  TCRIT (=R1) is not finite.\n", nan},
	{5, 2.0, -kInf, "DLSODAR-  TCRIT (=R1) is not finite.\n", -kInf},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.itask);
	Driver d(driver_test::fDecay, 1);
	d.model.p[0] = -1.0;
	d.y = {1.0};
	d.call();
	ASSERT_EQ(2, d.istate);
	const double y1 = d.y[0];
	d.clearMessages();
	d.istate = 2;
	d.itask = c.itask;
	d.tout = c.tout;
	d.setRw(1, c.tcrit);
	d.call();
	EXPECT_EQ(-3, d.istate);
	EXPECT_EQ(1.0, d.t);
	EXPECT_EQ(y1, d.y[0]);
	EXPECT_EQ(c.text + valueLine({}, {c.value}), d.messages());

	d.istate = 2;
	d.itask = 1;
	d.tout = 2.0;
	d.call();
	EXPECT_EQ(2, d.istate);
	EXPECT_NEAR(std::exp(-2.0), d.y[0], 1e-4);
    }
}

/*
 * y' = -1e6*y turns stiff at once.  A user Jacobian that is infinite
 * (as 1/(2*sqrt(y)) at y = 0 is) made the Newton matrix infinite and the
 * run "succeed" with y(2) about 7.5e5; the matrix is now formed from
 * difference quotients instead, full or band as JT says, and y(2) is the
 * exact e^-2e6 = 0 within the tolerance.  When the difference quotients
 * are not finite either, no step can be taken: repeated convergence
 * failures, ISTATE -5.
 */
void
jacInfinite(int *neq, double *, double *, int *, int *, double *pd, int *)
{
    reinterpret_cast<driver_test::Model *>(neq)->jacCalls += 1;
    pd[0] = kInf;
}

/* y' = p0*y, but NaN when evaluated for a difference quotient (into the
 * correction area, where the matrix formation puts it). */
void
fDecayPoisonedQuotients(int *neq, double *t, double *y, double *ydot)
{
    driver_test::fDecay(neq, t, y, ydot);
    const driver_test::Model *m = reinterpret_cast<driver_test::Model *>(neq);
    if (ydot == m->rwork + (m->is->OFFCORRACC - 1)) {
	ydot[0] = std::nan("");
    }
}

TEST(DriverFaults, InfiniteJacobianIsReplacedByDifferenceQuotients)
{
    for (int jt : {1, 4}) {
	for (bool poisoned : {false, true}) {
	    SCOPED_TRACE(testing::Message() << "JT " << jt
		    << (poisoned ? ", quotients NaN" : ""));
	    Driver d(poisoned ? fDecayPoisonedQuotients : driver_test::fDecay,
		    1, jt);
	    d.jac = jacInfinite;
	    d.model.p[0] = -1.0e6;
	    d.y = {1.0};
	    d.tout = 2.0;
	    d.iopt = 1;
	    d.setIw(6, 100000);
	    d.call();
	    EXPECT_GT(d.model.jacCalls, 0);
	    if (!poisoned) {
		ASSERT_EQ(2, d.istate) << d.messages();
		EXPECT_EQ(2.0, d.t);
		EXPECT_LE(std::fabs(d.y[0]), 1e-5);
		EXPECT_GT(d.model.jacFCalls, 0);
		continue;
	    }
	    ASSERT_EQ(-5, d.istate) << d.messages();
	    EXPECT_EQ(0u, d.messages().find("DLSODAR-  At T (=R1) and step "
		    "size H (=R2), the\n      corrector convergence failed "
		    "repeatedly\n"));
	    EXPECT_TRUE(finite(d));
	    EXPECT_LT(d.t, 2.0);
	}
    }
}

/*
 * Robertson with MXORDN 2: the Adams area needs 38 positions, both
 * methods 58, and the BDF matrix area starts at 39, beyond the Adams
 * area (MXORDS 5 >= MXORDN + 3).
 */
void
shortRobertson(Driver &d, int lrw, int liw)
{
    d.setLengths(lrw, liw);
    d.y = {1.0, 0.0, 0.0};
    d.itol = 2;
    d.rtol = {1e-6};
    d.atol = {1e-8, 1e-12, 1e-8};
    d.tout = 40.0;
    d.iopt = 1;
    d.setIw(6, 100000);
    d.setIw(8, 2);
}

/* Enlarges RWORK and IWORK keeping their contents. */
void
enlarge(Driver &d, int lrw, int liw)
{
    std::vector<double> rw(d.rwork.begin(), d.rwork.begin() + d.lrw);
    std::vector<int> iw(d.iwork.begin(), d.iwork.begin() + std::max(d.liw, 20));
    d.setLengths(lrw, liw);
    std::copy(rw.begin(), rw.end(), d.rwork.begin());
    std::copy(iw.begin(), iw.end(), d.iwork.begin());
}

const double kRobertsonRef[3] = {0.715827068719, 9.18553476455e-06,
	0.284163745746};

void
expectRobertsonAt40(const Driver &d)
{
    EXPECT_EQ(40.0, d.t);
    for (int i = 0; i < 3; ++i) {
	EXPECT_NEAR(kRobertsonRef[i], d.y[static_cast<std::size_t>(i)],
		100.0 * (1e-6 * kRobertsonRef[i]
			+ d.atol[static_cast<std::size_t>(i)]));
    }
}

TEST(DriverFaults, RworkTooShortForTheSwitchStopsAndResumes)
{
    Driver d(driver_test::fRobertson, 3);
    shortRobertson(d, 38, 23);
    d.call();
    ASSERT_EQ(-7, d.istate) << d.messages();
    /* The matrix area lies beyond LRW: nothing was stored there. */
    EXPECT_TRUE(d.paddingIntact());
    EXPECT_EQ(39, d.blocks.is.OFFITERMATRIX);
    EXPECT_EQ(2, d.iw(20));
    EXPECT_EQ(1, d.iw(19));
    EXPECT_EQ(d.rw(15), d.t);
    const std::string warning =
	    "DLSODAR-  Warning.. RWORK length is sufficient for now, but\n"
	    "      may not be later.  Integration will proceed anyway.\n"
	    "      Length needed is LENRW = I1, while LRW = I2.\n"
	    + valueLine({58, 38}, {});
    EXPECT_EQ(warning
		    + "DLSODAR- At current T(=R1), RWORK length too small\n"
		      "      to proceed.  The integration was otherwise "
		      "successful.\n"
		    + valueLine({}, {d.blocks.is.TCUR}),
	    d.messages());
    EXPECT_EQ(d.nordsieck(1), d.y[0]);

    /* A longer RWORK on ISTATE 3: the BDF matrix area is there now and
     * gets its increment factor before the first BDF step. */
    enlarge(d, 58, 23);
    d.istate = 3;
    d.clearMessages();
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    EXPECT_EQ("", d.messages());
    EXPECT_EQ(std::sqrt(kUnitRound), d.rw(39));
    EXPECT_GT(d.iw(13), 0);
    EXPECT_EQ(2, d.iw(19));
    expectRobertsonAt40(d);
}

TEST(DriverFaults, IncrementFactorStoredAtTheSwitchWhenWithinRwork)
{
    Driver d(driver_test::fRobertson, 3);
    shortRobertson(d, 40, 23);
    d.call();
    ASSERT_EQ(-7, d.istate) << d.messages();
    EXPECT_EQ(std::sqrt(kUnitRound), d.rw(39));
    EXPECT_TRUE(d.paddingIntact());
}

TEST(DriverFaults, IworkTooShortForTheSwitchStopsAndResumes)
{
    Driver d(driver_test::fRobertson, 3);
    shortRobertson(d, 68, 20);
    d.setIw(8, 0);		/* MXORDN 12: RWORK is long enough */
    d.call();
    ASSERT_EQ(-7, d.istate) << d.messages();
    EXPECT_EQ("DLSODAR-  Warning.. IWORK length is sufficient for now, but\n"
	      "      may not be later.  Integration will proceed anyway.\n"
	      "      Length needed is LENIW = I1, while LIW = I2.\n"
		    + valueLine({23, 20}, {})
		    + "DLSODAR- At current T(=R1), IWORK length too small\n"
		      "      to proceed.  The integration was otherwise "
		      "successful.\n"
		    + valueLine({}, {d.blocks.is.TCUR}),
	    d.messages());

    enlarge(d, 68, 23);
    d.istate = 3;
    d.call();
    ASSERT_EQ(2, d.istate) << d.messages();
    expectRobertsonAt40(d);
}

TEST(DriverFaults, ShortRworkOnIstateThreeIsAnInterruption)
{
    Driver d(driver_test::fRobertson, 3);
    shortRobertson(d, 58, 23);
    d.tout = 1e-3;
    d.call();
    ASSERT_EQ(2, d.istate);
    d.istate = 3;
    d.lrw = 30;
    d.tout = 1.0;
    d.clearMessages();
    d.call();
    EXPECT_EQ(-7, d.istate);
    EXPECT_EQ("DLSODAR- At current T(=R1), RWORK length too small\n"
	      "      to proceed.  The integration was otherwise successful.\n"
		    + valueLine({}, {d.blocks.is.TCUR}),
	    d.messages());
    EXPECT_EQ(d.blocks.is.TCUR, d.t);
    EXPECT_EQ(d.blocks.is.TCUR, d.rw(13));
}

TEST(DriverFaults, RefusedStartAtARootLeavesYAsGiven)
{
    /* g vanishes identically; the check's trial step moved Y. */
    Driver d(driver_test::fConstant, 2, 2, 1, driver_test::gZero);
    d.model.p[0] = 3.0;
    d.y = {1.0, -2.0};
    d.t = 0.25;
    d.tout = 1.0;
    d.call();
    EXPECT_EQ(-3, d.istate);
    EXPECT_EQ(std::vector<double>({1.0, -2.0}), d.y);
    EXPECT_EQ(0.25, d.t);
    EXPECT_EQ(2, d.blocks.rs.NGE);
}

}   /* namespace */
