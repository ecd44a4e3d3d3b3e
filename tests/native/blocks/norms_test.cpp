/*
 * Tests of the error weights and of the weighted vector and matrix norms.
 */

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"

namespace {

// Compares the error weights and the three norms with hand-worked results, mostly by exact
// equality, since the inputs are small numbers that leave little to round. Vector cases go
// straight to the routines; matrix cases are listed by rows and pass through columnMajor or
// bandOf, which produce the column-wise storage the routines read. The band norm is also checked
// against the full norm, so a failure there means little until the Dfnorm tests pass. NaN plays
// two parts: an input that has to reach the result, and a filler for storage that must not be
// read.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/* ----------------------------------------------------------------------
 * Error weights.
 * ---------------------------------------------------------------------- */

struct WeightCase {
    const char *name;
    // Selects which tolerances are arrays: 2 for atol, 3 for rtol, 4 for both; other values mean
    // two scalars.
    int itol;
    // N is taken from y, and expected has the same length. A tolerance used as a scalar may carry
    // a second element, 99.0, which must have no effect.
    std::vector<double> rtol, atol, y, expected;
};

TEST(Dewset, ToleranceKinds)
{
    /* Weights by hand: R*|y| + T, with R, T the scalar or the element. */
    const WeightCase cases[] = {
	{"ITOL 1: both scalar", 1, {0.5, 99.0}, {1.0, 99.0}, {-4.0, 0.0, 3.0},
		{3.0, 1.0, 2.5}},
	{"ITOL 2 (the worked example)", 2, {0.1}, {1.0, 2.0}, {-10.0, 0.0},
		{2.0, 2.0}},
	{"ITOL 3: RTOL an array", 3, {0.5, 0.25}, {1.0, 99.0}, {-4.0, 8.0},
		{3.0, 3.0}},
	{"ITOL 4: both arrays", 4, {0.5, 0.25}, {1.0, 0.125}, {-4.0, 8.0},
		{3.0, 2.125}},
	{"ITOL 0 acts as 1", 0, {0.5, 99.0}, {1.0, 99.0}, {-4.0, 2.0},
		{3.0, 2.0}},
	{"ITOL 7 acts as 1", 7, {0.5, 99.0}, {1.0, 99.0}, {-4.0, 2.0},
		{3.0, 2.0}},
	{"zero tolerances give zero weights, untested", 1, {0.0}, {0.0},
		{5.0, 0.0}, {0.0, 0.0}},
    };
    for (const WeightCase &c : cases) {
	SCOPED_TRACE(c.name);
	int n = static_cast<int>(c.y.size());
	// One element more than N, preset to -7.0. The expected weights are not negative, so a store
	// past the end cannot be mistaken for a leftover.
	std::vector<double> ewt(c.y.size() + 1, -7.0);
	EXPECT_EQ(0, OdesolvDewset(&n, &c.itol, c.rtol.data(), c.atol.data(),
		c.y.data(), ewt.data()));
	for (int i = 0; i < n; ++i) {
	    EXPECT_EQ(c.expected[static_cast<std::size_t>(i)],
		    ewt[static_cast<std::size_t>(i)]) << "i = " << i + 1;
	}
	EXPECT_EQ(-7.0, ewt.back()) << "written beyond N";
    }
}

TEST(Dewset, EmptySystemWritesNothing)
{
    int n = 0, itol = 4;
    // Plain variables serve as arrays of length one; with N = 0 even the first weight has to keep
    // its -7.0.
    double rtol = 1.0, atol = 1.0, y = 1.0, ewt = -7.0;
    OdesolvDewset(&n, &itol, &rtol, &atol, &y, &ewt);
    EXPECT_EQ(-7.0, ewt);
}

/* ----------------------------------------------------------------------
 * Vector norm.
 * ---------------------------------------------------------------------- */

struct VectorCase {
    const char *name;
    std::vector<double> v, w;
    double expected;	/* NaN: expect NaN */
};

// The norm is the largest |v(i)| * w(i). For (3, -4) with weights (2, 0.5) the products are 6 and
// 2, so the smaller element decides.
TEST(Dmmorm, WeightedMaxNorm)
{
    // NaN is tried in several positions because a running maximum built on a plain comparison
    // loses it: a comparison with NaN is false, so the NaN is either skipped or replaced by a
    // later element.
    const VectorCase cases[] = {
	{"a maximum, not 5 and not the RMS", {3.0, -4.0}, {1.0, 1.0}, 4.0},
	{"weights scale each element", {3.0, -4.0}, {2.0, 0.5}, 6.0},
	{"all zero", {0.0, -0.0}, {1.0, 1.0}, 0.0},
	{"infinity wins", {1.0, -kInf, 2.0}, {1.0, 1.0, 1.0}, kInf},
	{"NaN first", {kNaN, 5.0, 1.0}, {1.0, 1.0, 1.0}, kNaN},
	{"NaN in the middle", {1.0, kNaN, 5.0}, {1.0, 1.0, 1.0}, kNaN},
	{"NaN last", {1.0, 5.0, kNaN}, {1.0, 1.0, 1.0}, kNaN},
	{"NaN after infinity", {kInf, kNaN}, {1.0, 1.0}, kNaN},
	{"NaN weight", {1.0, 1.0}, {1.0, kNaN}, kNaN},
    };
    for (const VectorCase &c : cases) {
	SCOPED_TRACE(c.name);
	int n = static_cast<int>(c.v.size());
	double got = OdesolvDmmorm(&n, c.v.data(), c.w.data());
	// NaN is unequal to itself, so EXPECT_EQ could not confirm it.
	if (std::isnan(c.expected)) {
	    EXPECT_TRUE(std::isnan(got)) << got;
	} else {
	    EXPECT_EQ(c.expected, got);
	}
    }
}

TEST(Dmmorm, EmptyVectorIsZero)
{
    // Were v read although N is 0 or -2, the NaN would show up in place of the zero.
    double v = kNaN, w = 1.0;
    for (int n : {0, -2}) {
	EXPECT_EQ(0.0, OdesolvDmmorm(&n, &v, &w));
    }
}

/* ----------------------------------------------------------------------
 * Matrix norms.
 * ---------------------------------------------------------------------- */

/* Column-major N by N from a row-major listing. */
std::vector<double>
columnMajor(int n, const std::vector<double> &rows)
{
    std::vector<double> a(rows.size());
    for (int i = 0; i < n; ++i) {
	for (int j = 0; j < n; ++j) {
	    // Rows {1, 2, 3, 4} with n = 2 become {1, 3, 2, 4}: element (0, 1) moves from position 1
	    // to position 2.
	    a[static_cast<std::size_t>(i + j * n)] =
		    rows[static_cast<std::size_t>(i * n + j)];
	}
    }
    return a;
}

/*
 * Band storage of a full column-major matrix: `nra` rows per column, the
 * diagonal in row `top` + MU + 1 (top = ML for the factorisation layout,
 * whose fill-in rows come first; 0 for the plain layout).
 */
std::vector<double>
bandOf(int n, const std::vector<double> &full, int ml, int mu, int nra,
	int top)
{
    // Positions that belong to no matrix element stay NaN, so a norm that reads one of them
    // returns NaN and fails its comparison.
    std::vector<double> band(static_cast<std::size_t>(nra * n), kNaN);
    for (int j = 1; j <= n; ++j) {
	// Column j of the band covers rows j - mu to j + ml, clipped to the matrix at both ends.
	for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i) {
	    // With ML = MU = 1, element (2, 3) lands in band row 1 when top is 0, and in row 2 when
	    // top is 1.
	    int row = top + i - j + mu + 1;
	    band[static_cast<std::size_t>((row - 1) + (j - 1) * nra)] =
		    full[static_cast<std::size_t>((i - 1) + (j - 1) * n)];
	}
    }
    return band;
}

