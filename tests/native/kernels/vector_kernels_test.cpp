/*
 * vector_kernels_test.cpp --
 *
 *	The strided vector kernels: empty lengths, the zero-multiplier
 *	shortcut of the update, the pivot search's tie rule, and agreement of
 *	every stride path with the element-by-element definition on logical
 *	elements (same values bit for bit, storage between the elements left
 *	alone).
 */

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

/* A value no kernel produces here, to mark storage a kernel must not touch. */
const double kUntouched = -7777.25;

/* By-value wrappers around the by-address kernels. */
int
daxpy(int n, double da, const double *dx, int incx, double *dy, int incy)
{
    return OdesolvDaxpy(&n, &da, dx, &incx, dy, &incy);
}

int
dcopy(int n, const double *dx, int incx, double *dy, int incy)
{
    return OdesolvDcopy(&n, dx, &incx, dy, &incy);
}

double
ddot(int n, const double *dx, int incx, const double *dy, int incy)
{
    return OdesolvDdot(&n, dx, &incx, dy, &incy);
}

int
dscal(int n, double da, double *dx, int incx)
{
    return OdesolvDScal(&n, &da, dx, &incx);
}

int
idamax(int n, const double *dx, int incx)
{
    return OdesolvIdamax(&n, dx, &incx);
}

bool
sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/*
 * A strided vector of n logical elements laid out in storage, with one
 * guard element before and after.  Logical element k (1-based) sits at
 * storage position (k-1)*inc for inc > 0 and (n-k)*|inc| for inc < 0,
 * counted from the first storage element.
 */
struct Strided {
    int n;
    int inc;
    std::vector<double> cells;	/* guard, storage..., guard */

    Strided(const std::vector<double> &logical, int increment)
	: n(static_cast<int>(logical.size())), inc(increment)
    {
	const int span = 1 + (n - 1) * std::abs(inc);
	cells.assign(static_cast<size_t>(span) + 2, kUntouched);
	for (int k = 1; k <= n; ++k) {
	    cells[static_cast<size_t>(pos(k)) + 1] = logical[static_cast<size_t>(k) - 1];
	}
    }
    int pos(int k) const { return inc > 0 ? (k - 1) * inc : (n - k) * -inc; }
    double *data() { return cells.data() + 1; }
    double logical(int k) const { return cells[static_cast<size_t>(pos(k)) + 1]; }

    /* True when every cell that is no logical element still holds kUntouched. */
    bool gapsUntouched() const
    {
	std::vector<bool> used(cells.size(), false);
	for (int k = 1; k <= n; ++k) {
	    used[static_cast<size_t>(pos(k)) + 1] = true;
	}
	for (size_t c = 0; c < cells.size(); ++c) {
	    if (!used[c] && !sameBits(cells[c], kUntouched)) {
		return false;
	    }
	}
	return true;
    }
};

/*
 * Values spread over many binades, so that a sum taken in another order
 * or a product formed differently would almost surely change low bits.
 */
std::vector<double>
spreadValues(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-20, 20);
    std::vector<double> v(static_cast<size_t>(n));
    for (double &x : v) {
	x = std::ldexp(mant(gen), expo(gen));
    }
    return v;
}

const int kIncrements[] = {1, 2, 3, -1, -2};
/* Lengths around every group size of the unrolled loops. */
const int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 17, 31, 40};

/* ---------------------------------------------------------------------- */

