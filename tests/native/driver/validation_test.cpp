/*
 * The driver against problems with known answers: exponential decay in
 * every task mode, a stiff linear problem, the harmonic oscillator over
 * many periods, the Robertson kinetics with its reference values, the van
 * der Pol oscillator with mu = 1000 against the asymptotic period, and a
 * 1-D Brusselator with full and banded Jacobians, supplied and by
 * difference quotients.  Checked: the achieved accuracy against the
 * tolerance asked for, the method switches and the evaluation counts.
 */

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;
using driver_test::valueLine;

constexpr double kPi = 3.14159265358979323846;

/* Number of occurrences of text in s. */
int
countOf(const std::string &s, const std::string &text)
{
    int n = 0;
    for (std::size_t pos = s.find(text); pos != std::string::npos;
	    pos = s.find(text, pos + 1)) {
	++n;
    }
    return n;
}

struct TaskCase {
    int itask;
    double tcrit;		/* ITASK 4 and 5 */
};

TEST(DriverValidation, DecayInEveryTaskMode)
{
    const TaskCase cases[] = {{1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 10.0},
	    {5, 10.0}};
    const double rtol = 1e-8, atol = 1e-12;
    for (const TaskCase &c : cases) {
	Driver d(driver_test::fDecay, 2);
	d.model.p[0] = -1.0;
	d.y = {1.0, 3.0};
	d.rtol = {rtol};
	d.atol = {atol};
	d.itask = c.itask;
	d.setRw(1, c.tcrit);
	int returns = 0;
	for (int k = 1; k <= 10 && returns < 2000; ++returns) {
	    d.tout = static_cast<double>(k);
	    d.call();
	    ASSERT_EQ(2, d.istate) << c.itask << ": " << d.messages();
	    const double e = std::exp(-d.t);
	    EXPECT_NEAR(e, d.y[0], 50.0 * (rtol * e + atol))
		    << c.itask << " at " << d.t;
	    EXPECT_NEAR(3.0 * e, d.y[1], 50.0 * (rtol * 3.0 * e + atol))
		    << c.itask << " at " << d.t;
	    if (c.itask == 1 || c.itask == 4) {
		EXPECT_EQ(d.tout, d.t);
	    }
	    if (c.itask == 3) {
		EXPECT_GE(d.t, d.tout);
	    }
	    if (!(d.t < d.tout)) {
		++k;
	    }
	}
	EXPECT_GE(d.t, 10.0) << c.itask;
	EXPECT_LE(d.model.maxFT, c.itask >= 4 ? 10.0 : 1e9) << c.itask;
	/* Non-stiff all the way: never a Jacobian. */
	EXPECT_EQ(0, d.iw(13)) << c.itask;
	EXPECT_EQ(1, d.iw(19)) << c.itask;
    }
}

TEST(DriverValidation, StiffLinearProblemSwitchesToBdf)
{
    /* y' = -1e5 (y - cos t) - sin t, y(0) = 1: y = cos t.  An explicit
     * method would need some 5e5 steps on [0, 10]. */
    for (int jt : {1, 2}) {
	Driver d(driver_test::fStiffCos, 1, jt);
	d.jac = driver_test::jacStiffCos;
	d.model.p[0] = -1.0e5;
	d.y = {1.0};
	d.rtol = {1e-6};
	d.atol = {1e-8};
	for (int k = 1; k <= 10; ++k) {
	    d.tout = static_cast<double>(k);
	    d.call();
	    ASSERT_EQ(2, d.istate) << d.messages();
	    const double c = std::cos(d.t);
	    EXPECT_NEAR(c, d.y[0], 100.0 * (1e-6 * std::fabs(c) + 1e-8))
		    << "jt " << jt << " at " << d.t;
	}
	EXPECT_EQ(2, d.iw(19)) << jt;
	EXPECT_GT(d.rw(15), 0.0) << jt;
	EXPECT_LT(d.rw(15), 1.0) << jt;
	EXPECT_GT(d.iw(13), 0) << jt;
	EXPECT_LT(d.iw(11), 5000) << jt;
	if (jt == 1) {
	    EXPECT_EQ(d.iw(13), d.model.jacCalls);
	    EXPECT_EQ(0, d.model.jacFCalls);
	} else {
	    EXPECT_EQ(d.iw(13), d.model.jacFCalls);
	}
	EXPECT_EQ(d.model.fCalls, d.iw(12));
    }
}

TEST(DriverValidation, HarmonicOscillatorOverFiftyPeriods)
{
    Driver d(driver_test::fOscillator, 2);
    d.y = {1.0, 0.0};
    d.rtol = {1e-10};
    d.atol = {1e-10};
    d.iopt = 1;
    d.setIw(6, 100000);
    for (int period = 1; period <= 50; ++period) {
	d.tout = 2.0 * kPi * period;
	d.call();
	ASSERT_EQ(2, d.istate) << d.messages();
	EXPECT_NEAR(1.0, d.y[0], 1e-6) << period;
	EXPECT_NEAR(0.0, d.y[1], 1e-6) << period;
    }
    d.tout = 100.0 * kPi + 0.5 * kPi;
    d.call();
    EXPECT_NEAR(0.0, d.y[0], 1e-6);
    EXPECT_NEAR(-1.0, d.y[1], 1e-6);
    EXPECT_EQ(1, d.iw(19));
    EXPECT_EQ(0, d.iw(13));
}

