/*
 * banded_lu_test.cpp --
 *
 *	Banded LU: a band matrix in band storage and the same matrix in full
 *	storage through the dense routines must give the same pivots, INFO,
 *	factors and solutions; the fill-in rows are written before they are
 *	read; a hand-worked interchange shows where the fill-in lands.
 */

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "lu_support.h"

namespace {

using kivran_test::multiply;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

/* A column-major n by n matrix, leading dimension n. */
struct Full {
    int n;
    std::vector<double> v;
    explicit Full(int size) : n(size), v(static_cast<size_t>(size * size), 0.0) {}
    double &operator()(int i, int j) { return v[static_cast<size_t>(i - 1 + (j - 1) * n)]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i - 1 + (j - 1) * n)]; }
};

/*
 * Band storage of an n by n matrix with half-bandwidths ml, mu: ld rows
 * (at least 2*ml + mu + 1), element (i, j) at row i - j + ml + mu + 1.
 * Everything that is no matrix element (fill-in rows, unused corners,
 * rows past 2*ml + mu + 1) starts as NaN, so that reading any of it
 * before writing it would spoil the results.
 */
struct Band {
    int n, ml, mu, ld;
    std::vector<double> v;

    Band(const Full &a, int lower, int upper, int extraRows = 0)
	: n(a.n), ml(lower), mu(upper), ld(2 * lower + upper + 1 + extraRows),
	  v(static_cast<size_t>(ld * a.n), kNaN)
    {
	for (int j = 1; j <= n; ++j) {
	    for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i) {
		(*this)(i - j + m(), j) = a(i, j);
	    }
	}
    }
    int m() const { return ml + mu + 1; }
    double &operator()(int r, int c) { return v[static_cast<size_t>(r - 1 + (c - 1) * ld)]; }
    double operator()(int r, int c) const { return v[static_cast<size_t>(r - 1 + (c - 1) * ld)]; }
};

Full
randomBand(int n, int ml, int mu, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Full a(n);
    for (int j = 1; j <= n; ++j) {
	for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i) {
	    a(i, j) = dist(gen);
	}
    }
    return a;
}

void
bandFactor(Band &b, std::vector<int> &pivots, int &info)
{
    pivots.assign(static_cast<size_t>(b.n), -1);
    info = -1;
    EXPECT_EQ(OdesolvDgbfa(b.v.data(), &b.ld, &b.n, &b.ml, &b.mu, pivots.data(), &info), 0);
}

std::vector<double>
bandSolve(const Band &b, const std::vector<int> &pivots, std::vector<double> rhs, int job)
{
    EXPECT_EQ(OdesolvDgbsl(b.v.data(), &b.ld, &b.n, &b.ml, &b.mu, pivots.data(),
		      rhs.data(), &job), 0);
    return rhs;
}

void
denseFactor(Full &a, std::vector<int> &pivots, int &info)
{
    pivots.assign(static_cast<size_t>(a.n), -1);
    info = -1;
    EXPECT_EQ(OdesolvDgefa(a.v.data(), &a.n, &a.n, pivots.data(), &info), 0);
}

std::vector<double>
denseSolve(const Full &a, const std::vector<int> &pivots, std::vector<double> rhs, int job)
{
    EXPECT_EQ(OdesolvDgesl(a.v.data(), &a.n, &a.n, pivots.data(), rhs.data(), &job), 0);
    return rhs;
}

/*
 * Factors and solves one matrix both ways and demands identical results:
 * the band routines perform the dense routines' operations minus those
 * on entries that stay zero, so even the rounding agrees.  Checks that U
 * (upper bandwidth ml + mu) and the multipliers sit where band storage
 * puts them, and that the solution solves the system.
 */
