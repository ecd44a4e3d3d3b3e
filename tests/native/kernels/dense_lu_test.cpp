/*
 * dense_lu_test.cpp --
 *
 *	Dense LU with partial pivoting: hand-worked factorisations, zero
 *	pivots and INFO, the factors multiplying back to A, and solves of
 *	A*x = b and trans(A)*x = b against known solutions.
 */

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"
#include "lu_support.h"

namespace {

using kivran_test::multiply;

/* A column-major n by n matrix with leading dimension ld >= n. */
struct Matrix {
    int n;
    int ld;
    std::vector<double> v;

    Matrix(int size, int lead, double fill = 0.0)
	: n(size), ld(lead), v(static_cast<size_t>(lead * size), fill) {}

    /* Built from rows, as a matrix is written down. */
    static Matrix fromRows(const std::vector<std::vector<double>> &rows, int extra = 0)
    {
	const int size = static_cast<int>(rows.size());
	Matrix m(size, size + extra);
	for (int i = 1; i <= size; ++i) {
	    for (int j = 1; j <= size; ++j) {
		m(i, j) = rows[static_cast<size_t>(i) - 1][static_cast<size_t>(j) - 1];
	    }
	}
	return m;
    }

    double &operator()(int i, int j) { return v[static_cast<size_t>(i - 1 + (j - 1) * ld)]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i - 1 + (j - 1) * ld)]; }
};

struct Factored {
    Matrix lu;
    std::vector<int> pivots;
    int info;
};

Factored
factor(const Matrix &a)
{
    Factored f{a, std::vector<int>(static_cast<size_t>(a.n), -1), -1};
    EXPECT_EQ(OdesolvDgefa(f.lu.v.data(), &f.lu.ld, &f.lu.n, f.pivots.data(), &f.info), 0);
    return f;
}

std::vector<double>
solve(const Factored &f, std::vector<double> b, int job)
{
    EXPECT_EQ(OdesolvDgesl(f.lu.v.data(), &f.lu.ld, &f.lu.n, f.pivots.data(),
		      b.data(), &job), 0);
    return b;
}

/*
 * Rebuilds A from the stored factors.  Step k of the factorisation
 * swapped rows k and PIVOTIDX(k), then added stored(i, k) times row k to
 * each row i > k.  Starting from U, undo the steps from the last to the
 * first: subtract the multiples again, then swap back.
 */
Matrix
reconstruct(const Factored &f)
{
    const int n = f.lu.n;
    Matrix m(n, n);
    for (int j = 1; j <= n; ++j) {
	for (int i = 1; i <= j; ++i) {
	    m(i, j) = f.lu(i, j);
	}
    }
    for (int k = n - 1; k >= 1; --k) {
	for (int i = k + 1; i <= n; ++i) {
	    const double mult = f.lu(i, k);
	    for (int j = 1; j <= n; ++j) {
		m(i, j) -= mult * m(k, j);
	    }
	}
	const int l = f.pivots[static_cast<size_t>(k) - 1];
	for (int j = 1; j <= n; ++j) {
	    std::swap(m(k, j), m(l, j));
	}
    }
    return m;
}

Matrix
randomMatrix(int n, int ld, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Matrix a(n, ld, 12345.0);	/* rows past n stay 12345 */
    for (int j = 1; j <= n; ++j) {
	for (int i = 1; i <= n; ++i) {
	    a(i, j) = dist(gen);
	}
    }
    return a;
}

double
maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v) {
	m = std::max(m, std::fabs(x));
    }
    return m;
}

/* ---------------------------------------------------------------------- */

TEST(DenseLU, SwapMatrix)
{
    const Factored f = factor(Matrix::fromRows({{0.0, 1.0}, {1.0, 0.0}}));
    EXPECT_EQ(f.info, 0);
    EXPECT_EQ(f.pivots, (std::vector<int>{2, 2}));
    EXPECT_EQ(solve(f, {3.0, 5.0}, 0), (std::vector<double>{5.0, 3.0}));
    /* The matrix is symmetric: the transposed solve agrees. */
    EXPECT_EQ(solve(f, {3.0, 5.0}, 1), (std::vector<double>{5.0, 3.0}));
}

