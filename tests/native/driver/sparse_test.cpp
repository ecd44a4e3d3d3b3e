/*
 * Tests of the driver with full, band and sparse iteration matrices:
 * one stiff model solved with every Jacobian type, in an ordering of the
 * unknowns that is banded and in one that is not, against its analytic
 * solution; a singular iteration matrix in each storage kind; the sparse
 * pattern record's checks; the refusals of a sparse type without a
 * fitting record; and the work-array lengths of the sparse types.
 */

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "support/tcl_env.h"

namespace {

/* Binds a sparse record to the thread's slot while it lives. */
class SparseSlot {
public:
    explicit SparseSlot(OdesolvSparse *sp)
	: slot_(kivran::threadSlot(&OdesolvSparse_Key)), saved_(*slot_)
    {
	*slot_ = sp;
    }
    ~SparseSlot() { *slot_ = saved_; }
    SparseSlot(const SparseSlot &) = delete;
    SparseSlot &operator=(const SparseSlot &) = delete;

private:
    void **slot_;
    void *saved_;
};

/* A pattern in 0-based compressed columns. */
struct Pattern {
    std::vector<int> colPtr, rowInd;
    int nnz() const { return static_cast<int>(rowInd.size()); }
};

/*
 * A linear model y' = A*y with a sparse A, given by its entries; neq
 * stays the first field, so the callbacks find the model through NEQ.
 */
struct SparseLinear {
    int neq;
    std::vector<double> a;	/* N by N, column-major, mostly zero */
    Pattern pattern;		/* the entries of A that may be non-zero */

