/*
 * Tests of the step routine, driven directly step after step the way
 * the driver drives it: the harness sets up the Nordsieck array and the
 * fields of a first call, refreshes the error weights from column 1
 * before every step, and after a method switch sets the new maximum
 * order, start mode -1 and the increment factor of the difference
 * quotients.  Expected values come from the method's definition, from
 * exact solutions, or from counting by hand what a path must do.
 */

#include <climits>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "support/first_step.h"
#include "support/tcl_env.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/* ----------------------------------------------------------------------
 * Models.  neq is the first field: the callbacks get its address as NEQ.
 * ---------------------------------------------------------------------- */

struct Model {
    int neq = 1;
    /* y' = lambda(t)*(y - g(t)) + g'(t) (coupled by mu for two
     * components), or the simpler right-hand sides below. */
    double lamStart = -1000.0, lamEnd = -1000.0, lamMid = 1.5;
    double mu = 0.0;
    double jacFactor = 1.0;	/* JAC returns jacFactor times the truth */
    bool bandJac = false;
    int fCalls = 0;
    int jacCalls = 0;
    /* Called at the start of every F evaluation with T and Y; returns a
     * term added to every component of f. */
    std::function<double(double, const double *)> hook;

    double lambda(double t) const
    {
	return lamEnd + (lamStart - lamEnd) / (1.0 + std::exp(10.0 * (t - lamMid)));
    }
};

Model *
modelOf(int *neq)
{
    return reinterpret_cast<Model *>(neq);
}

double
hookTerm(Model *m, double t, const double *y)
{
    m->fCalls += 1;
    return m->hook ? m->hook(t, y) : 0.0;
}

void
fZero(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const double extra = hookTerm(m, *t, y);
    for (int i = 0; i < m->neq; ++i) {
	ydot[i] = 0.0 + extra;
    }
}

/* y' = -y: y = y0*exp(-t). */
void
fDecay(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const double extra = hookTerm(m, *t, y);
    for (int i = 0; i < m->neq; ++i) {
	ydot[i] = -y[i] + extra;
    }
}

/* y' = lambda*y with a constant lambda = lamStart. */
void
fLinear(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const double extra = hookTerm(m, *t, y);
    ydot[0] = m->lamStart * y[0] + extra;
}

/* y' = cos t, independent of y. */
void
fCosine(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const double extra = hookTerm(m, *t, y);
    ydot[0] = std::cos(*t) + extra;
}

/*
 * Two components with exact solution (cos t, sin t) for any lambda(t)
 * and mu: e = y - (cos t, sin t), y' = [[l, mu], [mu, l]] * e + (-sin t,
 * cos t).  The stiffness is |lambda| (eigenvalues lambda +- mu).
 */
void
fStiffPair(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const double extra = hookTerm(m, *t, y);
    const double l = m->lambda(*t);
    const double e1 = y[0] - std::cos(*t), e2 = y[1] - std::sin(*t);
    ydot[0] = l * e1 + m->mu * e2 - std::sin(*t) + extra;
    ydot[1] = m->mu * e1 + l * e2 + std::cos(*t) + extra;
}

void
jacStiffPair(int *neq, double *t, double *, int *ml, int *mu, double *out,
	int *lead)
{
    Model *m = modelOf(neq);
    m->jacCalls += 1;
    const double l = m->lambda(*t) * m->jacFactor;
    const double c = m->mu * m->jacFactor;
    const double j[2][2] = {{l, c}, {c, l}};
    for (int col = 1; col <= 2; ++col) {
	for (int row = 1; row <= 2; ++row) {
	    const double v = j[row - 1][col - 1];
	    if (m->bandJac) {
		out[(row - col + *mu) + (col - 1) * *lead] = v;
	    } else {
		out[(row - 1) + (col - 1) * *lead] = v;
	    }
	}
    }
    (void)ml;
}

/* JAC of fLinear: jacFactor*lambda. */
void
jacLinear(int *neq, double *, double *, int *, int *, double *out, int *)
{
    Model *m = modelOf(neq);
    m->jacCalls += 1;
    out[0] = m->jacFactor * m->lamStart;
}

/* ----------------------------------------------------------------------
 * The harness.
 * ---------------------------------------------------------------------- */

/* The first step (t0, h0, maximum orders, JT, HMIN) and the problem. */
struct Problem : kivran_test::FirstStep {
    OdesolvDerivProc *f = fDecay;
    OdesolvJacProc *jac = nullptr;
    int ml = 0, mu = 0;
    std::vector<double> y0 = {1.0};
    double rtol = 1e-6, atol = 1e-6;
};