TEST(Dfnorm, HandComputedValues)
{
    // The plain case tells row sums from column sums: the rows give 3 and 7, the columns 4 and 6.
    // In the identity cases W(i) cancels on the diagonal, leaving 1 whatever the weights.
    struct Case {
	const char *name;
	int n;
	std::vector<double> rows, w;
	double expected;
    };
    /*
     * max_i W(i) * sum_j |a(i,j)| / W(j):
     * [[1,2],[3,4]], W = (1, 0.5): row 1: 1 + 4 = 5; row 2: (3 + 8)/2.
     */
    const Case cases[] = {
	{"plain row sums", 2, {1.0, -2.0, 3.0, -4.0}, {1.0, 1.0}, 7.0},
	{"weighted row sums", 2, {1.0, 2.0, 3.0, 4.0}, {1.0, 0.5}, 5.5},
	{"identity, weights 1", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 1},
		1.0},
	{"identity, other weights", 3, {1, 0, 0, 0, -1, 0, 0, 0, 1},
		{4.0, 0.25, 0.5}, 1.0},
	{"one by one", 1, {-3.0}, {8.0}, 3.0},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	// Handing over the rows untransposed would change the weighted case from 5.5 to 7, as row 1
	// would then be 1 + 3 / 0.5.
	std::vector<double> a = columnMajor(c.n, c.rows);
	EXPECT_EQ(c.expected, OdesolvDfnorm(&c.n, a.data(), c.w.data()));
    }
}