    double at(int i, int j) const
    {
	return a[static_cast<std::size_t>((i - 1) + (j - 1) * neq)];
    }
    double &at(int i, int j)
    {
	return a[static_cast<std::size_t>((i - 1) + (j - 1) * neq)];
    }
};

SparseLinear *
linearOf(int *neq)
{
    return reinterpret_cast<SparseLinear *>(neq);
}

void
fSparseLinear(int *neq, double *, double *y, double *ydot)
{
    const SparseLinear *m = linearOf(neq);
    const int n = m->neq;
    std::fill(ydot, ydot + n, 0.0);
    for (int j = 1; j <= n; ++j) {
	for (int p = m->pattern.colPtr[static_cast<std::size_t>(j - 1)];
		p < m->pattern.colPtr[static_cast<std::size_t>(j)]; ++p) {
	    const int i = m->pattern.rowInd[static_cast<std::size_t>(p)] + 1;
	    ydot[i - 1] += m->at(i, j) * y[j - 1];
	}
    }
}

/*
 * JAC of every kind, told apart by its arguments: sparse (JACLEAD is
 * the pattern's NNZ and the caller's order is the pattern's), band
 * (ML or MU not 0, or JACLEAD not N), else full.
 */
void
jacSparseLinear(int *neq, double *, double *, int *ml, int *mu, double *out,
	int *lead)
{
    const SparseLinear *m = linearOf(neq);
    const int n = m->neq;
    const Pattern &pat = m->pattern;
    const bool sparse = *ml == 0 && *mu == 0 && *lead == pat.nnz()
	    && *lead != n;
    for (int j = 1; j <= n; ++j) {
	for (int p = pat.colPtr[static_cast<std::size_t>(j - 1)];
		p < pat.colPtr[static_cast<std::size_t>(j)]; ++p) {
	    const int i = pat.rowInd[static_cast<std::size_t>(p)] + 1;
	    if (sparse) {
		out[p] = m->at(i, j);
	    } else if (*ml == 0 && *mu == 0 && *lead == n) {
		out[(i - 1) + (j - 1) * n] = m->at(i, j);
	    } else {
		out[(i - j + *mu) + (j - 1) * *lead] = m->at(i, j);
	    }
	}
    }
}

/* The pattern of the non-zero entries of a full column-major matrix. */
Pattern
patternOf(const SparseLinear &m)
{
    Pattern pat;
    pat.colPtr.push_back(0);
    for (int j = 1; j <= m.neq; ++j) {
	for (int i = 1; i <= m.neq; ++i) {
	    if (m.at(i, j) != 0.0) {
		pat.rowInd.push_back(i - 1);
	    }
	}
	pat.colPtr.push_back(pat.nnz());
    }
    return pat;
}

/* Half-bandwidths of the pattern. */
void
bandwidths(const SparseLinear &m, int &ml, int &mu)
{
    ml = mu = 0;
    for (int j = 1; j <= m.neq; ++j) {
	for (int i = 1; i <= m.neq; ++i) {
	    if (m.at(i, j) != 0.0) {
		ml = std::max(ml, i - j);
		mu = std::max(mu, j - i);
	    }
	}
    }
}

/*
 * The heat equation u' = c*(u(k-1) - 2u(k) + u(k+1)), k = 1..N, u(0) =
 * u(N+1) = 0, with u(k) stored as component perm(k) of y.  Its solution
 * from u(k) = sin(k*pi/(N+1)) + 0.5*sin(3*k*pi/(N+1)) is
 *	u(k, t) = e^(l1*t) sin(k*pi/(N+1)) + 0.5*e^(l3*t) sin(3*k*pi/(N+1)),
 * l(m) = -4c sin^2(m*pi/(2(N+1))).  With c = 1000 and N = 24 the
 * eigenvalues run from -15.8 to -4000: stiff.
 */
constexpr int kHeatPoints = 24;
constexpr double kHeatC = 1000.0;
constexpr double kHeatEnd = 0.1;

std::vector<int>
naturalOrder()
{
    std::vector<int> perm;
    for (int k = 1; k <= kHeatPoints; ++k) {
	perm.push_back(k);
    }
    return perm;
}

/* k -> 7k mod 25: neighbours end up far apart, no narrow band. */
std::vector<int>
scatteredOrder()
{
    std::vector<int> perm;
    for (int k = 1; k <= kHeatPoints; ++k) {
	perm.push_back((7 * k) % (kHeatPoints + 1));
    }
    return perm;
}

SparseLinear
heatModel(const std::vector<int> &perm)
{
    SparseLinear m;
    m.neq = kHeatPoints;
    m.a.assign(static_cast<std::size_t>(m.neq * m.neq), 0.0);
    for (int k = 1; k <= kHeatPoints; ++k) {
	const int row = perm[static_cast<std::size_t>(k - 1)];
	m.at(row, row) = -2.0 * kHeatC;
	if (k > 1) {
	    m.at(row, perm[static_cast<std::size_t>(k - 2)]) = kHeatC;
	}
	if (k < kHeatPoints) {
	    m.at(row, perm[static_cast<std::size_t>(k)]) = kHeatC;
	}
    }
    m.pattern = patternOf(m);
    return m;
}

double
heatExact(int k, double t)
{
    const double pi = std::acos(-1.0);
    const double h = pi / (kHeatPoints + 1);
    const double l1 = -4.0 * kHeatC * std::pow(std::sin(h / 2.0), 2);
    const double l3 = -4.0 * kHeatC * std::pow(std::sin(3.0 * h / 2.0), 2);
    return std::exp(l1 * t) * std::sin(k * h)
	    + 0.5 * std::exp(l3 * t) * std::sin(3.0 * k * h);
}

/* One problem's arrays and the driver call. */
struct Problem {
    std::vector<double> y, rwork;
    std::vector<int> iwork;
    double t = 0.0, tout = kHeatEnd;
    int istate = 1;
    int lrw = 0, liw = 0;