class Stepper {
public:
    explicit Stepper(Model &model, const Problem &s)
	: model_(model), f_(s.f), jac_(s.jac), rtol_(s.rtol), atol_(s.atol)
    {
	const int n = static_cast<int>(s.y0.size());
	model_.neq = n;
	n_ = n;
	const std::size_t un = s.y0.size();
	y.assign(un, 0.0);
	z.assign(un * 13, 0.0);
	ewt.assign(un, 0.0);
	savedF.assign(un, 0.0);
	corrAcc.assign(un, 0.0);
	const int lead = 2 * s.ml + s.mu + 1;
	const int size = (lead * n > n * n) ? lead * n : n * n;
	wm.assign(static_cast<std::size_t>(size + 2), 0.0);
	iwm.assign(un + 20, 0);
	iwm[0] = s.ml;
	iwm[1] = s.mu;

	IntegratorState &st = is();
	kivran_test::FirstStep first = s;
	first.n = n;
	kivran_test::setUpFirstStep(st, ss(), first, wm.data());

	/* Column 1 := y0, column 2 := H0 * f(t0, y0). */
	std::vector<double> f0(un, 0.0);
	std::vector<double> yy = s.y0;
	double t = s.t0;
	f_(&model_.neq, &t, yy.data(), f0.data());
	for (std::size_t i = 0; i < un; ++i) {
	    z[i] = s.y0[i];
	    z[un + i] = s.h0 * f0[i];
	}
	model_.fCalls = 0;
	st.NFE = 0;
    }

    IntegratorState &is() { return blocks.is; }
    SwitchingState &ss() { return blocks.ss; }

    /* Nordsieck element (i, j), 1-based. */
    double &col(int j, int i = 1)
    {
	return z[static_cast<std::size_t>((i - 1) + (j - 1) * n_)];
    }

    /* Reciprocal error weights from column 1, as the driver forms them. */
    void refreshWeights()
    {
	for (int i = 1; i <= n_; ++i) {
	    ewt[static_cast<std::size_t>(i - 1)] =
		    1.0 / (rtol_ * std::fabs(col(1, i)) + atol_);
	}
    }

    /* One call of the step routine, then what the driver does after a
     * switch.  Returns STEPRESULT. */
    int step()
    {
	refreshWeights();
	int yhlead = n_;
	OdesolvDstoda(&model_.neq, y.data(), z.data(), &yhlead, z.data(),
		ewt.data(), savedF.data(), corrAcc.data(), wm.data(),
		iwm.data(), f_, jac_, matForm, matSolve);
	IntegratorState &st = is();
	if (st.STEPRESULT == 0 && st.METHOD != ss().MUSED) {
	    switches += 1;
	    st.MAXORDER = (st.METHOD == 2) ? ss().MXORDS : ss().MXORDN;
	    st.STARTMODE = -1;
	    if (st.METHOD == 2) {
		wm[0] = std::sqrt(st.UNITROUND);
	    }
	}
	return st.STEPRESULT;
    }

    /* The invariants every return must satisfy. */
    void checkReturn()
    {
	IntegratorState &st = is();
	EXPECT_GE(st.NQCUR, 1);
	EXPECT_LE(st.NQCUR, st.MAXORDER);
	EXPECT_EQ(st.NQCUR + 1, st.NCOEF);
	EXPECT_EQ(st.H, st.HPREV);
	EXPECT_TRUE(std::isfinite(st.H) && st.H != 0.0) << st.H;
	if (st.STARTMODE != -1) {
	    EXPECT_EQ(1, st.STARTMODE);
	}
    }

    bool column1Finite()
    {
	for (int i = 1; i <= n_; ++i) {
	    if (!std::isfinite(col(1, i))) {
		return false;
	    }
	}
	return true;
    }

    kivran_test::BoundBlocks blocks;
    std::vector<double> y, z, ewt, savedF, corrAcc, wm;
    std::vector<int> iwm;
    OdesolvMatFormProc *matForm = OdesolvDprja;
    OdesolvMatSolveProc *matSolve = OdesolvDsolsy;
    int switches = 0;

private:
    Model &model_;
    OdesolvDerivProc *f_;
    OdesolvJacProc *jac_;
    double rtol_, atol_;
    int n_ = 0;
};

/* ----------------------------------------------------------------------
 * First call.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, ZeroDerivativeIsAcceptedAtOnce)
{
    Model m;
    Problem s;
    s.f = fZero;
    s.y0 = {1.0, -3.0};
    s.h0 = 1e-3;
    Stepper st(m, s);
    ASSERT_EQ(0, st.step());
    st.checkReturn();
    IntegratorState &is = st.is();
    /* The first correction is exactly 0: converged by the roundoff test
     * after one evaluation of f, and the error estimate is 0. */
    EXPECT_EQ(1, is.NST);
    EXPECT_EQ(1, is.NFE);
    EXPECT_EQ(1, is.NQCUR);
    EXPECT_EQ(1, is.NQU);
    EXPECT_EQ(1e-3, is.TCUR);
    EXPECT_EQ(1e-3, is.HU);
    EXPECT_EQ(1e-3, is.H);
    EXPECT_EQ(1, st.ss().MUSED);
    EXPECT_EQ(0.0, st.ss().JACNORMEST);
    EXPECT_EQ(0, is.NJE);
    EXPECT_EQ(1.0, st.col(1, 1));
    EXPECT_EQ(-3.0, st.col(1, 2));
    EXPECT_EQ(1.0, st.y[0]);
    EXPECT_EQ(-3.0, st.y[1]);
    EXPECT_EQ(0.0, st.corrAcc[0]);
}