/* Robertson at t = 40 (reference values). */
const double kRobertsonRef[3] = {0.715827068719, 9.18553476455e-06,
	0.284163745746};

struct RobertsonRun {
    double absError[3];
    double scaledError;		/* in units of the tolerance asked for */
    double tsw;
    int nst, nje, mused;
};

RobertsonRun
runRobertson(double rtol, int jt)
{
    Driver d(driver_test::fRobertson, 3, jt);
    d.jac = driver_test::jacRobertson;
    d.y = {1.0, 0.0, 0.0};
    d.itol = 2;
    d.rtol = {rtol};
    d.atol = {rtol * 1e-2, rtol * 1e-6, rtol * 1e-2};
    d.tout = 40.0;
    d.iopt = 1;
    d.setIw(6, 100000);
    d.call();
    EXPECT_EQ(2, d.istate) << d.messages();
    RobertsonRun r{};
    for (int i = 0; i < 3; ++i) {
	const double err = std::fabs(d.y[static_cast<std::size_t>(i)]
		- kRobertsonRef[i]);
	r.absError[i] = err;
	r.scaledError = std::fmax(r.scaledError, err
		/ (rtol * std::fabs(kRobertsonRef[i])
			+ d.atol[static_cast<std::size_t>(i)]));
    }
    r.tsw = d.rw(15);
    r.nst = d.iw(11);
    r.nje = d.iw(13);
    r.mused = d.iw(19);
    return r;
}

TEST(DriverValidation, RobertsonMatchesTheToleranceAskedFor)
{
    for (int jt : {1, 2}) {
	const double tolerances[] = {1e-4, 1e-6, 1e-8};
	RobertsonRun runs[3];
	for (int k = 0; k < 3; ++k) {
	    runs[k] = runRobertson(tolerances[k], jt);
	    const RobertsonRun &r = runs[k];
	    /* Stiff: switched to BDF early, and cheaply integrated. */
	    EXPECT_EQ(2, r.mused) << jt << " " << tolerances[k];
	    EXPECT_GT(r.tsw, 0.0);
	    EXPECT_LT(r.tsw, 1.0);
	    EXPECT_GT(r.nje, 0);
	    EXPECT_LT(r.nst, 5000);
	    /* Global error within a modest multiple of the tolerance. */
	    EXPECT_LT(r.scaledError, 10.0) << jt << " " << tolerances[k];
	}
	/* Tighter tolerances, smaller errors and more steps. */
	for (int k = 1; k < 3; ++k) {
	    EXPECT_LT(runs[k].absError[0], runs[k - 1].absError[0]) << k;
	    EXPECT_LT(runs[k].absError[2], runs[k - 1].absError[2]) << k;
	    EXPECT_GT(runs[k].nst, runs[k - 1].nst) << k;
	}
    }
}

TEST(DriverValidation, SwitchToBdfIsReportedWhenAsked)
{
    Driver d(driver_test::fRobertson, 3);
    d.y = {1.0, 0.0, 0.0};
    d.rtol = {1e-6};
    d.atol = {1e-10};
    d.itask = 2;
    d.tout = 40.0;
    d.iopt = 1;
    d.setIw(5, 1);
    int guard = 0;
    do {
	d.clearMessages();
	d.call();
	ASSERT_EQ(2, d.istate) << d.messages();
	ASSERT_LT(++guard, 5000);
    } while (d.iw(20) == 1);
    /* The step that decided the switch was still an Adams step. */
    EXPECT_EQ(1, d.iw(19));
    EXPECT_EQ(d.rw(13), d.rw(15));
    EXPECT_EQ(d.t, d.rw(15));
    EXPECT_EQ("DLSODAR- A switch to the BDF (stiff) method has occurred\n"
	      "     at T = R1,  tentative step size H = R2,  step NST = I1\n"
		    + valueLine({d.iw(11)}, {d.rw(15), d.rw(12)}),
	    d.messages());
    d.call();
    EXPECT_EQ(2, d.iw(19));
}