    void call(SparseLinear &m, int jt)
    {
	int itol = 1, itask = 1, iopt = 0, ng = 0;
	double rtol = 1e-6, atol = 1e-8;
	OdesolvDlsodar(fSparseLinear, &m.neq, y.data(), &t, &tout, &itol,
		&rtol, &atol, &itask, &istate, &iopt, rwork.data(), &lrw,
		iwork.data(), &liw, jacSparseLinear, &jt, nullptr, &ng,
		nullptr);
    }
};

Problem
prepare(const SparseLinear &m, int jt, int ml, int mu)
{
    Problem r;
    int n = m.neq, ng = 0;
    r.lrw = OdesolvLenrw(&n, &ng, &jt, &ml, &mu);
    r.liw = OdesolvLeniw(&n);
    r.rwork.assign(static_cast<std::size_t>(r.lrw), 0.0);
    r.iwork.assign(static_cast<std::size_t>(r.liw), 0);
    r.iwork[0] = ml;
    r.iwork[1] = mu;
    return r;
}

OdesolvSparse *
recordOf(const Pattern &pat, int n)
{
    OdesolvSparse *sp = nullptr;
    int nnz = pat.nnz();
    EXPECT_EQ(ODESOLV_SPARSE_OK, OdesolvSparseCreate(&n, &nnz,
	    pat.colPtr.data(), pat.rowInd.data(), &sp));
    return sp;
}

const int kAllTypes[] = {ODESOLV_JT_FULL_USER, ODESOLV_JT_FULL_DQ,
	ODESOLV_JT_BAND_USER, ODESOLV_JT_BAND_DQ, ODESOLV_JT_SPARSE_USER,
	ODESOLV_JT_SPARSE_DQ};

TEST(SparseDriver, EveryJacobianTypeMeetsTheAnalyticSolution)
{
    const struct {
	const char *name;
	std::vector<int> perm;
    } orders[] = {{"banded order", naturalOrder()},
	    {"scattered order", scatteredOrder()}};
    for (const auto &order : orders) {
	SparseLinear m = heatModel(order.perm);
	int ml = 0, mu = 0;
	bandwidths(m, ml, mu);
	OdesolvSparse *sp = recordOf(m.pattern, m.neq);
	std::vector<std::vector<double>> solutions;
	for (const int jt : kAllTypes) {
	    SCOPED_TRACE(testing::Message() << order.name << ", JT " << jt);
	    kivran_test::BoundBlocks blocks;
	    SparseSlot slot(sp);
	    Problem r = prepare(m, jt, ml, mu);
	    r.y.assign(static_cast<std::size_t>(m.neq), 0.0);
	    for (int k = 1; k <= kHeatPoints; ++k) {
		r.y[static_cast<std::size_t>(order.perm[static_cast<std::size_t>(k - 1)] - 1)] =
			heatExact(k, 0.0);
	    }
	    r.call(m, jt);
	    ASSERT_EQ(ODESOLV_ISTATE_CONTINUE, r.istate) << blocks.messages();
	    /* The stiff method, and with it the matrix kind, was used. */
	    EXPECT_GT(r.iwork[ODESOLV_IW_NJE - 1], 0);
	    /* rtol 1e-6 over a solution of size 1: a global error of a few
	     * hundred times that is the most the method may leave. */
	    double worst = 0.0;
	    for (int k = 1; k <= kHeatPoints; ++k) {
		const double got =
			r.y[static_cast<std::size_t>(order.perm[static_cast<std::size_t>(k - 1)] - 1)];
		worst = std::max(worst, std::fabs(got - heatExact(k, kHeatEnd)));
	    }
	    EXPECT_LT(worst, 1e-4);
	    solutions.push_back(r.y);
	}
	/* Kinds that differ in rounding only agree far below that error. */
	for (std::size_t s = 1; s < solutions.size(); ++s) {
	    for (std::size_t i = 0; i < solutions[s].size(); ++i) {
		EXPECT_NEAR(solutions[0][i], solutions[s][i], 1e-4)
			<< order.name << ", type " << kAllTypes[s];
	    }
	}
	OdesolvSparseFree(&sp);
	EXPECT_EQ(nullptr, sp);
    }
}

/*
 * Rows 1 and 2: y' = -K*(y1 + y2), with y1 + y2 = 0 at the start, so
 * they stay at their initial values; the other rows y' = -1000*(y -
 * cos t) - sin t turn the problem stiff.  Rows 1 and 2 of J are then
 * identical, and with K so large that H*l0*K absorbs the identity, so
 * are rows 1 and 2 of P = I - H*l0*J, for JAC and for difference
 * quotients alike: P is exactly singular at every formation.
 */
constexpr int kSingularN = 8;
constexpr double kHuge = 1e30;

struct SingularModel {
    int neq;
};

void
fSingular(int *neq, double *t, double *y, double *ydot)
{
    const double s = -kHuge * (y[0] + y[1]);
    ydot[0] = s;
    ydot[1] = s;
    for (int i = 2; i < *neq; ++i) {
	ydot[i] = -1000.0 * (y[i] - std::cos(*t)) - std::sin(*t);
    }
}

void
jacSingular(int *neq, double *, double *, int *ml, int *mu, double *out,
	int *lead)
{
    const int n = *neq;
    /* Sparse: the pattern's order, columns 1 and 2 with rows 1, 2, then
     * the diagonal. */
    if (*lead == 4 + (n - 2)) {
	for (int k = 0; k < 4; ++k) {
	    out[k] = -kHuge;
	}
	for (int i = 2; i < n; ++i) {
	    out[4 + (i - 2)] = -1000.0;
	}
	return;
    }
    const bool full = (*ml == 0 && *mu == 0 && *lead == n);
    for (int j = 1; j <= n; ++j) {
	for (int i = 1; i <= n; ++i) {
	    double v = 0.0;
	    if (i <= 2 && j <= 2) {
		v = -kHuge;
	    } else if (i == j) {
		v = -1000.0;
	    } else {
		continue;
	    }
	    if (full) {
		out[(i - 1) + (j - 1) * n] = v;
	    } else {
		out[(i - j + *mu) + (j - 1) * *lead] = v;
	    }
	}
    }
}

TEST(SparseDriver, SingularMatrixInEveryKindFailsTheCorrector)
{
    Pattern pat;
    pat.colPtr = {0, 2, 4};
    pat.rowInd = {0, 1, 0, 1};
    for (int j = 3; j <= kSingularN; ++j) {
	pat.rowInd.push_back(j - 1);
	pat.colPtr.push_back(static_cast<int>(pat.rowInd.size()));
    }
    OdesolvSparse *sp = recordOf(pat, kSingularN);
    for (const int jt : kAllTypes) {
	SCOPED_TRACE(testing::Message() << "JT " << jt);
	kivran_test::BoundBlocks blocks;
	SparseSlot slot(sp);
	const int ml = 1, mu = 1;
	Problem r = prepare(SparseLinear{kSingularN, {}, {}}, jt, ml, mu);
	r.y.assign(kSingularN, 1.0);
	r.y[1] = -1.0;
	r.tout = 10.0;
	int itol = 1, itask = 1, iopt = 1, ng = 0, n = kSingularN, jtArg = jt;
	r.iwork[ODESOLV_IW_MXSTEP - 1] = 100000;
	double rtol = 1e-6, atol = 1e-8;
	OdesolvDlsodar(fSingular, &n, r.y.data(), &r.t, &r.tout, &itol, &rtol,
		&atol, &itask, &r.istate, &iopt, r.rwork.data(), &r.lrw,
		r.iwork.data(), &r.liw, jacSingular, &jtArg, nullptr, &ng,
		nullptr);
	EXPECT_EQ(ODESOLV_ISTATE_CONVERGENCE, r.istate);
	EXPECT_NE(std::string::npos, blocks.messages().find(
		"corrector convergence failed repeatedly"))
		<< blocks.messages();
	EXPECT_GT(r.iwork[ODESOLV_IW_NJE - 1], 1);
	/* Y is the solution at T, where rows 1 and 2 never moved. */
	EXPECT_EQ(1.0, r.y[0]);
	EXPECT_EQ(-1.0, r.y[1]);
    }
    /* The sparse kinds failed in the factorisation, every time. */
    int info[ODESOLV_SPINFO_COUNT] = {};
    OdesolvSparseQuery(&sp, info);
    EXPECT_EQ(0, info[ODESOLV_SPINFO_FACTORS - 1]);
    OdesolvSparseFree(&sp);
}

TEST(SparseDriver, SparseTypeNeedsARecordForItsEquations)
{
    SparseLinear m = heatModel(naturalOrder());
    Pattern small;
    small.colPtr = {0, 1, 2, 3};
    small.rowInd = {0, 1, 2};
    OdesolvSparse *wrong = recordOf(small, 3);
    OdesolvSparse *right = recordOf(m.pattern, m.neq);
    const struct {
	const char *name;
	OdesolvSparse *record;
	const char *message;
    } cases[] = {
	{"no record", nullptr,
		"DLSODAR-  JT (=I1) needs a sparse pattern record."},
	{"record for 3 equations", wrong,
		"DLSODAR-  Sparse pattern is for I1 equations, NEQ = I2"},
    };
    for (const auto &c : cases) {
	for (const int jt : {ODESOLV_JT_SPARSE_USER, ODESOLV_JT_SPARSE_DQ}) {
	    SCOPED_TRACE(testing::Message() << c.name << ", JT " << jt);
	    kivran_test::BoundBlocks blocks;
	    SparseSlot slot(c.record);
	    Problem r = prepare(m, jt, 0, 0);
	    r.y.assign(static_cast<std::size_t>(m.neq), 1.0);
	    r.call(m, jt);
	    EXPECT_EQ(ODESOLV_ISTATE_ILLEGAL_INPUT, r.istate);
	    EXPECT_NE(std::string::npos, blocks.messages().find(c.message))
		    << blocks.messages();
	    const std::string values = (c.record == nullptr)
		    ? "In the above message, I1 = " + std::to_string(jt) + "\n"
		    : "In the above message, I1 = 3 I2 = "
			    + std::to_string(m.neq) + "\n";
	    EXPECT_NE(std::string::npos, blocks.messages().find(values))
		    << blocks.messages();
	}
    }

    /* A continuation whose record has gone is refused too, before any
     * formation could reach for it. */
    kivran_test::BoundBlocks blocks;
    const int jt = ODESOLV_JT_SPARSE_DQ;
    Problem r = prepare(m, jt, 0, 0);
    r.y.assign(static_cast<std::size_t>(m.neq), 1.0);
    r.tout = 0.01;
    {
	SparseSlot slot(right);
	r.call(m, jt);
	ASSERT_EQ(ODESOLV_ISTATE_CONTINUE, r.istate) << blocks.messages();
    }
    r.tout = 0.02;
    r.call(m, jt);
    EXPECT_EQ(ODESOLV_ISTATE_ILLEGAL_INPUT, r.istate);
    EXPECT_NE(std::string::npos, blocks.messages().find(
	    "needs a sparse pattern record")) << blocks.messages();
    OdesolvSparseFree(&wrong);
    OdesolvSparseFree(&right);
}

TEST(SparseDriver, LengthsHaveNoMatrixArea)
{
    /* NEQ 100, NG 2: the Adams area 20 + 3*NG + 13*NEQ plus EWT, SAVEDF
     * and CORRACC, 3*NEQ: 1626; the BDF area with its two-element matrix
     * header is smaller. */
    int neq = 100, ng = 2, unused = 0;
    for (int jt : {ODESOLV_JT_SPARSE_USER, ODESOLV_JT_SPARSE_DQ}) {
	EXPECT_EQ(1626, OdesolvLenrw(&neq, &ng, &jt, &unused, &unused));
    }
    int one = 1, none = 0, jt = ODESOLV_JT_SPARSE_DQ;
    EXPECT_EQ(36, OdesolvLenrw(&one, &none, &jt, &unused, &unused));
    int jt8 = 8;
    EXPECT_EQ(0, OdesolvLenrw(&neq, &ng, &jt8, &unused, &unused));
    EXPECT_EQ(120, OdesolvLeniw(&neq));

    /* The driver lays out the same length. */
    SparseLinear m = heatModel(naturalOrder());
    OdesolvSparse *sp = recordOf(m.pattern, m.neq);
    kivran_test::BoundBlocks blocks;
    SparseSlot slot(sp);
    Problem r = prepare(m, jt, 0, 0);
    r.y.assign(static_cast<std::size_t>(m.neq), 1.0);
    r.tout = 0.01;
    r.call(m, jt);
    EXPECT_EQ(ODESOLV_ISTATE_CONTINUE, r.istate);
    EXPECT_EQ(r.lrw, r.iwork[ODESOLV_IW_LENRW - 1]);
    EXPECT_EQ(20 + 16 * m.neq, r.lrw);
    OdesolvSparseFree(&sp);
}

/* A user Jacobian that cannot be used: every value NaN. */
void
jacNaN(int *, double *, double *, int *, int *, double *out, int *lead)
{
    for (int k = 0; k < *lead; ++k) {
	out[k] = std::nan("");
    }
}

/* What one formation of the iteration matrix left. */
struct Formed {
    int jacError = -1;
    double norm = 0.0;
    int nfe = 0;
    std::vector<double> x;	/* P^-1 (1, ..., 1) */
};

/* One formation of KIND at a fixed point of the model, then a solve. */
Formed
formOnce(SparseLinear &m, OdesolvSparse *sp, int kind, OdesolvJacProc *jac)
{
    const int n = m.neq;
    kivran_test::BoundBlocks blocks;
    SparseSlot slot(sp);
    IntegratorState &is = blocks.is;
    is.NEQCUR = n;
    is.ITERKIND = kind;
    is.H = 0.003;
    is.LZERO = 0.6;
    is.TCUR = 0.5;
    is.UNITROUND = OdesolvDumach();
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> y(un), ewt(un), f0(un), scratch(un);
    std::vector<double> wm(un * un + 2, 0.0);
    std::vector<int> iwm(un + 20, 0);
    for (std::size_t i = 0; i < un; ++i) {
	y[i] = std::sin(1.0 + static_cast<double>(i));
	ewt[i] = 1.0 / (1e-6 * std::fabs(y[i]) + 1e-8);
    }
    std::vector<double> z = y;
    double t = is.TCUR;
    fSparseLinear(&m.neq, &t, y.data(), f0.data());
    wm[0] = std::sqrt(is.UNITROUND);
    int yhlead = n;
    OdesolvDprja(&m.neq, y.data(), z.data(), &yhlead, ewt.data(),
	    scratch.data(), f0.data(), wm.data(), iwm.data(), fSparseLinear,
	    jac);
    Formed out;
    out.jacError = is.JACERROR;
    out.norm = blocks.ss.JACNORM;
    out.nfe = is.NFE;
    out.x.assign(un, 1.0);
    if (out.jacError == 0) {
	OdesolvDsolsy(wm.data(), iwm.data(), out.x.data(), f0.data());
    }
    return out;
}

/*
 * One formation of each kind on the heat model at the same point: the
 * sparse kinds store the same entries as the full ones (the grouped
 * quotients perturb columns that share no row, so each entry comes from
 * the same evaluation values as the one-column quotient), hence the same
 * norm bit for bit and the same solution of P*x = b up to the rounding
 * of the two factorisations; the grouped quotients cost one evaluation
 * per group, not N.  A user Jacobian that is not finite is replaced by
 * the grouped quotients.
 */
TEST(SparseFormation, SameMatrixAsTheFullKinds)
{
    for (const auto &perm : {naturalOrder(), scatteredOrder()}) {
	SparseLinear m = heatModel(perm);
	const int n = m.neq;
	OdesolvSparse *sp = recordOf(m.pattern, n);
	int info[ODESOLV_SPINFO_COUNT] = {};
	OdesolvSparseQuery(&sp, info);
	const int groups = info[ODESOLV_SPINFO_GROUPS - 1];
	if (perm == naturalOrder()) {
	    EXPECT_EQ(3, groups);
	}
	const struct {
	    const char *name;
	    int fullKind;
	    int sparseKind;
	    OdesolvJacProc *sparseJac;
	} pairs[] = {
	    {"exact", ODESOLV_JT_FULL_USER, ODESOLV_JT_SPARSE_USER,
		    jacSparseLinear},
	    {"quotients", ODESOLV_JT_FULL_DQ, ODESOLV_JT_SPARSE_DQ, nullptr},
	    {"NaN Jacobian", ODESOLV_JT_FULL_DQ, ODESOLV_JT_SPARSE_USER,
		    jacNaN},
	};
	for (const auto &pair : pairs) {
	    SCOPED_TRACE(pair.name);
	    const Formed full = formOnce(m, sp, pair.fullKind, jacSparseLinear);
	    const Formed sparse = formOnce(m, sp, pair.sparseKind,
		    pair.sparseJac);
	    EXPECT_EQ(0, full.jacError);
	    EXPECT_EQ(0, sparse.jacError);
	    EXPECT_EQ(full.norm, sparse.norm);
	    EXPECT_GT(full.norm, 0.0);
	    for (std::size_t i = 0; i < full.x.size(); ++i) {
		EXPECT_NEAR(full.x[i], sparse.x[i], 1e-13 * std::fabs(full.x[i]));
	    }
	    if (pair.fullKind == ODESOLV_JT_FULL_DQ) {
		EXPECT_EQ(n, full.nfe);
		EXPECT_EQ(groups, sparse.nfe);
	    }
	}
	OdesolvSparseFree(&sp);
    }
}

TEST(SparseRecord, PatternChecksAndFacts)
{
    const struct {
	const char *name;
	int n;
	std::vector<int> colPtr, rowInd;
	int code;
    } bad[] = {
	{"no equations", 0, {0}, {}, ODESOLV_SPARSE_BAD_SIZE},
	{"first start not 0", 2, {1, 1, 2}, {0, 1}, ODESOLV_SPARSE_BAD_PATTERN},
	{"last start not NNZ", 2, {0, 1, 1}, {0, 1}, ODESOLV_SPARSE_BAD_PATTERN},
	{"starts decreasing", 3, {0, 2, 1, 3}, {0, 1, 2},
		ODESOLV_SPARSE_BAD_PATTERN},
	{"row out of range", 2, {0, 1, 2}, {0, 2}, ODESOLV_SPARSE_BAD_PATTERN},
	{"negative row", 2, {0, 1, 2}, {-1, 1}, ODESOLV_SPARSE_BAD_PATTERN},
	{"rows unsorted", 2, {0, 2, 2}, {1, 0}, ODESOLV_SPARSE_BAD_PATTERN},
	{"row twice", 2, {0, 2, 2}, {1, 1}, ODESOLV_SPARSE_BAD_PATTERN},
    };
    int junk = 0;
    for (const auto &c : bad) {
	SCOPED_TRACE(c.name);
	/* Set to null on failure, whatever it held. */
	OdesolvSparse *sp = reinterpret_cast<OdesolvSparse *>(&junk);
	int n = c.n, nnz = static_cast<int>(c.rowInd.size());
	EXPECT_EQ(c.code, OdesolvSparseCreate(&n, &nnz, c.colPtr.data(),
		c.rowInd.data(), &sp));
	EXPECT_EQ(nullptr, sp);
    }

    /*
     * Facts, with the colouring's group counts by hand: a diagonal needs
     * one evaluation, a tridiagonal three, a column of a full row meets
     * every other column (N groups); the empty pattern gets its
     * diagonal added.
     */
    auto tridiagonal = [](int n) {
	Pattern p;
	p.colPtr.push_back(0);
	for (int j = 0; j < n; ++j) {
	    for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 1); ++i) {
		p.rowInd.push_back(i);
	    }
	    p.colPtr.push_back(p.nnz());
	}
	return p;
    };
    Pattern empty;
    empty.colPtr.assign(6, 0);
    Pattern fullRow;	/* row 0 in every column, no diagonal below it */
    fullRow.colPtr.push_back(0);
    for (int j = 0; j < 5; ++j) {
	fullRow.rowInd.push_back(0);
	fullRow.colPtr.push_back(fullRow.nnz());
    }
    const struct {
	const char *name;
	int n;
	Pattern pattern;
	int nnzIter, groups;
    } facts[] = {
	{"empty", 5, empty, 5, 1},
	{"tridiagonal", 10, tridiagonal(10), 28, 3},
	{"full first row", 5, fullRow, 9, 5},
    };
    for (const auto &c : facts) {
	SCOPED_TRACE(c.name);
	OdesolvSparse *sp = recordOf(c.pattern, c.n);
	ASSERT_NE(nullptr, sp);
	int info[ODESOLV_SPINFO_COUNT] = {};
	EXPECT_EQ(0, OdesolvSparseQuery(&sp, info));
	EXPECT_EQ(c.n, info[ODESOLV_SPINFO_NEQ - 1]);
	EXPECT_EQ(c.pattern.nnz(), info[ODESOLV_SPINFO_NNZ - 1]);
	EXPECT_EQ(c.nnzIter, info[ODESOLV_SPINFO_NNZITER - 1]);
	EXPECT_EQ(c.groups, info[ODESOLV_SPINFO_GROUPS - 1]);
	EXPECT_EQ(0, info[ODESOLV_SPINFO_FACTORS - 1]);
	OdesolvSparseFree(&sp);
    }
    OdesolvSparse *none = nullptr;
    int info[ODESOLV_SPINFO_COUNT] = {};
    EXPECT_EQ(1, OdesolvSparseQuery(&none, info));
    EXPECT_EQ(0, OdesolvSparseFree(&none));
}

}   /* namespace */
