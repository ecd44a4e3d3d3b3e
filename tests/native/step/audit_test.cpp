/*
 * Hand-computed checks of the step routine's decisions on one-component
 * problems, with the error weight fixed at 1.  Most right-hand sides
 * depend on t only: the functional iteration is then exact after one
 * increment (the second f equals the first), so every correction, error
 * estimate and step-size factor follows from the chosen values of f by
 * hand.  One decay problem checks the convergence rate and the Lipschitz
 * estimate formed from it.
 */

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "support/first_step.h"
#include "support/tcl_env.h"

namespace {

/* f(t) = values[k] for t in the k-th interval below; neq first, so the
 * callbacks find the model through NEQ. */
struct Piecewise {
    int neq = 1;
    double bounds[2] = {1e300, 1e300};	/* t below bounds[0]: values[0] */
    double values[3] = {0.0, 0.0, 0.0};
    int calls = 0;
};

void
fPiecewise(int *neq, double *t, double *, double *ydot)
{
    Piecewise *m = reinterpret_cast<Piecewise *>(neq);
    m->calls += 1;
    int k = 0;
    while (k < 2 && *t >= m->bounds[k]) {
	++k;
    }
    ydot[0] = m->values[k];
}

/* y' = -y, for a rate of convergence that is known. */
void
fDecay(int *neq, double *, double *y, double *ydot)
{
    Piecewise *m = reinterpret_cast<Piecewise *>(neq);
    m->calls += 1;
    ydot[0] = -y[0];
}

/* A first-call state as the driver sets it, column 2 given directly. */
class OneComponent {
public:
    OneComponent(Piecewise &model, double h, double y0, double col2)
	: model_(model)
    {
	z.assign(13, 0.0);
	z[0] = y0;
	z[1] = col2;
	y.assign(1, 0.0);
	ewt.assign(1, 1.0);
	savedF.assign(1, 0.0);
	corrAcc.assign(1, 0.0);
	wm.assign(3, 0.0);
	iwm.assign(21, 0);

	kivran_test::FirstStep first;
	first.h0 = h;
	kivran_test::setUpFirstStep(blocks.is, blocks.ss, first, wm.data());
    }

    int step(OdesolvDerivProc *f = fPiecewise)
    {
	int yhlead = 1;
	OdesolvDstoda(&model_.neq, y.data(), z.data(), &yhlead, z.data(),
		ewt.data(), savedF.data(), corrAcc.data(), wm.data(),
		iwm.data(), f, nullptr, OdesolvDprja, OdesolvDsolsy);
	return blocks.is.STEPRESULT;
    }