TEST(VectorKernels, NonPositiveLengthTouchesNothing)
{
    for (int n : {0, -1, -5, std::numeric_limits<int>::min()}) {
	SCOPED_TRACE(n);
	/* No array is ever dereferenced: null arrays must be fine. */
	EXPECT_EQ(daxpy(n, 2.0, nullptr, 1, nullptr, 1), 0);
	EXPECT_EQ(daxpy(n, 2.0, nullptr, -2, nullptr, 3), 0);
	EXPECT_EQ(dcopy(n, nullptr, 1, nullptr, 1), 0);
	EXPECT_EQ(dcopy(n, nullptr, 2, nullptr, -1), 0);
	EXPECT_TRUE(sameBits(ddot(n, nullptr, 1, nullptr, 1), 0.0));
	EXPECT_TRUE(sameBits(ddot(n, nullptr, -1, nullptr, 2), 0.0));
	EXPECT_EQ(dscal(n, 2.0, nullptr, 1), 0);
	EXPECT_EQ(dscal(n, 2.0, nullptr, 3), 0);
	EXPECT_EQ(idamax(n, nullptr, 1), 0);
	EXPECT_EQ(idamax(n, nullptr, -1), 0);
    }
}

TEST(VectorKernels, UpdateWithZeroMultiplierLeavesTargetAlone)
{
    const std::vector<double> x = {kInf, kNaN, -kInf, 1.0, kNaN};
    /* -0.0 would turn into +0.0 if 0*x + y were formed anywhere. */
    const std::vector<double> y = {1.5, -0.0, 3.0, -4.0, 0.0};
    const int pairs[][2] = {{1, 1}, {2, 2}, {1, -1}, {-2, 3}, {0, 1}};
    for (const auto &p : pairs) {
	SCOPED_TRACE(testing::Message() << "incx " << p[0] << " incy " << p[1]);
	Strided sx(x, p[0]);
	Strided sy(y, p[1]);
	EXPECT_EQ(daxpy(5, 0.0, sx.data(), p[0], sy.data(), p[1]), 0);
	EXPECT_EQ(daxpy(5, -0.0, sx.data(), p[0], sy.data(), p[1]), 0);
	for (int k = 1; k <= 5; ++k) {
	    EXPECT_TRUE(sameBits(sy.logical(k), y[static_cast<size_t>(k) - 1])) << k;
	}
	EXPECT_TRUE(sy.gapsUntouched());
    }
}

TEST(VectorKernels, ScaleByZeroMultipliesEveryElement)
{
    double x[] = {1.0, kInf, -2.0, kNaN, 5.0};
    dscal(5, 0.0, x, 1);
    EXPECT_TRUE(sameBits(x[0], 0.0));
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_TRUE(sameBits(x[2], -0.0));
    EXPECT_TRUE(std::isnan(x[3]));
    EXPECT_TRUE(sameBits(x[4], 0.0));
}

/* ---------------------------------------------------------------------- */

TEST(VectorKernels, UpdateAgreesOnEveryStridePath)
{
    const double da = -1.3125;
    for (int n : kLengths) {
	const std::vector<double> x = spreadValues(n, 11u + static_cast<unsigned>(n));
	const std::vector<double> y = spreadValues(n, 97u + static_cast<unsigned>(n));
	for (int incx : kIncrements) {
	    for (int incy : kIncrements) {
		SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx
			<< " incy " << incy);
		Strided sx(x, incx);
		Strided sy(y, incy);
		EXPECT_EQ(daxpy(n, da, sx.data(), incx, sy.data(), incy), 0);
		for (int k = 1; k <= n; ++k) {
		    const size_t i = static_cast<size_t>(k) - 1;
		    const double want = da * x[i] + y[i];
		    ASSERT_TRUE(sameBits(sy.logical(k), want)) << "element " << k;
		    ASSERT_TRUE(sameBits(sx.logical(k), x[i]));
		}
		EXPECT_TRUE(sy.gapsUntouched());
		EXPECT_TRUE(sx.gapsUntouched());
	    }
	}
    }
}