void
compareWithDense(const Full &a, int ml, int mu, int extraRows)
{
    const int n = a.n;
    Band band(a, ml, mu, extraRows);
    Full dense = a;
    std::vector<int> bandPivots, densePivots;
    int bandInfo = 0, denseInfo = 0;
    bandFactor(band, bandPivots, bandInfo);
    denseFactor(dense, densePivots, denseInfo);

    EXPECT_EQ(bandPivots, densePivots);
    EXPECT_EQ(bandInfo, denseInfo);
    for (int k = 1; k <= n; ++k) {
	const int l = bandPivots[static_cast<size_t>(k) - 1];
	EXPECT_GE(l, k);
	EXPECT_LE(l, std::min(n, k + ml));
    }

    const int m = band.m();
    for (int j = 1; j <= n; ++j) {
	/* U, including the fill-in above the input's band. */
	for (int i = std::max(1, j - ml - mu); i <= j; ++i) {
	    EXPECT_EQ(band(i - j + m, j), dense(i, j)) << "U " << i << "," << j;
	}
	/* Nothing of U outside that band. */
	for (int i = 1; i < j - ml - mu; ++i) {
	    EXPECT_EQ(dense(i, j), 0.0) << "outside " << i << "," << j;
	}
	/* Multipliers of step j. */
	for (int i = j + 1; i <= std::min(n, j + ml); ++i) {
	    EXPECT_EQ(band(i - j + m, j), dense(i, j)) << "L " << i << "," << j;
	}
    }

    if (bandInfo != 0) {
	return;
    }
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
	x[static_cast<size_t>(i)] = 2.0 - 0.5 * i + 0.03 * i * i;
    }
    for (int job : {0, 1}) {
	SCOPED_TRACE(testing::Message() << "job " << job);
	const std::vector<double> rhs = multiply(a, x, job != 0);
	const std::vector<double> got = bandSolve(band, bandPivots, rhs, job);
	EXPECT_EQ(got, denseSolve(dense, densePivots, rhs, job));
	const std::vector<double> r = multiply(a, got, job != 0);
	for (int i = 0; i < n; ++i) {
	    EXPECT_NEAR(r[static_cast<size_t>(i)], rhs[static_cast<size_t>(i)], 1e-12) << i;
	}
    }
}

/* ---------------------------------------------------------------------- */

TEST(BandedLU, AgreesWithDense)
{
    struct Shape {
	int n, ml, mu;
    };
    const Shape shapes[] = {
	{1, 0, 0}, {2, 1, 1}, {5, 0, 0}, {6, 0, 2}, {6, 2, 0}, {7, 1, 1},
	{8, 2, 3}, {10, 3, 1}, {12, 1, 4}, {20, 4, 2},
	/* ml + mu >= n - 1: the band is the whole matrix */
	{4, 2, 1}, {5, 4, 4}, {6, 5, 0}, {6, 0, 5}, {5, 3, 3},
    };
    for (const Shape &s : shapes) {
	for (int extra : {0, 2}) {
	    for (unsigned seed = 0; seed < 3; ++seed) {
		SCOPED_TRACE(testing::Message() << "n " << s.n << " ml " << s.ml
			<< " mu " << s.mu << " extra rows " << extra << " seed " << seed);
		const Full a = randomBand(s.n, s.ml, s.mu,
			seed + 100u * static_cast<unsigned>(s.n * 31 + s.ml * 7 + s.mu));
		compareWithDense(a, s.ml, s.mu, extra);
	    }
	}
    }
}

/* Zero pivots: INFO and the rest of the factorisation still agree. */
TEST(BandedLU, SingularAgreesWithDense)
{
    for (int zeroCol : {1, 3, 6}) {
	SCOPED_TRACE(zeroCol);
	Full a = randomBand(6, 2, 1, 900u + static_cast<unsigned>(zeroCol));
	for (int i = 1; i <= 6; ++i) {
	    a(i, zeroCol) = 0.0;
	}
	compareWithDense(a, 2, 1, 0);
	Band band(a, 2, 1);
	std::vector<int> pivots;
	int info = 0;
	bandFactor(band, pivots, info);
	EXPECT_EQ(info, zeroCol);
    }
}

/*
 * N = 3, ML = 1, MU = 0, rows (1, 0, 0), (2, 1, 0), (0, 3, 1).  Step 1
 * pivots on 2 (row 2): U's row 1 is (2, 1, 0), and its entry 1 in
 * column 2 lies above the input band, in fill-in row 1; row 2 becomes
 * (0, -0.5, 0).  Step 2 pivots on 3 (row 3): U's row 2 is (3, 1), its 1
 * again in the fill-in row; U(3, 3) = 0 - (-0.5/3)*1 = 1/6.
 */