/*
 * Worked by hand.  Step 1 pivots on 8 (row 3); multipliers -4/8 and
 * -2/8; rows 2 and 3 become (-0.5, -1.5) and (-0.75, -1.25).  Step 2
 * pivots on -0.75 (row 3), multiplier -(-0.5)/(-0.75) = -2/3, and
 * U(3, 3) = -1.5 - (2/3)(-1.25) = -2/3.  The multipliers of step 1 are not
 * moved by the interchange of step 2.
 */
TEST(DenseLU, HandWorkedFactors)
{
    const Matrix a = Matrix::fromRows({{2.0, 1.0, 1.0}, {4.0, 3.0, 3.0}, {8.0, 7.0, 9.0}});
    const Factored f = factor(a);
    EXPECT_EQ(f.info, 0);
    EXPECT_EQ(f.pivots, (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(f.lu(1, 1), 8.0);
    EXPECT_EQ(f.lu(1, 2), 7.0);
    EXPECT_EQ(f.lu(1, 3), 9.0);
    EXPECT_EQ(f.lu(2, 2), -0.75);
    EXPECT_EQ(f.lu(2, 3), -1.25);
    EXPECT_NEAR(f.lu(3, 3), -2.0 / 3.0, 1e-15);
    EXPECT_EQ(f.lu(2, 1), -0.5);
    EXPECT_EQ(f.lu(3, 1), -0.25);
    EXPECT_NEAR(f.lu(3, 2), -2.0 / 3.0, 1e-15);

    /* A*(1, 1, 1) = (4, 10, 24); trans(A)*(1, 1, 1) = (14, 11, 13). */
    const std::vector<double> x = solve(f, {4.0, 10.0, 24.0}, 0);
    const std::vector<double> xt = solve(f, {14.0, 11.0, 13.0}, 1);
    for (int i = 0; i < 3; ++i) {
	EXPECT_NEAR(x[static_cast<size_t>(i)], 1.0, 1e-14) << i;
	EXPECT_NEAR(xt[static_cast<size_t>(i)], 1.0, 1e-14) << i;
    }
}

TEST(DenseLU, TiesPivotOnTheUpperRow)
{
    const Factored f = factor(Matrix::fromRows(
	    {{1.0, 1.0, 0.0}, {-3.0, 1.0, 1.0}, {3.0, 0.0, 1.0}}));
    EXPECT_EQ(f.pivots[0], 2);
    EXPECT_EQ(f.lu(1, 1), -3.0);
    EXPECT_EQ(f.info, 0);
}

TEST(DenseLU, OneByOne)
{
    const Factored f = factor(Matrix::fromRows({{4.0}}));
    EXPECT_EQ(f.info, 0);
    EXPECT_EQ(f.pivots, (std::vector<int>{1}));
    EXPECT_EQ(solve(f, {2.0}, 0), (std::vector<double>{0.5}));
    EXPECT_EQ(solve(f, {2.0}, 1), (std::vector<double>{0.5}));

    const Factored z = factor(Matrix::fromRows({{0.0}}));
    EXPECT_EQ(z.info, 1);
    EXPECT_EQ(z.pivots, (std::vector<int>{1}));
}

/*
 * A zero column k leaves a zero pivot at step k, which is only recorded:
 * the other steps still run, so the factors still multiply back to A and
 * the last diagonal entry is a proper pivot.
 */
TEST(DenseLU, ZeroColumnGivesItsStep)
{
    const int n = 4;
    for (int k = 1; k <= n - 1; ++k) {
	SCOPED_TRACE(k);
	Matrix a = randomMatrix(n, n, 300u + static_cast<unsigned>(k));
	for (int i = 1; i <= n; ++i) {
	    a(i, k) = 0.0;
	}
	const Factored f = factor(a);
	EXPECT_EQ(f.info, k);
	EXPECT_EQ(f.lu(k, k), 0.0);
	EXPECT_NE(f.lu(n, n), 0.0);
	EXPECT_EQ(f.pivots[static_cast<size_t>(n) - 1], n);
	const Matrix back = reconstruct(f);
	for (int j = 1; j <= n; ++j) {
	    for (int i = 1; i <= n; ++i) {
		EXPECT_NEAR(back(i, j), a(i, j), 1e-14) << i << "," << j;
	    }
	}
    }
}

/*
 * Singular matrices whose elimination ends on an exact zero: INFO = N.
 * In the 3 by 3 case (row 3 = row 1 + row 2) both pivot searches meet
 * ties and keep the upper row.
 */
TEST(DenseLU, LastPivotZero)
{
    const Factored two = factor(Matrix::fromRows({{1.0, 2.0}, {2.0, 4.0}}));
    EXPECT_EQ(two.info, 2);
    EXPECT_EQ(two.pivots, (std::vector<int>{2, 2}));
    EXPECT_EQ(two.lu(2, 2), 0.0);

    const Factored three = factor(Matrix::fromRows(
	    {{1.0, 0.0, 1.0}, {0.0, 1.0, 1.0}, {1.0, 1.0, 2.0}}));
    EXPECT_EQ(three.info, 3);
    EXPECT_EQ(three.pivots, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(three.lu(3, 3), 0.0);
    EXPECT_EQ(three.lu(3, 1), -1.0);
    EXPECT_EQ(three.lu(3, 2), -1.0);
}

/* The zero pivot of an early step does not hide a later one. */
TEST(DenseLU, InfoIsTheLastZeroPivot)
{
    const Factored f = factor(Matrix::fromRows(
	    {{0.0, 1.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 3.0, 0.0}}));
    EXPECT_EQ(f.info, 3);
}

TEST(DenseLU, FactorsReproduceTheMatrix)
{
    for (int n : {2, 3, 5, 8, 13}) {
	for (unsigned seed = 0; seed < 3; ++seed) {
	    SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
	    const int ld = n + 3;
	    const Matrix a = randomMatrix(n, ld, 1000u * static_cast<unsigned>(n) + seed);
	    const Factored f = factor(a);
	    ASSERT_EQ(f.info, 0);
	    for (int k = 1; k <= n; ++k) {
		const int l = f.pivots[static_cast<size_t>(k) - 1];
		EXPECT_GE(l, k);
		EXPECT_LE(l, n);
		/* Partial pivoting keeps every multiplier within [-1, 1]. */
		for (int i = k + 1; i <= n; ++i) {
		    EXPECT_LE(std::fabs(f.lu(i, k)), 1.0);
		}
	    }
	    EXPECT_EQ(f.pivots[static_cast<size_t>(n) - 1], n);
	    /* Rows past n of each column are outside the matrix. */
	    for (int j = 1; j <= n; ++j) {
		for (int i = n + 1; i <= ld; ++i) {
		    EXPECT_EQ(f.lu(i, j), 12345.0);
		}
	    }
	    const Matrix back = reconstruct(f);
	    for (int j = 1; j <= n; ++j) {
		for (int i = 1; i <= n; ++i) {
		    EXPECT_NEAR(back(i, j), a(i, j), 1e-13) << i << "," << j;
		}
	    }
	}
    }
}

TEST(DenseLU, SolvesAgainstKnownSolutions)
{
    for (int n : {1, 2, 4, 7, 12}) {
	for (int job : {0, 1}) {
	    SCOPED_TRACE(testing::Message() << "n " << n << " job " << job);
	    const Matrix a = randomMatrix(n, n + 1, 77u + static_cast<unsigned>(n));
	    std::vector<double> x(static_cast<size_t>(n));
	    for (int i = 0; i < n; ++i) {
		x[static_cast<size_t>(i)] = 1.0 + 0.25 * i - 0.1 * i * i;
	    }
	    const std::vector<double> b = multiply(a, x, job != 0);
	    const Factored f = factor(a);
	    ASSERT_EQ(f.info, 0);
	    const std::vector<double> got = solve(f, b, job);
	    /* Residual check, independent of the conditioning of A. */
	    const std::vector<double> r = multiply(a, got, job != 0);
	    for (int i = 0; i < n; ++i) {
		EXPECT_NEAR(r[static_cast<size_t>(i)], b[static_cast<size_t>(i)],
			1e-13 * (1.0 + maxAbs(b))) << i;
		EXPECT_NEAR(got[static_cast<size_t>(i)], x[static_cast<size_t>(i)],
			1e-9 * (1.0 + maxAbs(x))) << i;
	    }
	}
    }
}

}   /* namespace */