TEST(Dfnorm, NaNPropagatesAndEmptyIsZero)
{
    int n = 2;
    std::vector<double> w = {1.0, 1.0};
    for (std::size_t k = 0; k < 4; ++k) {
	// The rows are (1, 30) and (2, 4). Row 1 dominates with 31, so a NaN in row 2 (k = 1 or 3) is
	// the one a careless maximum would drop.
	std::vector<double> a = {1.0, 2.0, 30.0, 4.0};
	a[k] = kNaN;
	EXPECT_TRUE(std::isnan(OdesolvDfnorm(&n, a.data(), w.data())))
		<< "NaN at " << k;
    }
    std::vector<double> a = {1.0, kInf, 2.0, 3.0};
    EXPECT_EQ(kInf, OdesolvDfnorm(&n, a.data(), w.data()));
    /* A zero weight divides 0 by 0: NaN, not a silent 0. */
    std::vector<double> zeroWeight = {1.0, 0.0};
    std::vector<double> b = {0.0, 0.0, 0.0, 1.0};
    EXPECT_TRUE(std::isnan(OdesolvDfnorm(&n, b.data(), zeroWeight.data())));
    int zero = 0;
    EXPECT_EQ(0.0, OdesolvDfnorm(&zero, a.data(), w.data()));
}

/*
 * The norm as defined, row by row, each row's sum in increasing j: the
 * routine walks the matrix by columns and must give the same bits.
 */
double
rowByRowNorm(int n, const std::vector<double> &a, const std::vector<double> &w)
{
    double result = 0.0;
    for (int i = 0; i < n; ++i) {
	double sum = 0.0;
	for (int j = 0; j < n; ++j) {
	    sum += std::fabs(a[static_cast<std::size_t>(i + j * n)])
		    / w[static_cast<std::size_t>(j)];
	}
	const double term = sum * w[static_cast<std::size_t>(i)];
	if (std::isnan(term)) {
	    return term;
	}
	result = std::max(result, term);
    }
    return result;
}

TEST(Dfnorm, SameBitsAsRowByRowSums)
{
    /* Sizes around the routine's blocks of rows, magnitudes over many
     * decades so that the order of the additions shows in the bits. */
    for (int n : {1, 7, 255, 256, 257, 600}) {
	SCOPED_TRACE(testing::Message() << "N " << n);
	std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
	unsigned state = 12345u + static_cast<unsigned>(n);
	auto next = [&state]() {
	    state = state * 1103515245u + 12345u;
	    return static_cast<double>(state >> 8) / 16777216.0;
	};
	for (double &v : a) {
	    v = (next() - 0.5) * std::pow(10.0, 12.0 * next() - 6.0);
	}
	for (double &v : w) {
	    v = std::pow(10.0, 8.0 * next() - 4.0);
	}
	EXPECT_EQ(rowByRowNorm(n, a, w), OdesolvDfnorm(&n, a.data(), w.data()));
	/* A NaN in a late row, beyond the first block, still ends as NaN. */
	a[static_cast<std::size_t>(n - 1)] = kNaN;
	EXPECT_TRUE(std::isnan(OdesolvDfnorm(&n, a.data(), w.data())));
    }
}