TEST(VectorKernels, CopyAgreesOnEveryStridePath)
{
    for (int n : kLengths) {
	const std::vector<double> x = spreadValues(n, 5u + static_cast<unsigned>(n));
	const std::vector<double> y(static_cast<size_t>(n), 0.5);
	for (int incx : kIncrements) {
	    for (int incy : kIncrements) {
		SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx
			<< " incy " << incy);
		Strided sx(x, incx);
		Strided sy(y, incy);
		EXPECT_EQ(dcopy(n, sx.data(), incx, sy.data(), incy), 0);
		for (int k = 1; k <= n; ++k) {
		    ASSERT_TRUE(sameBits(sy.logical(k), x[static_cast<size_t>(k) - 1]))
			    << "element " << k;
		}
		EXPECT_TRUE(sy.gapsUntouched());
	    }
	}
    }
}

TEST(VectorKernels, DotAgreesOnEveryStridePath)
{
    for (int n : kLengths) {
	const std::vector<double> x = spreadValues(n, 23u + static_cast<unsigned>(n));
	const std::vector<double> y = spreadValues(n, 41u + static_cast<unsigned>(n));
	/* One running sum in logical order. */
	double want = 0.0;
	for (size_t i = 0; i < x.size(); ++i) {
	    want = want + x[i] * y[i];
	}
	for (int incx : kIncrements) {
	    for (int incy : kIncrements) {
		SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx
			<< " incy " << incy);
		Strided sx(x, incx);
		Strided sy(y, incy);
		EXPECT_TRUE(sameBits(ddot(n, sx.data(), incx, sy.data(), incy), want));
	    }
	}
    }
}

TEST(VectorKernels, ScaleAgreesOnEveryStridePath)
{
    const double da = 0.3;
    for (int n : kLengths) {
	const std::vector<double> x = spreadValues(n, 77u + static_cast<unsigned>(n));
	for (int incx : kIncrements) {
	    SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx);
	    Strided sx(x, incx);
	    EXPECT_EQ(dscal(n, da, sx.data(), incx), 0);
	    for (int k = 1; k <= n; ++k) {
		ASSERT_TRUE(sameBits(sx.logical(k), da * x[static_cast<size_t>(k) - 1]))
			<< "element " << k;
	    }
	    EXPECT_TRUE(sx.gapsUntouched());
	}
    }
}

TEST(VectorKernels, PivotSearchAgreesOnEveryStridePath)
{
    for (int n : kLengths) {
	/* Small integers, so that equal magnitudes occur often. */
	std::mt19937 gen(static_cast<unsigned>(n));
	std::uniform_int_distribution<int> pick(-4, 4);
	std::vector<double> x(static_cast<size_t>(n));
	for (double &v : x) {
	    v = pick(gen);
	}
	int want = 1;
	for (int k = 2; k <= n; ++k) {
	    if (std::fabs(x[static_cast<size_t>(k) - 1]) >
		    std::fabs(x[static_cast<size_t>(want) - 1])) {
		want = k;
	    }
	}
	for (int incx : kIncrements) {
	    SCOPED_TRACE(testing::Message() << "n " << n << " incx " << incx);
	    Strided sx(x, incx);
	    EXPECT_EQ(idamax(n, sx.data(), incx), want);
	}
    }
}

/* ---------------------------------------------------------------------- */

