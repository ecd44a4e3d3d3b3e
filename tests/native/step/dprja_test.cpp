/*
 * Tests of the Newton iteration matrix (formation and factorisation) and
 * of the linear solve with it, on linear problems y' = A*y whose matrix
 * P = I - H*l0*A is known exactly.
 */

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "support/tcl_env.h"

namespace {

/*
 * A linear model y' = A*y.  neq stays the first field: the callbacks get
 * its address as NEQ and find the matrix through it.
 */
struct Linear {
    int neq;
    std::vector<double> a;	/* N by N, column-major */
    std::vector<double> jacA;	/* what JAC reports, when not A itself */
    int fCalls = 0;
    int jacCalls = 0;
    std::vector<double> lastY;	/* Y of the last F call */

    double at(int i, int j) const
    {
	return a[static_cast<std::size_t>((i - 1) + (j - 1) * neq)];
    }

    double jacAt(int i, int j) const
    {
	return jacA.empty() ? at(i, j)
		: jacA[static_cast<std::size_t>((i - 1) + (j - 1) * neq)];
    }
};

Linear *
modelOf(int *neq)
{
    return reinterpret_cast<Linear *>(neq);
}

void
fLinear(int *neq, double *, double *y, double *ydot)
{
    Linear *m = modelOf(neq);
    m->fCalls += 1;
    m->lastY.assign(y, y + m->neq);
    for (int i = 1; i <= m->neq; ++i) {
	double s = 0.0;
	for (int j = 1; j <= m->neq; ++j) {
	    s += m->at(i, j) * y[j - 1];
	}
	ydot[i - 1] = s;
    }
}

/* Full (ML = MU = 0 and lead N) or band storage, as the caller asks. */
void
jacLinear(int *neq, double *, double *, int *ml, int *mu, double *out,
	int *lead)
{
    Linear *m = modelOf(neq);
    m->jacCalls += 1;
    const int n = m->neq;
    const bool band = !(*ml == 0 && *mu == 0 && *lead == n);
    for (int j = 1; j <= n; ++j) {
	for (int i = 1; i <= n; ++i) {
	    if (!band) {
		out[(i - 1) + (j - 1) * *lead] = m->jacAt(i, j);
	    } else if (i - j <= *ml && j - i <= *mu) {
		out[(i - j + *mu) + (j - 1) * *lead] = m->jacAt(i, j);
	    }
	}
    }
}

/* Everything one call of the formation routine needs. */
class Formation {
public:
    Formation(std::vector<double> a, std::vector<double> y0,
	    std::vector<double> ewtInv, int kind, int ml = 0, int mu = 0)
	: n_(static_cast<int>(y0.size()))
    {
	model.neq = n_;
	model.a = std::move(a);
	y = y0;
	z.assign(y0.size() * 3, 0.0);
	for (int i = 0; i < n_; ++i) {
	    z[static_cast<std::size_t>(i)] = y0[static_cast<std::size_t>(i)];
	}
	ewt = std::move(ewtInv);
	savedF.assign(y0.size(), 0.0);
	fScratch.assign(y0.size(), 0.0);
	const int lead = 2 * ml + mu + 1;
	const int size = (kind == 4 || kind == 5) ? lead * n_ : n_ * n_;
	wm.assign(static_cast<std::size_t>(size + 2), -99.0);
	iwm.assign(static_cast<std::size_t>(20 + n_), 0);
	iwm[0] = ml;
	iwm[1] = mu;

	is().NEQCUR = n_;
	is().ITERKIND = kind;
	is().H = 0.25;
	is().LZERO = 0.4;
	is().TCUR = 1.5;
	is().UNITROUND = OdesolvDumach();
	wm[0] = std::sqrt(is().UNITROUND);

	double t = is().TCUR;
	fLinear(&model.neq, &t, y.data(), savedF.data());
	model.fCalls = 0;
    }

    IntegratorState &is() { return blocks.is; }
    SwitchingState &ss() { return blocks.ss; }
    double hl0() { return is().H * is().LZERO; }

    void form()
    {
	int yhlead = n_;
	OdesolvDprja(&model.neq, y.data(), z.data(), &yhlead, ewt.data(),
		fScratch.data(), savedF.data(), wm.data(), iwm.data(),
		fLinear, jacLinear);
    }

    /* x := P^-1 * b with the stored factors. */
    std::vector<double> solve(std::vector<double> b)
    {
	OdesolvDsolsy(wm.data(), iwm.data(), b.data(), savedF.data());
	return b;
    }

    /* Entry (i, j) of the full array at ITERMATRIX(3). */
    double full(int i, int j) const
    {
	return wm[static_cast<std::size_t>(2 + (i - 1) + (j - 1) * n_)];
    }