TEST(Dbnorm, SameAsFullMatrix)
{
    struct Case {
	int n, ml, mu;
    };
    // Covers a tridiagonal matrix, unequal bandwidths, a band without subdiagonals, one without
    // superdiagonals, and one as wide as the whole matrix.
    const Case cases[] = {{4, 1, 1}, {5, 2, 1}, {5, 0, 2}, {3, 2, 2},
	    {6, 1, 0}};
    for (const Case &c : cases) {
	SCOPED_TRACE(testing::Message() << "N " << c.n << " ML " << c.ml
		<< " MU " << c.mu);
	/* A full matrix with zeros outside the band. */
	std::vector<double> full(static_cast<std::size_t>(c.n * c.n), 0.0);
	std::vector<double> w(static_cast<std::size_t>(c.n));
	for (int j = 1; j <= c.n; ++j) {
	    // The weights differ from column to column, so confusing W(i) with W(j) alters the result.
	    w[static_cast<std::size_t>(j - 1)] = 1.0 / (0.5 + j);
	    for (int i = 1; i <= c.n; ++i) {
		if (i - j <= c.ml && j - i <= c.mu) {
		    // Gives values of both signs between -3.75 and 3.75; element (1, 1) is (10 % 11 - 5) *
		    // 0.75 = 3.75.
		    full[static_cast<std::size_t>((i - 1) + (j - 1) * c.n)] =
			    ((i * 7 + j * 3) % 11 - 5) * 0.75;
		}
	    }
	}
	double expected = OdesolvDfnorm(&c.n, full.data(), w.data());
	// Keeps the comparisons below from passing merely because both norms are zero.
	EXPECT_GT(expected, 0.0);

	int nra = c.ml + c.mu + 1;
	std::vector<double> band = bandOf(c.n, full, c.ml, c.mu, nra, 0);
	EXPECT_EQ(expected, OdesolvDbnorm(&c.n, band.data(), &nra, &c.ml,
		&c.mu, w.data()));

	/* The factorisation layout, its fill-in rows skipped. */
	int nraLu = 2 * c.ml + c.mu + 1;
	std::vector<double> lu = bandOf(c.n, full, c.ml, c.mu, nraLu, c.ml);
	// The pointer skips the ML fill-in rows of the first column, and the unchanged leading
	// dimension skips them in the later ones. For ML = MU = 1 the columns are 4 apart and reading
	// starts at row 2 of each.
	EXPECT_EQ(expected, OdesolvDbnorm(&c.n, lu.data() + c.ml, &nraLu,
		&c.ml, &c.mu, w.data()));
    }
}

TEST(Dbnorm, HandComputedValue)
{
    /* [[1,2],[3,4]] with ML = MU = 1, W = (1, 0.5): as in full, 5.5. */
    int n = 2, ml = 1, mu = 1, nra = 3;
    /* Column 1: (pad, 1, 3); column 2: (2, 4, pad). */
    std::vector<double> band = {kNaN, 1.0, 3.0, 2.0, 4.0, kNaN};
    std::vector<double> w = {1.0, 0.5};
    EXPECT_EQ(5.5, OdesolvDbnorm(&n, band.data(), &nra, &ml, &mu, w.data()));
}

TEST(Dbnorm, DiagonalOnlyGivesLargestDiagonalMagnitude)
{
    // With a single entry per row the norm is W(i) * |a(i,i)| / W(i), so the weights cancel and 7
    // remains.
    int n = 3, ml = 0, mu = 0, nra = 1;
    std::vector<double> diag = {1.0, -7.0, 3.0};
    std::vector<double> w = {2.0, 0.1, 5.0};
    EXPECT_EQ(7.0, OdesolvDbnorm(&n, diag.data(), &nra, &ml, &mu, w.data()));
}

TEST(Dbnorm, NaNPropagatesAndEmptyIsZero)
{
    int n = 3, ml = 1, mu = 0, nra = 2;
    std::vector<double> w = {1.0, 1.0, 1.0};
    /*
     * Diagonal in row 1, subdiagonal in row 2 (the last entry lies outside
     * the matrix): rows of A are (1), (2, 3), (A(3,2), 5).
     */
    std::vector<double> band = {1.0, 2.0, 3.0, kNaN, 5.0, 99.0};
    EXPECT_TRUE(std::isnan(OdesolvDbnorm(&n, band.data(), &nra, &ml, &mu,
	    w.data())));
    // The row sums are now 1, 2 + 3 = 5 and 0.5 + 5 = 5.5.
    band[3] = 0.5;
    band[5] = kNaN;	/* outside the matrix: never read */
    EXPECT_EQ(5.5, OdesolvDbnorm(&n, band.data(), &nra, &ml, &mu, w.data()));
    int zero = 0;
    EXPECT_EQ(0.0, OdesolvDbnorm(&zero, band.data(), &nra, &ml, &mu,
	    w.data()));
}

}   /* namespace */