TEST(Dstoda, FirstCallSetsCoefficients)
{
    Model m;
    Problem s;
    s.f = fZero;
    Stepper st(m, s);
    ASSERT_EQ(0, st.step());
    const SwitchingState &ss = st.ss();
    const IntegratorState &is = st.is();
    /* TESTCOEFTAB(2, q) * l(q) of each family at order q. */
    const double bdf[5] = {2.0, 1.5, 2.0 / 3.0, 5.0 / 24.0, 1.0 / 20.0};
    for (int i = 0; i < 5; ++i) {
	EXPECT_NEAR(bdf[i], ss.STIFFCOEFBDF[i], 4e-16 * bdf[i]) << i + 1;
    }
    const double adams[4] = {2.0, 6.0, 4.0, 30.0 / 19.0};
    for (int i = 0; i < 4; ++i) {
	EXPECT_NEAR(adams[i], ss.STIFFCOEFADAMS[i], 4e-16 * adams[i]) << i + 1;
    }
    /* Adams order 1 is loaded. */
    EXPECT_EQ(1.0, is.LCOEF[0]);
    EXPECT_EQ(1.0, is.LCOEF[1]);
    EXPECT_EQ(1.0, is.LZERO);
    EXPECT_EQ(0.5 / 3.0, is.CONVCOEF);
    EXPECT_EQ(13, is.NCOEFMAX);
    EXPECT_EQ(10000.0, is.RATIOMAX);
    EXPECT_EQ(5.0, ss.SWITCHRATIO);
    EXPECT_EQ(19, ss.SWITCHCOUNT);	/* 20, less the accepted step */
    EXPECT_EQ(1, is.STEPSTOCHANGE);	/* 2, less the accepted step */
}

/* ----------------------------------------------------------------------
 * Non-stiff integration.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, DecayIsAccurateAndRaisesTheOrder)
{
    for (int mxordn : {12, 2}) {
	SCOPED_TRACE(mxordn);
	Model m;
	Problem s;
	s.f = fDecay;
	s.y0 = {1.0};
	s.rtol = 1e-8;
	s.atol = 1e-12;
	s.mxordn = mxordn;
	s.h0 = 1e-5;
	Stepper st(m, s);
	int maxOrder = 0;
	double worst = 0.0;
	while (st.is().TCUR < 5.0 && st.is().NST < 5000) {
	    ASSERT_EQ(0, st.step()) << "at t = " << st.is().TCUR;
	    st.checkReturn();
	    const double t = st.is().TCUR;
	    const double rel = std::fabs(st.col(1) - std::exp(-t)) / std::exp(-t);
	    worst = (rel > worst) ? rel : worst;
	    maxOrder = (st.is().NQCUR > maxOrder) ? st.is().NQCUR : maxOrder;
	    EXPECT_NEAR(st.col(1), st.y[0], 1e-15 * std::fabs(st.y[0]));
	}
	ASSERT_GE(st.is().TCUR, 5.0);
	/* The local errors are held to RTOL relative; over NST steps of a
	 * decaying problem the relative error stays below NST * RTOL. */
	EXPECT_LT(worst, st.is().NST * 1e-8);
	EXPECT_LE(maxOrder, mxordn);
	if (mxordn == 2) {
	    EXPECT_EQ(2, maxOrder);
	} else {
	    EXPECT_GT(maxOrder, 3);
	}
	/* Non-stiff: Adams throughout, functional iteration, no matrix. */
	EXPECT_EQ(0, st.switches);
	EXPECT_EQ(1, st.is().METHOD);
	EXPECT_EQ(0, st.is().NJE);
	EXPECT_EQ(m.fCalls, st.is().NFE);
    }
}

/* ----------------------------------------------------------------------
 * Method switching.
 * ---------------------------------------------------------------------- */

struct SwitchRun {
    int firstSwitchNst = -1;
    double firstSwitchT = 0.0;
    int backSwitchNst = -1;
    double backSwitchT = 0.0;
    double worst = 0.0;
    int steps = 0;
};

/* Integrates the stiff pair to tEnd, noting the switches and the error
 * against (cos t, sin t). */
SwitchRun
runStiffPair(Model &m, Problem s, double tEnd)
{
    SwitchRun r;
    s.f = fStiffPair;
    s.jac = jacStiffPair;
    s.y0 = {1.0, 0.0};
    s.rtol = 1e-6;
    s.atol = 1e-6;
    if (s.jt == 4 || s.jt == 5) {
	s.ml = 1;
	s.mu = 1;
	m.bandJac = true;
    }
    Stepper st(m, s);
    while (st.is().TCUR < tEnd && st.is().NST < 20000) {
	const int before = st.is().METHOD;
	EXPECT_EQ(0, st.step()) << "at t = " << st.is().TCUR;
	if (st.is().STEPRESULT != 0) {
	    break;
	}
	st.checkReturn();
	const double t = st.is().TCUR;
	const double e1 = std::fabs(st.col(1, 1) - std::cos(t));
	const double e2 = std::fabs(st.col(1, 2) - std::sin(t));
	r.worst = std::fmax(r.worst, std::fmax(e1, e2));
	if (before == 1 && st.is().METHOD == 2 && r.firstSwitchNst < 0) {
	    r.firstSwitchNst = st.is().NST;
	    r.firstSwitchT = t;
	    EXPECT_EQ(s.jt, st.is().ITERKIND);
	    EXPECT_EQ(s.mxords, st.is().MAXORDER);
	    EXPECT_EQ(20, st.ss().SWITCHCOUNT);
	    EXPECT_EQ(0.0, st.ss().JACNORMLAST);
	    EXPECT_EQ(10.0, st.is().RATIOMAX);
	}
	if (before == 2 && st.is().METHOD == 1 && r.backSwitchNst < 0) {
	    r.backSwitchNst = st.is().NST;
	    r.backSwitchT = t;
	    EXPECT_EQ(0, st.is().ITERKIND);
	    EXPECT_EQ(s.mxordn, st.is().MAXORDER);
	}
    }
    r.steps = st.is().NST;
    EXPECT_GE(st.is().TCUR, tEnd);
    return r;
}