    kivran_test::BoundBlocks blocks;
    std::vector<double> y, z, ewt, savedF, corrAcc, wm;
    std::vector<int> iwm;

private:
    Piecewise &model_;
};

/*
 * Two Adams steps of H = 0.25 at order 1 with corrections a and b
 * (f = 4a on the first step, 4(a + b) on the second, column 2 starting
 * at 0).  The selection after the second step sees ERRNORM = |b|/2 and
 * the increase estimate u = |b - a|/12; with no Lipschitz estimate the
 * stability bounds do not bind.
 */
TEST(StepAudit, IncreaseAfterSecondStepOrTenPercentRule)
{
    const struct {
	const char *name;
	double a, b;
	bool raised;
    } cases[] = {
	/* u = 0.2: RATIOUP = 1/(1.4*0.2^(1/3) + 1.4e-6) = 1.2214 beats
	 * RATIOSAME = 1/(1.2*0.7^(1/2) + 1.2e-6) = 0.996: order 2. */
	{"raise", 1.0, -1.4, true},
	/* u = 0.3: RATIOUP = 1.0670 still beats RATIOSAME = 0.878 but
	 * gains less than ten percent: nothing changes. */
	{"below 1.1", 1.8, -1.8, false},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Piecewise m;
	m.bounds[0] = 0.1;
	m.bounds[1] = 0.4;
	m.values[1] = 4.0 * c.a;
	m.values[2] = 4.0 * (c.a + c.b);
	OneComponent st(m, 0.25, 1.0, 0.0);
	IntegratorState &is = st.blocks.is;
	ASSERT_EQ(0, st.step());
	ASSERT_EQ(0.25, is.H);
	ASSERT_EQ(1, is.STEPSTOCHANGE);
	/* The first correction was saved in column NCOEFMAX = 13. */
	ASSERT_EQ(c.a, st.z[12]);
	ASSERT_EQ(0, st.step());
	EXPECT_EQ(0.5, is.TCUR);
	EXPECT_EQ(0.25, is.HU);
	EXPECT_EQ(1, is.NQU);
	/* Local error estimate: b / TESTCOEFTAB(2, 1) = b/2. */
	EXPECT_NEAR(c.b / 2.0, st.corrAcc[0], 1e-15);
	EXPECT_NEAR(1.0 + 2.0 * c.a + c.b, st.z[0], 1e-15);
	if (c.raised) {
	    const double u = std::fabs(c.b - c.a) / 12.0;
	    const double r = 1.0 / (1.4 * std::cbrt(u) + 1.4e-6);
	    EXPECT_EQ(2, is.NQCUR);
	    EXPECT_EQ(3, is.NCOEF);
	    EXPECT_NEAR(0.25 * r, is.H, 1e-14);
	    EXPECT_EQ(is.H, is.HPREV);
	    /* Order-2 Adams coefficients 1/2, 1, 1/2. */
	    EXPECT_EQ(0.5, is.LCOEF[0]);
	    EXPECT_EQ(1.0, is.LCOEF[1]);
	    EXPECT_EQ(0.5, is.LCOEF[2]);
	    EXPECT_EQ(0.5 / 4.0, is.CONVCOEF);
	    /* Column 2 is H*y' = a + b, column 3 the new highest column
	     * b*l(1)/2, both rescaled. */
	    EXPECT_NEAR((c.a + c.b) * r, st.z[1], 1e-14);
	    EXPECT_NEAR(c.b * 0.5 * r * r, st.z[2], 1e-14);
	    EXPECT_EQ(3, is.STEPSTOCHANGE);
	    EXPECT_EQ(10.0, is.RATIOMAX);
	} else {
	    EXPECT_EQ(1, is.NQCUR);
	    EXPECT_EQ(0.25, is.H);
	    EXPECT_NEAR(c.a + c.b, st.z[1], 1e-15);
	    EXPECT_EQ(0.0, st.z[2]);
	    EXPECT_EQ(3, is.STEPSTOCHANGE);
	    EXPECT_EQ(10000.0, is.RATIOMAX);
	}
    }
}

/*
 * f = K constant with column 2 started at 0: every attempt's correction
 * is H*K until column 2 is recomputed.  h*K/2 = 100 at H = h, so the
 * first failure gives the factor r1 = 1/(1.2*10 + 1.2e-6), the second
 * (estimate 100*r1 = 8.33) would give 0.289 but is cut to 0.2, the third
 * (1.67) restarts at order 1 with H/10 and column 2 = H*K, and that
 * attempt has a zero correction.
 */
TEST(StepAudit, SecondFailureCapAndRestart)
{
    Piecewise m;
    const double h = 0.25;
    m.values[0] = 800.0;
    OneComponent st(m, h, 1.0, 0.0);
    IntegratorState &is = st.blocks.is;
    ASSERT_EQ(0, st.step());
    const double r1 = 1.0 / (1.2 * 10.0 + 1.2e-6);
    const double hEnd = h * r1 * 0.2 * 0.1;
    EXPECT_NEAR(hEnd, is.H, 1e-15 * hEnd);
    EXPECT_EQ(is.H, is.HU);
    EXPECT_EQ(is.H, is.TCUR);
    EXPECT_EQ(1, is.NST);
    EXPECT_EQ(1, is.NQCUR);
    /* Two evaluations in each of the three failed attempts, one for the
     * restart, one for the accepted attempt. */
    EXPECT_EQ(8, is.NFE);
    EXPECT_EQ(4, is.STEPSTOCHANGE);
    EXPECT_EQ(2.0, is.RATIOMAX);
    EXPECT_EQ(0.0, st.corrAcc[0]);
    EXPECT_EQ(is.H * 800.0, st.z[1]);
}

/*
 * f = 0: the correction is 0, so the error estimate is at roundoff
 * level and there is no Lipschitz estimate.  Once the switch test runs,
 * an Adams step whose last rescale was cut by stability (SWITCHFLAG 1)
 * switches to BDF with the step doubled; without the flag it does not.
 */
TEST(StepAudit, SwitchToBdfAtRoundoffNeedsTheStabilityFlag)
{
    for (int flag : {1, 0}) {
	SCOPED_TRACE(flag);
	Piecewise m;
	OneComponent st(m, 1e-3, 1.0, 0.0);
	IntegratorState &is = st.blocks.is;
	SwitchingState &ss = st.blocks.ss;
	ASSERT_EQ(0, st.step());
	ASSERT_EQ(19, ss.SWITCHCOUNT);
	ss.SWITCHCOUNT = 0;
	ss.SWITCHFLAG = flag;
	ASSERT_EQ(0, st.step());
	EXPECT_EQ(1, ss.MUSED);
	EXPECT_EQ(1e-3, is.HU);
	if (flag == 1) {
	    EXPECT_EQ(2, is.METHOD);
	    EXPECT_EQ(2, is.ITERKIND);
	    EXPECT_EQ(1, is.NQCUR);
	    EXPECT_EQ(2e-3, is.H);
	    EXPECT_EQ(20, ss.SWITCHCOUNT);
	    EXPECT_EQ(0.0, ss.JACNORMLAST);
	    EXPECT_EQ(10.0, is.RATIOMAX);
	    EXPECT_EQ(2, is.STEPSTOCHANGE);
	    /* The tables are still the Adams ones. */
	    EXPECT_EQ(1.0, is.LCOEF[0]);
	} else {
	    EXPECT_EQ(1, is.METHOD);
	    EXPECT_EQ(0, is.ITERKIND);
	    EXPECT_EQ(-1, ss.SWITCHCOUNT);
	}
    }
}

/*
 * First Adams step on y' = -y, H = 1e-3, from y = 1 and column 2 = -H:
 * the first increment is H^2 = 1e-6, the second -H^3 = -1e-9 (rate H),
 * so the corrector converges after two evaluations with CONVRATE the
 * damped 0.2*0.7 (larger than the rate) and the Lipschitz estimate
 * RATEEST/|H*l0| = 1.
 */
TEST(StepAudit, FunctionalRateGivesLipschitzEstimate)
{
    Piecewise m;
    OneComponent st(m, 1e-3, 1.0, -1e-3);
    IntegratorState &is = st.blocks.is;
    SwitchingState &ss = st.blocks.ss;
    ASSERT_EQ(0, st.step(fDecay));
    EXPECT_EQ(2, is.NFE);
    EXPECT_EQ(0.2 * 0.7, is.CONVRATE);
    EXPECT_NEAR(1.0, ss.JACNORMEST, 1e-6);
    EXPECT_EQ(ss.JACNORMEST, ss.JACNORMLAST);
    /* Accumulated correction 0.999e-6 (the second corrected column-2
     * value less the predicted one), over TESTCOEFTAB(2, 1) = 2. */
    EXPECT_NEAR(0.999e-6 / 2.0, st.corrAcc[0], 1e-15);
    EXPECT_NEAR(0.999 + 0.999e-6, st.z[0], 1e-15);
}

}   /* namespace */