TEST(DriverValidation, VanDerPolPeriodAndBothSwitches)
{
    /* mu = 1000: relaxation oscillation with half-period close to
     * mu*(3/2 - ln 2) + (3/2)*2.338*mu^(-1/3), about 807.2. */
    const double mu = 1000.0;
    const double halfPeriod = mu * (1.5 - std::log(2.0))
	    + 1.5 * 2.338107 * std::pow(mu, -1.0 / 3.0);
    for (int jt : {1, 2}) {
	Driver d(driver_test::fVanDerPol, 2, jt, 1,
		driver_test::gFirstComponent);
	d.jac = driver_test::jacVanDerPol;
	d.model.p[0] = mu;
	d.y = {2.0, 0.0};
	d.rtol = {1e-6};
	d.atol = {1e-8};
	d.iopt = 1;
	d.setIw(5, 1);
	d.setIw(6, 100000);
	d.tout = 3000.0;
	std::vector<double> roots;
	for (int guard = 0; guard < 50; ++guard) {
	    d.call();
	    if (d.istate != 3) {
		break;
	    }
	    roots.push_back(d.t);
	    EXPECT_LT(std::fabs(d.y[0]), 1e-6);
	    d.istate = 2;
	}
	ASSERT_EQ(2, d.istate) << d.messages();
	ASSERT_EQ(3u, roots.size()) << jt;
	EXPECT_NEAR(halfPeriod, roots[0], 0.01 * halfPeriod) << jt;
	for (std::size_t k = 1; k < roots.size(); ++k) {
	    EXPECT_NEAR(halfPeriod, roots[k] - roots[k - 1],
		    0.01 * halfPeriod) << jt;
	}
	/* Slow stiff phases, fast non-stiff jumps: switches both ways. */
	const std::string text = d.messages();
	EXPECT_GE(countOf(text, "A switch to the BDF (stiff) method"), 3);
	EXPECT_GE(countOf(text, "A switch to the Adams (nonstiff) method"), 2);
	EXPECT_GE(countOf(text,
		"DLSODAR- A switch to the Adams (nonstiff) method occurred\n"
		"     at T = R1,  tentative step size H = R2,  step NST = I1\n"
		"        In the above message, I1 = "), 2);
	EXPECT_LT(d.iw(11), 20000);
	EXPECT_LE(std::fabs(d.y[0]), 2.1);
    }
}

/* Brusselator: M nodes, 2M components, ML = MU = 2 when interleaved. */
constexpr int kNodes = 200;

struct BrusselatorRun {
    std::vector<double> y;
    int nje;
    long jacFCalls, jacCalls;
    int nfe;
    long fCalls;
    int mused;
};

BrusselatorRun
runBrusselator(int jt)
{
    const int n = 2 * kNodes;
    Driver d(driver_test::fBrusselator, n, jt);
    d.jac = driver_test::jacBrusselator;
    const double dx = 1.0 / (kNodes + 1);
    d.model.p[0] = 0.02 / (dx * dx);
    for (int i = 0; i < kNodes; ++i) {
	const double x = (i + 1) * dx;
	d.y[static_cast<std::size_t>(2 * i)] = 1.0 + std::sin(2.0 * kPi * x);
	d.y[static_cast<std::size_t>(2 * i + 1)] = 3.0;
    }
    d.rtol = {1e-6};
    d.atol = {1e-8};
    if (jt == 4 || jt == 5) {
	d.setLengths(driver_test::bandRworkLength(n, 0, 2, 2), 20 + n);
	d.setIw(1, 2);
	d.setIw(2, 2);
    }
    d.iopt = 1;
    d.setIw(6, 100000);
    d.tout = 2.0;
    d.call();
    EXPECT_EQ(2, d.istate) << jt << ": " << d.messages();
    return {d.y, d.iw(13), d.model.jacFCalls, d.model.jacCalls, d.iw(12),
	    d.model.fCalls, d.iw(19)};
}

TEST(DriverValidation, BrusselatorBandAndFullJacobiansAgree)
{
    const int n = 2 * kNodes;
    const BrusselatorRun full = runBrusselator(1);
    const BrusselatorRun fullDq = runBrusselator(2);
    const BrusselatorRun band = runBrusselator(4);
    const BrusselatorRun bandDq = runBrusselator(5);
    for (const BrusselatorRun *r : {&full, &fullDq, &band, &bandDq}) {
	EXPECT_EQ(2, r->mused);
	EXPECT_GT(r->nje, 0);
	EXPECT_EQ(r->fCalls, static_cast<long>(r->nfe));
	double diff = 0.0;
	for (int i = 0; i < n; ++i) {
	    const std::size_t k = static_cast<std::size_t>(i);
	    diff = std::fmax(diff, std::fabs(r->y[k] - full.y[k]));
	}
	EXPECT_LT(diff, 1e-4);
    }
    /* Supplied Jacobians: one JAC call per matrix, no F calls for it. */
    EXPECT_EQ(full.nje, full.jacCalls);
    EXPECT_EQ(0, full.jacFCalls);
    EXPECT_EQ(band.nje, band.jacCalls);
    EXPECT_EQ(0, band.jacFCalls);
    /* Difference quotients: N columns in full, min(ML + MU + 1, N) = 5
     * groups of columns in band storage. */
    EXPECT_EQ(static_cast<long>(n) * fullDq.nje, fullDq.jacFCalls);
    EXPECT_EQ(5L * bandDq.nje, bandDq.jacFCalls);
}

}   /* namespace */