TEST(Dstoda, StiffProblemSwitchesToBdfForEveryMatrixKind)
{
    for (int jt : {1, 2, 4, 5}) {
	SCOPED_TRACE(jt);
	Model m;
	m.lamStart = m.lamEnd = -1000.0;
	m.mu = 10.0;
	Problem s;
	s.jt = jt;
	const SwitchRun r = runStiffPair(m, s, 10.0);
	/* The switch test runs only after 20 successful Adams steps. */
	ASSERT_GE(r.firstSwitchNst, 21);
	EXPECT_LT(r.firstSwitchNst, 200);
	EXPECT_LT(r.firstSwitchT, 0.5);
	EXPECT_EQ(-1, r.backSwitchNst);
	/* Adams would need |H| below about 0.5/1000 for stability, so
	 * 10 time units would take more than 20000 steps. */
	EXPECT_LT(r.steps, 2000);
	EXPECT_LT(r.worst, 1e-3);
	if (jt == 1 || jt == 4) {
	    EXPECT_GT(m.jacCalls, 0);
	}
    }
}

TEST(Dstoda, SwitchesBackWhenStiffnessGoesAway)
{
    Model m;
    m.lamStart = -1000.0;
    m.lamEnd = -1.0;
    m.lamMid = 1.5;
    m.mu = 0.5;
    Problem s;
    s.jt = 2;
    const SwitchRun r = runStiffPair(m, s, 20.0);
    ASSERT_GE(r.firstSwitchNst, 21);
    EXPECT_LT(r.firstSwitchT, 1.0);
    ASSERT_GT(r.backSwitchNst, r.firstSwitchNst);
    /* Not before lambda has left the stiff range. */
    EXPECT_GT(r.backSwitchT, 1.5);
    EXPECT_LT(std::fabs(m.lambda(r.backSwitchT)), 100.0);
    EXPECT_LT(r.worst, 1e-3);
}

/* ----------------------------------------------------------------------
 * Failure paths.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, ErrorTestFailureAtHminEndsWithMinusOne)
{
    /* y' = cos t + 1000: the corrector converges at once (f does not
     * depend on y) and the error of order 1 over H = 0.5 is far above
     * tolerance.  HMIN = 0.4: the first failure cuts H to HMIN, the
     * second fails there. */
    Model m;
    Problem s;
    s.f = fCosine;
    m.hook = [](double, const double *) { return 1000.0; };
    s.h0 = 0.5;
    s.hmin = 0.4;
    Stepper st(m, s);
    const double col2 = st.col(2);
    EXPECT_EQ(-1, st.step());
    st.checkReturn();
    IntegratorState &is = st.is();
    EXPECT_EQ(0.0, is.TCUR);
    EXPECT_EQ(0, is.NST);
    EXPECT_NEAR(0.4, std::fabs(is.H), 1e-15);
    EXPECT_EQ(2.0, is.RATIOMAX);
    /* Retracted, and scaled for the last H tried. */
    EXPECT_NEAR(1.0, st.col(1), 1e-13);
    EXPECT_NEAR(col2 * 0.4 / 0.5, st.col(2), 1e-12);
    /* Two attempts of two evaluations each (Adams iterates twice). */
    EXPECT_EQ(4, is.NFE);
}

/*
 * A solve that returns a given increment at the first iteration of an
 * attempt and 0 at the second: the corrector then converges by the
 * roundoff test with the first increment as the accumulated correction,
 * so the error estimate is whatever that increment makes it.
 */
double g_injected = 0.0;
int g_solves = 0;

int
injectingSolve(double *, int *, double *rhs, double *)
{
    g_solves += 1;
    rhs[0] = (g_solves % 2 == 1) ? g_injected : 0.0;
    return 0;
}

int
noMatrix(int *, double *, double *, int *, double *, double *, double *,
	double *, int *, OdesolvDerivProc *, OdesolvJacProc *)
{
    return 0;
}