    /* Matrix element (i, j) in the band array (ML, MU as given). */
    double band(int i, int j) const
    {
	const int ml = iwm[0], mu = iwm[1];
	const int lead = 2 * ml + mu + 1;
	return wm[static_cast<std::size_t>(
		2 + (i - j + ml + mu) + (j - 1) * lead)];
    }

    /* The exact iteration matrix I - H*l0*A. */
    double exactP(int i, int j)
    {
	return (i == j ? 1.0 : 0.0) - hl0() * model.at(i, j);
    }

    kivran_test::BoundBlocks blocks;
    Linear model;
    std::vector<double> y, z, ewt, savedF, fScratch, wm;
    std::vector<int> iwm;

private:
    int n_;
};

/* Upper triangular: elimination with partial pivoting changes nothing,
 * so the factored array is P itself. */
const std::vector<double> kUpper = {
    -2.0, 0.0, 0.0,	/* column 1 */
    1.0, -3.0, 0.0,	/* column 2 */
    0.5, 4.0, -1.0	/* column 3 */
};
/* Weighted norm of kUpper with reciprocal weights (1, 2, 0.5), by hand:
 * row sums of |a(i,j)|/w(j), times w(i): 3.5, 19, 1. */
const std::vector<double> kUpperWeights = {1.0, 2.0, 0.5};
const double kUpperNorm = 19.0;

TEST(Dprja, UserJacobianGivesExactMatrixAndNorm)
{
    Formation m(kUpper, {1.0, -2.0, 0.5}, kUpperWeights, 1);
    m.is().NJE = 7;
    m.form();
    for (int j = 1; j <= 3; ++j) {
	for (int i = 1; i <= 3; ++i) {
	    EXPECT_EQ(m.exactP(i, j), m.full(i, j)) << i << "," << j;
	}
    }
    EXPECT_NEAR(kUpperNorm, m.ss().JACNORM, 1e-14 * kUpperNorm);
    EXPECT_EQ(0, m.is().JACERROR);
    EXPECT_EQ(1, m.is().JACCURRENT);
    EXPECT_EQ(8, m.is().NJE);
    EXPECT_EQ(1, m.model.jacCalls);
    EXPECT_EQ(0, m.model.fCalls);
}

TEST(Dprja, DifferenceQuotientsComeClose)
{
    Formation m(kUpper, {1.0, -2.0, 0.5}, kUpperWeights, 2);
    m.is().NFE = 3;
    m.form();
    for (int j = 1; j <= 3; ++j) {
	for (int i = 1; i <= 3; ++i) {
	    EXPECT_NEAR(m.exactP(i, j), m.full(i, j), 1e-7) << i << "," << j;
	}
    }
    EXPECT_NEAR(kUpperNorm, m.ss().JACNORM, 1e-6 * kUpperNorm);
    EXPECT_EQ(3, m.model.fCalls);
    EXPECT_EQ(3 + 3, m.is().NFE);
    EXPECT_EQ(0, m.is().JACERROR);
}

/* A general matrix needs row interchanges; the factors must still solve
 * P*x = b for P = I - H*l0*A. */
TEST(Dprja, FactorsSolveTheIterationMatrix)
{
    const std::vector<double> a = {
	1.0, 40.0, -3.0,
	-7.0, 2.0, 5.0,
	0.5, -6.0, 30.0
    };
    for (int kind : {1, 2}) {
	SCOPED_TRACE(kind);
	Formation m(a, {0.3, -1.0, 2.0}, {1.0, 1.0, 1.0}, kind);
	m.form();
	ASSERT_EQ(0, m.is().JACERROR);
	const double tol = (kind == 1) ? 1e-13 : 1e-6;
	for (int k = 1; k <= 3; ++k) {
	    std::vector<double> e(3, 0.0);
	    e[static_cast<std::size_t>(k - 1)] = 1.0;
	    m.is().SOLVEERROR = 5;
	    const std::vector<double> x = m.solve(e);
	    EXPECT_EQ(0, m.is().SOLVEERROR);
	    for (int i = 1; i <= 3; ++i) {
		double px = 0.0;
		for (int j = 1; j <= 3; ++j) {
		    px += m.exactP(i, j) * x[static_cast<std::size_t>(j - 1)];
		}
		EXPECT_NEAR(e[static_cast<std::size_t>(i - 1)], px, tol)
			<< "column " << k << " row " << i;
	    }
	}
    }
}

TEST(Dprja, SmallestIncrementIsTheWeightWhenFIsZero)
{
    /* y = 0 gives f = 0, so m = 1 and every increment is 1/EWT(j). */
    Formation m(kUpper, {0.0, 0.0, 0.0}, {4.0, 0.5, 2.0}, 2);
    m.form();
    /* The last F call perturbed column 3 only. */
    ASSERT_EQ(3u, m.model.lastY.size());
    EXPECT_EQ(0.0, m.model.lastY[0]);
    EXPECT_EQ(0.0, m.model.lastY[1]);
    EXPECT_EQ(1.0 / 2.0, m.model.lastY[2]);
    /* Linear f: the quotient is exact. */
    for (int j = 1; j <= 3; ++j) {
	for (int i = 1; i <= 3; ++i) {
	    EXPECT_NEAR(m.exactP(i, j), m.full(i, j), 1e-15) << i << "," << j;
	}
    }
}

TEST(Dprja, YIsUnchangedForEveryKind)
{
    const std::vector<double> y0 = {1.0 / 3.0, -2.5e-8, 7.0e5, 0.1};
    std::vector<double> a(16, 0.0);
    for (int j = 1; j <= 4; ++j) {
	for (int i = 1; i <= 4; ++i) {
	    if (i - j <= 1 && j - i <= 1) {
		a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))] =
			0.1 * i - 0.7 * j;
	    }
	}
    }
    for (int kind : {1, 2, 4, 5}) {
	SCOPED_TRACE(kind);
	Formation m(a, y0, {1.0, 3.0, 1e-4, 10.0}, kind, 1, 1);
	m.form();
	for (std::size_t i = 0; i < y0.size(); ++i) {
	    EXPECT_EQ(y0[i], m.y[i]) << "component " << i + 1;
	}
    }
}