TEST(BandedLU, InterchangeFillsIn)
{
    Full a(3);
    a(1, 1) = 1.0;
    a(2, 1) = 2.0;
    a(2, 2) = 1.0;
    a(3, 2) = 3.0;
    a(3, 3) = 1.0;
    Band band(a, 1, 0);
    ASSERT_EQ(band.ld, 3);
    std::vector<int> pivots;
    int info = -1;
    bandFactor(band, pivots, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(pivots, (std::vector<int>{2, 3, 3}));
    /* Row m = 2 is the diagonal of U, row 1 its fill-in diagonal. */
    EXPECT_EQ(band(2, 1), 2.0);
    EXPECT_EQ(band(2, 2), 3.0);
    EXPECT_NEAR(band(2, 3), 1.0 / 6.0, 1e-16);
    EXPECT_EQ(band(1, 2), 1.0);
    EXPECT_EQ(band(1, 3), 1.0);
    /* Multipliers. */
    EXPECT_EQ(band(3, 1), -0.5);
    EXPECT_NEAR(band(3, 2), 1.0 / 6.0, 1e-16);

    /* A*(1, 2, 3) = (1, 4, 9); trans(A)*(1, 2, 3) = (5, 11, 3). */
    const std::vector<double> x = bandSolve(band, pivots, {1.0, 4.0, 9.0}, 0);
    const std::vector<double> xt = bandSolve(band, pivots, {5.0, 11.0, 3.0}, 1);
    for (int i = 0; i < 3; ++i) {
	EXPECT_NEAR(x[static_cast<size_t>(i)], i + 1.0, 1e-14) << i;
	EXPECT_NEAR(xt[static_cast<size_t>(i)], i + 1.0, 1e-14) << i;
    }
}

/* ML = MU = 0: one row of storage, the diagonal. */
TEST(BandedLU, Diagonal)
{
    int n = 5, ml = 0, mu = 0, ld = 1, info = -1;
    std::vector<double> d = {2.0, -4.0, 0.5, 8.0, 1.0};
    std::vector<int> pivots(5, -1);
    OdesolvDgbfa(d.data(), &ld, &n, &ml, &mu, pivots.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(pivots, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(d, (std::vector<double>{2.0, -4.0, 0.5, 8.0, 1.0}));
    for (int job : {0, 1}) {
	std::vector<double> b = {1.0, 1.0, 1.0, 1.0, 3.0};
	OdesolvDgbsl(d.data(), &ld, &n, &ml, &mu, pivots.data(), b.data(), &job);
	EXPECT_EQ(b, (std::vector<double>{0.5, -0.25, 2.0, 0.125, 3.0}));
    }

    std::vector<double> z = {2.0, 0.0, 3.0, 0.0, 5.0};
    OdesolvDgbfa(z.data(), &ld, &n, &ml, &mu, pivots.data(), &info);
    EXPECT_EQ(info, 4);
}

/*
 * ML = 0: an upper band matrix.  No interchanges and no multipliers; the
 * storage is left exactly as it was and the solve is back substitution.
 */
TEST(BandedLU, UpperBandIsLeftAsIs)
{
    Full a = randomBand(6, 0, 2, 4242u);
    Band band(a, 0, 2);
    const std::vector<double> before = band.v;
    std::vector<int> pivots;
    int info = -1;
    bandFactor(band, pivots, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(pivots, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (int j = 1; j <= 6; ++j) {
	for (int r = std::max(1, 4 - j); r <= 3; ++r) {
	    EXPECT_EQ(band(r, j), before[static_cast<size_t>(r - 1 + (j - 1) * band.ld)]);
	}
    }
    /* Back substitution by hand on U x = b. */
    const std::vector<double> b = {1.0, -2.0, 3.0, 0.5, 4.0, -1.0};
    std::vector<double> want = b;
    for (int k = 6; k >= 1; --k) {
	for (int j = k + 1; j <= std::min(6, k + 2); ++j) {
	    want[static_cast<size_t>(k) - 1] -= a(k, j) * want[static_cast<size_t>(j) - 1];
	}
	want[static_cast<size_t>(k) - 1] /= a(k, k);
    }
    const std::vector<double> got = bandSolve(band, pivots, b, 0);
    for (int i = 0; i < 6; ++i) {
	EXPECT_NEAR(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)],
		1e-12 * (1.0 + std::fabs(want[static_cast<size_t>(i)]))) << i;
    }
}

TEST(BandedLU, OneByOne)
{
    Full a(1);
    a(1, 1) = -2.0;
    Band band(a, 0, 0);
    std::vector<int> pivots;
    int info = -1;
    bandFactor(band, pivots, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(pivots, (std::vector<int>{1}));
    EXPECT_EQ(bandSolve(band, pivots, {3.0}, 0), (std::vector<double>{-1.5}));
    EXPECT_EQ(bandSolve(band, pivots, {3.0}, 1), (std::vector<double>{-1.5}));

    a(1, 1) = 0.0;
    Band zero(a, 0, 0);
    bandFactor(zero, pivots, info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(pivots, (std::vector<int>{1}));
}

}   /* namespace */