TEST(Dstoda, NonFiniteErrorEstimateFailsAtOrderOne)
{
    const struct {
	const char *name;
	double increment;
	double hmin;
	double hAfter;	/* 0: not checked */
	int nfe;
    } cases[] = {
	/* No step size left to try: the call ends after one attempt with H
	 * unchanged. */
	{"Inf, no HMIN", kInf, 0.0, 1e-3, 2},
	/* Cut to HMIN, failed there. */
	{"Inf, HMIN", kInf, 1e-7, 1e-7, 4},
	/* A NaN ratio is never used: the call ends at once. */
	{"NaN, no HMIN", kNaN, 0.0, 1e-3, 2},
	{"NaN, HMIN", kNaN, 1e-7, 1e-3, 2},
	/* Ten failures: ten attempts of two evaluations, plus one for each
	 * of the seven restarts at order 1 (failures 3 to 9). */
	{"huge: ten failures", 1e10, 0.0, 0.0, 27},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Model m;
	Problem s;
	s.f = fZero;
	s.jt = 1;
	s.h0 = 1e-3;
	s.hmin = c.hmin;
	Stepper st(m, s);
	st.is().ITERKIND = 1;
	st.matForm = noMatrix;
	st.matSolve = injectingSolve;
	g_injected = c.increment;
	g_solves = 0;
	EXPECT_EQ(-1, st.step());
	st.checkReturn();
	IntegratorState &is = st.is();
	EXPECT_EQ(0, is.NST);
	EXPECT_EQ(0.0, is.TCUR);
	EXPECT_EQ(1, is.NQCUR);
	EXPECT_TRUE(st.column1Finite());
	EXPECT_EQ(1.0, st.col(1));	/* y0 = 1, f = 0 */
	EXPECT_EQ(c.nfe, is.NFE);
	if (c.hAfter != 0.0) {
	    EXPECT_NEAR(c.hAfter, std::fabs(is.H), 1e-15 * c.hAfter);
	} else {
	    EXPECT_EQ(5, is.STEPSTOCHANGE);
	    EXPECT_LT(std::fabs(is.H), 1e-3 * 0.2 * 1e-7);
	}
    }
}

TEST(Dstoda, FunctionalIterationDivergesOnVeryStiffProblem)
{
    /* y' = -1e6*y with H = 1: every attempt diverges at the second
     * iteration (increments grow by |H*lambda| >= 3.8); ten cuts by 4
     * are allowed, nine rescales happen. */
    Model m;
    m.lamStart = -1e6;
    Problem s;
    s.f = fLinear;
    s.h0 = 1.0;
    Stepper st(m, s);
    EXPECT_EQ(-2, st.step());
    st.checkReturn();
    IntegratorState &is = st.is();
    EXPECT_EQ(std::ldexp(1.0, -18), is.H);	/* 0.25^9 */
    EXPECT_EQ(0, is.NST);
    EXPECT_EQ(0.0, is.TCUR);
    EXPECT_EQ(2, is.CONVFAILFLAG);
    EXPECT_EQ(20, is.NFE);
    EXPECT_EQ(0, is.NJE);
    EXPECT_EQ(2.0, is.RATIOMAX);
    EXPECT_NEAR(1.0, st.col(1), 1e-12);
}

TEST(Dstoda, WrongJacobianEndsWithMinusTwo)
{
    /* y' = -1e6*y with a Jacobian of the wrong sign and twice the size:
     * the chord iteration contracts only for |H| below about 3e-7, so
     * ten attempts from H = 1 (down to 0.25^9) all fail.  Every attempt
     * forms a new matrix (first call, then after every cut). */
    Model m;
    m.lamStart = -1e6;
    m.jacFactor = -2.0;
    Problem s;
    s.f = fLinear;
    s.jac = jacLinear;
    s.jt = 1;
    s.h0 = 1.0;
    Stepper st(m, s);
    st.is().ITERKIND = 1;
    EXPECT_EQ(-2, st.step());
    st.checkReturn();
    IntegratorState &is = st.is();
    EXPECT_EQ(std::ldexp(1.0, -18), is.H);
    EXPECT_EQ(10, is.NJE);
    EXPECT_EQ(10, m.jacCalls);
    EXPECT_EQ(30, is.NFE);	/* three evaluations per attempt */
    EXPECT_EQ(0, is.NST);
    EXPECT_EQ(2, is.CONVFAILFLAG);
}

TEST(Dstoda, UnrecoverableSolveErrorEndsWithMinusThree)
{
    Model m;
    Problem s;
    s.f = fZero;
    Stepper st(m, s);
    st.is().ITERKIND = 1;
    st.matForm = noMatrix;
    /* The solve reports through SOLVEERROR of the bound block. */
    static IntegratorState *bound = nullptr;
    bound = &st.is();
    st.matSolve = [](double *, int *, double *, double *) -> int {
	bound->SOLVEERROR = -1;
	return 0;
    };
    EXPECT_EQ(-3, st.step());
    EXPECT_EQ(0.0, st.is().TCUR);
    EXPECT_EQ(1e-4, st.is().H);
}

