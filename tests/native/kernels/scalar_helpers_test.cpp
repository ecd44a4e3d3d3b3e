/*
 * scalar_helpers_test.cpp --
 *
 *	Unit roundoff, sign transfer and the real and integer powers.
 */

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool
sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ScalarHelpers, UnitRoundoffIsTwoToTheMinus52)
{
    const double u = OdesolvDumach();
    EXPECT_TRUE(sameBits(u, std::ldexp(1.0, -52)));
    EXPECT_EQ(u, DBL_EPSILON);
}

TEST(ScalarHelpers, SumIsRoundedToDouble)
{
    const double one = 1.0;
    const double half = std::ldexp(1.0, -53);	/* a tie: rounds to 1 */
    const double ulp = std::ldexp(1.0, -52);
    double c = -1.0;
    EXPECT_EQ(OdesolvDumsum(&one, &half, &c), 0);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(OdesolvDumsum(&one, &ulp, &c), 0);
    EXPECT_EQ(c, 1.0 + ulp);
    EXPECT_GT(c, 1.0);
}

TEST(ScalarHelpers, SignTransfer)
{
    struct Case {
	double a, b, want;
    };
    const Case cases[] = {
	{3.0, -0.0, 3.0},	/* -0.0 counts as non-negative */
	{-3.0, -1.0, -3.0},
	{-3.0, 0.0, 3.0},
	{-3.0, 2.0, 3.0},
	{3.0, -2.0, -3.0},
	{3.0, kNaN, -3.0},	/* not a number: the negative branch */
	{-3.0, -kNaN, -3.0},
	{2.5, -kInf, -2.5},
	{-kInf, 1.0, kInf},
	{-0.0, 1.0, 0.0},	/* +0.0, sign bit clear */
	{0.0, -1.0, -0.0},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b);
	EXPECT_TRUE(sameBits(OdesolvD_sign(&c.a, &c.b), c.want));
    }
}

TEST(ScalarHelpers, IntegerPower)
{
    const int kMin = std::numeric_limits<int>::min();
    const int kMax = std::numeric_limits<int>::max();
    struct Case {
	double a;
	int n;
	double want;
    };
    const Case cases[] = {
	{0.0, 0, 1.0},		/* N = 0 never looks at A */
	{kNaN, 0, 1.0},
	{kInf, 0, 1.0},
	{2.0, -3, 0.125},
	{0.0, -1, kInf},	/* +0.0 inverted is +infinity */
	{0.0, -2, kInf},
	{-0.0, -3, -kInf},
	{2.0, 10, 1024.0},
	{-2.0, 3, -8.0},
	{3.0, 1, 3.0},
	{1.5, 5, 7.59375},	/* exact in binary */
	{-0.5, -4, 16.0},
	{1.0, kMin, 1.0},	/* |N| = 2^31 only in unsigned arithmetic */
	{-1.0, kMin, 1.0},	/* even power */
	{2.0, kMin, 0.0},	/* 0.5 squared underflows to 0 */
	{0.5, kMin, kInf},	/* 2 squared overflows */
	{-1.0, kMax, -1.0},
	{1.0, kMax, 1.0},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(testing::Message() << "a " << c.a << " n " << c.n);
	EXPECT_TRUE(sameBits(OdesolvPow_di(&c.a, &c.n), c.want));
    }
}

TEST(ScalarHelpers, RealPower)
{
    struct Case {
	double a, b, want;
    };
    const Case cases[] = {
	{2.0, 10.0, 1024.0},
	{9.0, 0.5, 3.0},
	{2.0, -2.0, 0.25},
	{0.0, -1.0, kInf},
	{5.0, 0.0, 1.0},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b);
	EXPECT_TRUE(sameBits(OdesolvPow_dd(&c.a, &c.b), c.want));
    }
    /* A negative base with a non-integer exponent is passed through. */
    const double a = -8.0;
    const double b = 1.0 / 3.0;
    EXPECT_TRUE(std::isnan(OdesolvPow_dd(&a, &b)));
}

}   /* namespace */