/* A zero increment makes every logical element storage element 1. */
TEST(VectorKernels, ZeroIncrement)
{
    {
	double x[] = {1.0, 2.0, 3.0};
	double y[] = {10.0};
	daxpy(3, 2.0, x, 1, y, 0);	/* 10 + 2 + 4 + 6 */
	EXPECT_EQ(y[0], 22.0);
    }
    {
	double x[] = {1.5};
	double y[] = {1.0, 2.0, 3.0};
	daxpy(3, 2.0, x, 0, y, 1);
	EXPECT_EQ(y[0], 4.0);
	EXPECT_EQ(y[1], 5.0);
	EXPECT_EQ(y[2], 6.0);
    }
    {
	double x[] = {1.5};
	double y[] = {1.0};
	daxpy(3, 2.0, x, 0, y, 0);	/* 1 + 3 + 3 + 3 */
	EXPECT_EQ(y[0], 10.0);
    }
    {
	double x[] = {7.0};
	double y[] = {0.0, 0.0, 0.0};
	dcopy(3, x, 0, y, 1);
	EXPECT_EQ(y[0], 7.0);
	EXPECT_EQ(y[1], 7.0);
	EXPECT_EQ(y[2], 7.0);
    }
    {
	double x[] = {1.0, 2.0, 3.0};
	double y[] = {0.0, -1.0};
	dcopy(3, x, 1, y, 0);	/* the last element copied stays */
	EXPECT_EQ(y[0], 3.0);
	EXPECT_EQ(y[1], -1.0);
    }
    {
	double x[] = {2.0};
	double y[] = {1.0, 2.0, 3.0};
	EXPECT_EQ(ddot(3, x, 0, y, 1), 12.0);
	EXPECT_EQ(ddot(3, y, 1, x, 0), 12.0);
	double z[] = {0.5};
	double w[] = {3.0};
	EXPECT_EQ(ddot(4, z, 0, w, 0), 6.0);
    }
    {
	double x[] = {3.0, 5.0};
	dscal(3, 2.0, x, 0);	/* multiplied three times */
	EXPECT_EQ(x[0], 24.0);
	EXPECT_EQ(x[1], 5.0);
    }
    {
	double x[] = {-1.0, 100.0};
	EXPECT_EQ(idamax(4, x, 0), 1);
    }
}

/*
 * The sum is taken in logical order: 1 + 1e16 rounds back to 1e16, so the
 * forward sum of (1, 1e16, -1e16) is 0 while the backward one is 1.  With
 * increment -1 on both vectors the logical order is the reverse storage
 * order.
 */
TEST(VectorKernels, DotAddsInLogicalOrder)
{
    const double x[] = {1.0, 1e16, -1e16};
    const double ones[] = {1.0, 1.0, 1.0};
    EXPECT_EQ(ddot(3, x, 1, ones, 1), 0.0);
    EXPECT_EQ(ddot(3, x, -1, ones, -1), 1.0);
    /* Increment 2 over two elements: 1 + (-1e16) rounds to -1e16. */
    EXPECT_EQ(ddot(2, x, 2, ones, 2), -1e16);
    /* Mixed signs pair x(k) with the far end of y. */
    const double y[] = {1.0, 2.0, 4.0};
    EXPECT_EQ(ddot(3, ones, 1, y, -1), 7.0);
    const double a[] = {1.0, 10.0, 100.0};
    EXPECT_EQ(ddot(3, a, 1, y, -1), 4.0 + 20.0 + 100.0);
}

TEST(VectorKernels, PivotSearchCases)
{
    struct Case {
	std::vector<double> storage;
	int n;
	int inc;
	int want;
    };
    const Case cases[] = {
	{{1.0, -3.0, 3.0}, 3, 1, 2},	/* first of two equal magnitudes */
	{{1.0, -3.0, 3.0}, 3, -1, 1},	/* logical 1 is storage 3 */
	{{3.0, -3.0, 1.0}, 3, -1, 2},	/* logical 2 is storage 2 */
	{{5.0, 99.0, -7.0, 99.0, 7.0}, 3, 2, 2},
	{{5.0, 99.0, -7.0, 99.0, 7.0}, 3, -2, 1},
	{{-2.0}, 1, 1, 1},
	{{0.0, -0.0, 0.0}, 3, 1, 1},
	{{1.0, kNaN, 2.0}, 3, 1, 3},	/* a NaN never exceeds anything */
	{{kNaN, 1.0, 2.0}, 3, 1, 1},	/* nor is it exceeded */
	{{1.0, -kInf, kInf}, 3, 1, 2},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(testing::Message() << "n " << c.n << " inc " << c.inc
		<< " first " << c.storage[0]);
	EXPECT_EQ(idamax(c.n, c.storage.data(), c.inc), c.want);
    }
}

}   /* namespace */