TEST(Dstoda, OldMatrixIsReformedOnceWithTheSameStep)
{
    /* After a successful Newton step on y' = -y, the problem stiffens
     * abruptly to y' = -1e6*y: the kept matrix no longer serves (the
     * chord iteration diverges by a factor of about 1000), and the
     * attempt is repeated with a new matrix at the same H and TCUR. */
    Model m;
    m.lamStart = -1.0;
    Problem s;
    s.f = fLinear;
    s.jac = jacLinear;
    s.jt = 1;
    s.h0 = 1e-3;
    Stepper st(m, s);
    st.is().ITERKIND = 1;
    ASSERT_EQ(0, st.step());
    ASSERT_EQ(1, st.is().NJE);
    ASSERT_EQ(0, st.is().JACUPDATE);

    const double tEntry = st.is().TCUR, hEntry = st.is().H;
    m.lamStart = -1e6;
    m.fCalls = 0;
    /* Record H, TCUR and the evaluations of f so far at every formation
     * of this call. */
    static IntegratorState *probe = nullptr;
    static Model *model = nullptr;
    static std::vector<double> jacH, jacT;
    static std::vector<int> jacF;
    probe = &st.is();
    model = &m;
    jacH.clear();
    jacT.clear();
    jacF.clear();
    st.matForm = [](int *neq, double *y, double *z, int *ld, double *ewt,
			 double *fs, double *sf, double *wm, int *iwm,
			 OdesolvDerivProc *f, OdesolvJacProc *jac) -> int {
	jacH.push_back(probe->H);
	jacT.push_back(probe->TCUR);
	jacF.push_back(model->fCalls);
	return OdesolvDprja(neq, y, z, ld, ewt, fs, sf, wm, iwm, f, jac);
    };
    st.step();
    ASSERT_GE(jacH.size(), 1u);
    /* The first attempt ran on the old matrix: one evaluation at its
     * start and one more before the increments diverged; then the
     * repeated attempt evaluated f again and formed the matrix. */
    EXPECT_EQ(3, jacF[0]);
    EXPECT_EQ(hEntry, jacH[0]);
    EXPECT_EQ(tEntry + hEntry, jacT[0]);
    EXPECT_GE(st.is().CONVFAILFLAG, 1);
}

/*
 * The restart at order 1 after the third error-test failure.  y' = cos t
 * is integrated until the order is at least 4; then f is poisoned
 * (a large constant added) for the first three attempts of the next
 * call, each recognised by its first evaluation, at the predicted Y.
 * The fourth attempt is observed at its first evaluation of f.
 */
TEST(Dstoda, ThirdErrorTestFailureRestartsAtOrderOne)
{
    for (double hminFraction : {0.0, 0.5}) {
	SCOPED_TRACE(hminFraction);
	Model m;
	Problem s;
	s.f = fCosine;
	s.rtol = 1e-9;
	s.atol = 1e-9;
	Stepper st(m, s);
	while (st.is().NQCUR < 4 && st.is().NST < 2000) {
	    ASSERT_EQ(0, st.step());
	}
	ASSERT_GE(st.is().NQCUR, 4);

	IntegratorState *is = &st.is();
	const double tStart = is->TCUR;
	struct Seen {
	    int attempts = 0;
	    double h3 = 0.0;
	    int q3 = 0;
	    bool observed = false;
	    int q4 = 0, stepsToChange4 = 0;
	    double h4 = 0.0, col2 = 0.0, l0 = 0.0, l1 = 0.0;
	} seen;
	std::vector<double> &z = st.z;
	m.hook = [&](double t, const double *y) {
	    if (t == tStart) {
		return 0.0;	/* the restart's evaluation */
	    }
	    /* An attempt starts with Y equal to the predicted column 1. */
	    if (y[0] == z[0]) {
		seen.attempts += 1;
		if (seen.attempts == 3) {
		    seen.h3 = is->H;
		    seen.q3 = is->NQCUR;
		    is->HMIN = hminFraction * std::fabs(is->H);
		}
		if (seen.attempts == 4) {
		    seen.observed = true;
		    seen.q4 = is->NQCUR;
		    seen.h4 = is->H;
		    seen.stepsToChange4 = is->STEPSTOCHANGE;
		    seen.col2 = z[1];
		    seen.l0 = is->LCOEF[0];
		    seen.l1 = is->LCOEF[1];
		}
	    }
	    return (seen.attempts <= 3) ? 1e6 : 0.0;
	};
	st.step();
	ASSERT_TRUE(seen.observed);
	EXPECT_GT(seen.q3, 1) << "the restart should change the order";
	EXPECT_EQ(1, seen.q4);
	EXPECT_EQ(1.0, seen.l0);
	EXPECT_EQ(1.0, seen.l1);
	EXPECT_EQ(5, seen.stepsToChange4);
	const double expectedH = std::fmax(0.1, hminFraction) * seen.h3;
	EXPECT_NEAR(expectedH, seen.h4, 1e-15 * std::fabs(expectedH));
	/* Column 2 is the new H times f at the retracted solution; f does
	 * not depend on y here. */
	EXPECT_EQ(seen.h4 * std::cos(tStart), seen.col2);
	m.hook = nullptr;
    }
}