TEST(Dprja, SingularMatrixIsReported)
{
    /* H*l0 = 0.1, A = 10*I: P = I - I = 0. */
    Formation m({10.0, 0.0, 0.0, 10.0}, {1.0, 2.0}, {1.0, 1.0}, 1);
    ASSERT_EQ(0.1, m.hl0());
    m.is().NJE = 2;
    m.is().JACERROR = 0;
    m.form();
    EXPECT_EQ(1, m.is().JACERROR);
    EXPECT_EQ(3, m.is().NJE);
    EXPECT_EQ(1, m.is().JACCURRENT);
}

/*
 * A Jacobian with an entry that is not finite (a pole of a symbolic
 * derivative) is not used: the user kinds form the matrix from
 * difference quotients of f instead, of the same storage, so the result
 * is the difference-quotient matrix.  When f gives non-finite quotients
 * too, nothing is factored and JACERROR is 1.
 */
TEST(Dprja, NonFiniteJacobianFallsBackToDifferenceQuotients)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> poisoned = kUpper;
    poisoned[3] = inf;				/* (1, 2) */
    std::vector<double> nanA = kUpper;
    nanA[8] = std::nan("");			/* (3, 3) */
    const struct {
	int kind;
	bool fFinite;			/* f's matrix A finite */
	int jacCalls, fCalls, jacError;
    } cases[] = {
	{1, true, 1, 3, 0}, {4, true, 1, 3, 0},
	{1, false, 1, 3, 1}, {4, false, 1, 3, 1},
	{2, false, 0, 3, 1}, {5, false, 0, 3, 1},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(testing::Message() << "kind " << c.kind
		<< (c.fFinite ? "" : ", f not finite"));
	Formation m(c.fFinite ? kUpper : nanA, {1.0, -2.0, 0.5},
		kUpperWeights, c.kind, 2, 2);
	m.model.jacA = poisoned;
	m.is().NFE = 10;
	m.is().NJE = 4;
	m.ss().JACNORM = -1.0;
	m.form();
	EXPECT_EQ(c.jacError, m.is().JACERROR);
	EXPECT_EQ(c.jacCalls, m.model.jacCalls);
	EXPECT_EQ(c.fCalls, m.model.fCalls);
	EXPECT_EQ(10 + c.fCalls, m.is().NFE);
	EXPECT_EQ(5, m.is().NJE);
	EXPECT_EQ(1, m.is().JACCURRENT);
	if (c.jacError != 0) {
	    EXPECT_EQ(-1.0, m.ss().JACNORM);	/* not measured */
	    continue;
	}
	EXPECT_NEAR(kUpperNorm, m.ss().JACNORM, 1e-6 * kUpperNorm);
	/* Upper triangular: the factors are P itself, near I - H*l0*A. */
	for (int j = 1; j <= 3; ++j) {
	    for (int i = 1; i <= 3; ++i) {
		const double p = (c.kind == 1) ? m.full(i, j) : m.band(i, j);
		EXPECT_NEAR(m.exactP(i, j), p, 1e-7) << i << "," << j;
	    }
	}
    }
}

/* ----------------------------------------------------------------------
 * Band kinds.
 * ---------------------------------------------------------------------- */

/* A 6 by 6 matrix with ML = 1, MU = 2 and large subdiagonal entries, so
 * that the factorisation interchanges rows. */