/* ----------------------------------------------------------------------
 * Caller's change of H.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, CallerHalvingHUnderBdfRescalesColumns)
{
    for (double factor : {0.5, 1.0}) {
	SCOPED_TRACE(factor);
	Model m;
	m.lamStart = m.lamEnd = -1000.0;
	Problem s;
	s.f = fStiffPair;
	s.jac = jacStiffPair;
	s.jt = 1;
	s.y0 = {1.0, 0.0};
	Stepper st(m, s);
	while (!(st.is().METHOD == 2 && st.ss().MUSED == 2
		       && st.is().NQCUR >= 2)
		&& st.is().NST < 3000) {
	    ASSERT_EQ(0, st.step());
	}
	ASSERT_EQ(2, st.is().METHOD);
	ASSERT_GE(st.is().NQCUR, 2);

	IntegratorState *is = &st.is();
	const int q = is->NQCUR, L = q + 1;
	const std::vector<double> before = st.z;
	const double jacRatio = is->JACRATIO;
	const int stepsToChange = is->STEPSTOCHANGE;
	is->H = is->HPREV * factor;
	const double hNew = is->H;
	is->STARTMODE = -2;

	/* What the prediction must then give: column j scaled by
	 * factor^(j-1) (exact for powers of 2), then the triangle. */
	std::vector<double> scaled = before;
	for (int j = 2; j <= L; ++j) {
	    for (int i = 0; i < 2; ++i) {
		scaled[static_cast<std::size_t>(i + 2 * (j - 1))] *=
			std::pow(factor, j - 1);
	    }
	}
	struct Seen {
	    bool done = false;
	    double h = 0.0, jacRatio = 0.0;
	    int stepsToChange = 0;
	    std::vector<double> z;
	} seen;
	std::vector<double> &z = st.z;
	m.hook = [&](double, const double *) {
	    if (!seen.done) {
		seen.done = true;
		seen.h = is->H;
		seen.jacRatio = is->JACRATIO;
		seen.stepsToChange = is->STEPSTOCHANGE;
		seen.z = z;
	    }
	    return 0.0;
	};
	st.step();
	ASSERT_TRUE(seen.done);
	EXPECT_EQ(hNew, seen.h);
	EXPECT_EQ(before.size(), seen.z.size());
	if (factor == 1.0) {
	    EXPECT_EQ(jacRatio, seen.jacRatio);
	    EXPECT_EQ(stepsToChange, seen.stepsToChange);
	} else {
	    EXPECT_EQ(0.5 * jacRatio, seen.jacRatio);
	    EXPECT_EQ(L, seen.stepsToChange);
	}
	/* Predicted column j = sum over m >= j of binomial(m-1, j-1) times
	 * the scaled column m. */
	for (int j = 1; j <= L; ++j) {
	    for (int i = 0; i < 2; ++i) {
		double expected = 0.0, scale = 0.0;
		for (int mm = j; mm <= L; ++mm) {
		    double binom = 1.0;
		    for (int k = 1; k <= j - 1; ++k) {
			binom = binom * (mm - k) / k;
		    }
		    const double v =
			    scaled[static_cast<std::size_t>(i + 2 * (mm - 1))];
		    expected += binom * v;
		    scale += std::fabs(binom * v);
		}
		EXPECT_NEAR(expected,
			seen.z[static_cast<std::size_t>(i + 2 * (j - 1))],
			1e-14 * scale + 1e-300)
			<< "row " << i + 1 << " column " << j;
	    }
	}
	m.hook = nullptr;
    }
}

TEST(Dstoda, CallerIncreaseOfHIsLimited)
{
    /* After the first step (RATIOMAX still 10000, HPREV = 1e-3) the caller
     * asks for H = 1e6 * HPREV.  Limits by hand: RATIOMAX gives 10; HMAX
     * = 0.05 gives 0.05; with |H| * JACNORMLAST = 1e-3 the Adams stability
     * bound of order 1, 0.5, allows a ratio of 500, so H = 0.5. */
    const struct {
	const char *name;
	double hmax;		/* 0: none */
	double jacNormLast;
	double expectedH;
	int switchFlag;
    } cases[] = {
	{"RATIOMAX", 0.0, 0.0, 10.0, 0},
	{"HMAX", 0.05, 0.0, 0.05, 0},
	{"stability bound", 0.0, 1.0, 0.5, 1},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Model m;
	Problem s;
	s.f = fZero;
	s.h0 = 1e-3;
	Stepper st(m, s);
	ASSERT_EQ(0, st.step());
	IntegratorState &is = st.is();
	ASSERT_EQ(10000.0, is.RATIOMAX);
	ASSERT_EQ(1e-3, is.HPREV);
	is.HMAXINV = (c.hmax > 0.0) ? 1.0 / c.hmax : 0.0;
	st.ss().JACNORMLAST = c.jacNormLast;
	is.H = 1e6 * is.HPREV;
	is.STARTMODE = -2;
	ASSERT_EQ(0, st.step());
	EXPECT_NEAR(c.expectedH, is.HU, 1e-12 * c.expectedH);
	EXPECT_NEAR(c.expectedH, is.H, 1e-12 * c.expectedH);
	EXPECT_EQ(c.switchFlag, st.ss().SWITCHFLAG);
	/* The rescale set it to q + 1 = 2; the accepted step counted one. */
	EXPECT_EQ(1, is.STEPSTOCHANGE);
    }
}

/* ----------------------------------------------------------------------
 * A right-hand side that breaks down.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, NonFiniteRightHandSideNeverPasses)
{
    const struct {
	const char *name;
	bool stiff;
	double bad;
    } cases[] = {
	{"Adams, NaN", false, kNaN},
	{"Adams, Inf", false, kInf},
	{"BDF, NaN", true, kNaN},
	{"BDF, Inf", true, kInf},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Model m;
	m.lamStart = m.lamEnd = -1000.0;
	Problem s;
	const double tBad = c.stiff ? 2.0 : 1.0;
	const double bad = c.bad;
	m.hook = [tBad, bad](double t, const double *) {
	    return (t >= tBad) ? bad : 0.0;
	};
	/* With a positive HMIN the steps that close in on tBad end at HMIN;
	 * without one they would shrink on and on. */
	s.hmin = 1e-9;
	if (c.stiff) {
	    s.f = fStiffPair;
	    s.jac = jacStiffPair;
	    s.jt = 2;
	    s.y0 = {1.0, 0.0};
	} else {
	    s.f = fDecay;
	}
	Stepper st(m, s);
	int result = 0;
	int calls = 0;
	while (result == 0 && calls < 100000) {
	    result = st.step();
	    calls += 1;
	    st.checkReturn();
	    if (result == 0) {
		ASSERT_TRUE(st.column1Finite()) << "t = " << st.is().TCUR;
		ASSERT_LT(st.is().TCUR, tBad);
	    }
	}
	EXPECT_TRUE(result == -1 || result == -2) << result;
	EXPECT_LT(st.is().TCUR, tBad);
	EXPECT_TRUE(st.column1Finite());
	if (c.stiff) {
	    EXPECT_EQ(2, st.is().METHOD);
	}
    }
}

TEST(Dstoda, TransientNaNIsRecoveredByCuttingTheStep)
{
    /* f is NaN throughout one attempt after t = 1 (the attempt is
     * recognised by its first evaluation, at the predicted Y); the
     * corrector fails, H is cut, and the integration goes on as
     * accurately as before. */
    Model m;
    Problem s;
    s.f = fDecay;
    s.rtol = 1e-8;
    s.atol = 1e-12;
    Stepper st(m, s);
    enum { Before, Poisoning, After } phase = Before;
    int poisonedCalls = 0;
    std::vector<double> &z = st.z;
    m.hook = [&](double t, const double *y) {
	const bool attemptStart = (y[0] == z[0]);
	if (phase == Before && attemptStart && t > 1.0) {
	    phase = Poisoning;
	} else if (phase == Poisoning && attemptStart) {
	    phase = After;
	}
	if (phase == Poisoning) {
	    poisonedCalls += 1;
	    return kNaN;
	}
	return 0.0;
    };
    bool sawCut = false;
    while (st.is().TCUR < 5.0 && st.is().NST < 5000) {
	const double h = st.is().H;
	ASSERT_EQ(0, st.step()) << "at t = " << st.is().TCUR;
	if (st.is().CONVFAILFLAG == 2) {
	    sawCut = true;
	    EXPECT_NEAR(0.25 * h, st.is().HU, 1e-15 * h);
	}
	const double t = st.is().TCUR;
	EXPECT_NEAR(std::exp(-t), st.col(1), 1e-6 * std::exp(-t));
    }
    EXPECT_EQ(After, phase);
    EXPECT_EQ(2, poisonedCalls);	/* the second increment diverges */
    EXPECT_TRUE(sawCut);
    EXPECT_GE(st.is().TCUR, 5.0);
}

TEST(Dstoda, OverflowingPredictionIsNotAccepted)
{
    /* y' = 1e308 from y = 1.5e308 with H = 0.5: the prediction
     * overflows, while the correction, H*f - column 2, is exactly 0.  A
     * prediction that is not finite must not pass as converged. */
    Model m;
    m.hook = [](double, const double *) { return 1e308; };
    Problem s;
    s.f = fZero;
    s.y0 = {1.5e308};
    s.h0 = 0.5;
    Stepper st(m, s);
    const int result = st.step();
    EXPECT_TRUE(result == -1 || result == -2) << result;
    EXPECT_EQ(0, st.is().NST);
    EXPECT_EQ(0.0, st.is().TCUR);
}

/* ----------------------------------------------------------------------
 * Counters.
 * ---------------------------------------------------------------------- */

TEST(Dstoda, CountersWrapAndMatrixAgeIsWrapSafe)
{
    const struct {
	const char *name;
	int nst, nstLastJac;
	bool reform;
    } cases[] = {
	{"age 5", 1000, 995, false},
	{"age 25", 1000, 975, true},
	{"age 5 across the wrap", INT_MIN + 2, INT_MAX - 2, false},
	{"age 25 across the wrap", INT_MIN + 2, INT_MAX - 22, true},
	{"NST wraps in this step", INT_MAX, INT_MAX - 3, false},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Model m;
	m.lamStart = -1000.0;
	Problem s;
	s.f = fLinear;
	s.jac = jacLinear;
	s.jt = 1;
	s.h0 = 1e-7;
	Stepper st(m, s);
	st.is().ITERKIND = 1;
	ASSERT_EQ(0, st.step());
	IntegratorState &is = st.is();
	/* Keep H*l0 drift from asking for a matrix. */
	is.JACCHANGEMAX = 1e30;
	is.NST = c.nst;
	is.NSTLASTJAC = c.nstLastJac;
	is.NFE = INT_MAX;
	const int nje = is.NJE;
	ASSERT_EQ(0, st.step());
	EXPECT_EQ(nje + (c.reform ? 1 : 0), is.NJE);
	EXPECT_EQ(static_cast<int>(static_cast<unsigned int>(c.nst) + 1u),
		is.NST);
	EXPECT_LT(is.NFE, 0);	/* wrapped past INT_MAX */
    }
}

}   /* namespace */