std::vector<double>
bandedMatrix(int n, int ml, int mu)
{
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
    for (int j = 1; j <= n; ++j) {
	for (int i = 1; i <= n; ++i) {
	    if (i - j <= ml && j - i <= mu) {
		double v = (i == j) ? -2.0 - i : 0.3 * j - 0.1 * i;
		if (i == j + 1) {
		    v = 25.0 + i;
		}
		a[static_cast<std::size_t>((i - 1) + n * (j - 1))] = v;
	    }
	}
    }
    return a;
}

/* Norm and solution of P*x = b for one kind.  One formation at a time:
 * each binds its own blocks to the thread's slots. */
struct Solved {
    int jacError;
    double jacNorm;
    std::vector<double> x;
};

Solved
formAndSolve(const std::vector<double> &a, const std::vector<double> &y0,
	const std::vector<double> &w, int kind, int ml, int mu,
	const std::vector<double> &b)
{
    Formation m(a, y0, w, kind, ml, mu);
    m.form();
    return Solved{m.is().JACERROR, m.ss().JACNORM, m.solve(b)};
}

TEST(Dprja, BandKindsMatchFullKinds)
{
    const int n = 6, ml = 1, mu = 2;
    const std::vector<double> a = bandedMatrix(n, ml, mu);
    const std::vector<double> y0 = {1.0, -0.5, 2.0, 0.25, -3.0, 1.5};
    const std::vector<double> w = {1.0, 2.0, 0.5, 1.0, 4.0, 0.25};
    const std::vector<double> b = {1.0, -2.0, 3.0, 0.5, 0.0, -1.0};

    const struct {
	int bandKind, fullKind;
	double tol;
    } pairs[] = {{4, 1, 1e-13}, {5, 2, 1e-9}};
    for (const auto &p : pairs) {
	SCOPED_TRACE(p.bandKind);
	const Solved full = formAndSolve(a, y0, w, p.fullKind, 0, 0, b);
	const Solved band = formAndSolve(a, y0, w, p.bandKind, ml, mu, b);
	ASSERT_EQ(0, full.jacError);
	ASSERT_EQ(0, band.jacError);
	EXPECT_GT(full.jacNorm, 25.0);
	EXPECT_NEAR(full.jacNorm, band.jacNorm, 1e-13 * full.jacNorm);
	for (int i = 0; i < n; ++i) {
	    const std::size_t k = static_cast<std::size_t>(i);
	    EXPECT_NEAR(full.x[k], band.x[k],
		    p.tol * (1.0 + std::fabs(full.x[k])))
		    << "component " << i + 1;
	}
    }
}

/* With no subdiagonals the band factorisation leaves P in place, so the
 * band entries can be compared with I - H*l0*A one by one. */
TEST(Dprja, BandEntriesWithoutSubdiagonals)
{
    const struct {
	int n, mu;
    } shapes[] = {{5, 2}, {4, 0}};
    for (const auto &s : shapes) {
	const std::vector<double> a = bandedMatrix(s.n, 0, s.mu);
	std::vector<double> y0(static_cast<std::size_t>(s.n), 0.0);
	for (int i = 0; i < s.n; ++i) {
	    y0[static_cast<std::size_t>(i)] = 1.0 + 0.5 * i;
	}
	const std::vector<double> w(static_cast<std::size_t>(s.n), 1.0);
	for (int kind : {4, 5}) {
	    SCOPED_TRACE(testing::Message() << "kind " << kind << " MU "
		    << s.mu);
	    Formation m(a, y0, w, kind, 0, s.mu);
	    m.form();
	    const double tol = (kind == 4) ? 0.0 : 1e-7;
	    for (int j = 1; j <= s.n; ++j) {
		for (int i = j - s.mu; i <= j; ++i) {
		    if (i >= 1) {
			EXPECT_NEAR(m.exactP(i, j), m.band(i, j), tol)
				<< i << "," << j;
		    }
		}
	    }
	}
    }
}

TEST(Dprja, GroupedQuotientsCallFOncePerGroup)
{
    const struct {
	int n, ml, mu, calls;
    } cases[] = {
	{6, 1, 1, 3},	/* MB = 3 */
	{10, 0, 0, 1},	/* a diagonal: one group */
	{4, 2, 2, 4},	/* MB = 5 >= N: one column per call */
	{7, 2, 1, 4},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(testing::Message() << "N " << c.n << " ML " << c.ml
		<< " MU " << c.mu);
	const std::vector<double> a = bandedMatrix(c.n, c.ml, c.mu);
	std::vector<double> y0(static_cast<std::size_t>(c.n), 0.5);
	const std::vector<double> w(static_cast<std::size_t>(c.n), 1.0);
	Formation m(a, y0, w, 5, c.ml, c.mu);
	m.is().NFE = 100;
	m.form();
	EXPECT_EQ(c.calls, m.model.fCalls);
	EXPECT_EQ(100 + c.calls, m.is().NFE);
    }
}

}   /* namespace */
