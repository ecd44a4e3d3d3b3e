/*
 * Tests of the method coefficients: the exact fractions of both families,
 * properties that hold at every order, and which columns each family
 * writes.
 */

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kivran/odesolv.h"

namespace {

constexpr double kUnset = -99.5;	/* marks entries not to be written */

struct Tables {
    double l[13 * 12];
    double test[3 * 12];

    Tables()
    {
	for (double &x : l) {
	    x = kUnset;
	}
	for (double &x : test) {
	    x = kUnset;
	}
    }
    double &L(int i, int q) { return l[(i - 1) + 13 * (q - 1)]; }
    double &T(int k, int q) { return test[(k - 1) + 3 * (q - 1)]; }
    void fill(int method) { OdesolvDcfode(&method, l, test); }
};

/* A fraction, as the nearest double. */
struct Frac {
    double num, den;
    double value() const { return num / den; }
};

struct ExactColumn {
    int method, q;
    std::vector<Frac> l;	/* rows 1..q+1 */
    Frac t[3];
};

/* Within a few units of roundoff of the exact value. */
void
expectClose(double exact, double got, const char *what, int row)
{
    double tol = 8.0 * std::numeric_limits<double>::epsilon()
	    * std::fabs(exact);
    EXPECT_NEAR(exact, got, tol) << what << " row " << row;
}

TEST(Dcfode, ExactFractions)
{
    const ExactColumn cases[] = {
	{1, 1, {{1, 1}, {1, 1}}, {{0, 1}, {2, 1}, {12, 1}}},
	{1, 2, {{1, 2}, {1, 1}, {1, 2}}, {{1, 1}, {12, 1}, {24, 1}}},
	{1, 3, {{5, 12}, {1, 1}, {3, 4}, {1, 6}}, {{2, 1}, {24, 1}, {720, 19}}},
	{1, 4, {{3, 8}, {1, 1}, {11, 12}, {1, 3}, {1, 24}},
		{{1, 1}, {720, 19}, {160, 3}}},
	{2, 1, {{1, 1}, {1, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
	{2, 2, {{2, 3}, {1, 1}, {1, 3}}, {{1, 1}, {9, 2}, {6, 1}}},
	{2, 3, {{6, 11}, {1, 1}, {6, 11}, {1, 11}},
		{{1, 2}, {22, 3}, {55, 6}}},
	{2, 4, {{12, 25}, {1, 1}, {7, 10}, {1, 5}, {1, 50}},
		{{1, 6}, {125, 12}, {25, 2}}},
	{2, 5, {{60, 137}, {1, 1}, {225, 274}, {85, 274}, {15, 274}, {1, 274}},
		{{1, 24}, {137, 10}, {959, 60}}},
    };
    Tables adams, bdf;
    adams.fill(1);
    bdf.fill(2);
    for (const ExactColumn &c : cases) {
	SCOPED_TRACE(testing::Message() << (c.method == 1 ? "Adams" : "BDF")
		<< " order " << c.q);
	Tables &tab = (c.method == 1) ? adams : bdf;
	for (int i = 1; i <= c.q + 1; ++i) {
	    expectClose(c.l[static_cast<std::size_t>(i - 1)].value(),
		    tab.L(i, c.q), "LCOEFTAB", i);
	}
	for (int k = 1; k <= 3; ++k) {
	    expectClose(c.t[k - 1].value(), tab.T(k, c.q), "TESTCOEFTAB", k);
	}
    }
}

TEST(Dcfode, AdamsOrderTwelveConstants)
{
    Tables tab;
    tab.fill(1);
    EXPECT_NEAR(3.524e-7, tab.T(1, 12), 0.001e-7);
    EXPECT_NEAR(190.96, tab.T(2, 12), 0.01);
    EXPECT_EQ(0.0, tab.T(3, 12));
}

/*
 * With l(x) = sum l(i) x^i, the Adams corrector polynomial of order q is
 * the integral from -1 of (1 + x)(1 + x/2)...(1 + x/(q-1)): it vanishes
 * at -1, its derivative at -1 .. -(q-1), and its leading coefficient is
 * 1/q!.  The BDF polynomial is a multiple of (1 + x)(1 + x/2)...(1 + x/q):
 * it vanishes at -1 .. -q.  Checked at every order, relative to the size
 * of the terms summed.
 */

double
polyAt(Tables &tab, int q, double x, bool derivative, double &scale)
{
    double sum = 0.0;
    scale = 0.0;
    for (int i = derivative ? 1 : 0; i <= q; ++i) {
	double term = tab.L(i + 1, q)
		* (derivative ? i * std::pow(x, i - 1) : std::pow(x, i));
	sum += term;
	scale += std::fabs(term);
    }
    return sum;
}

TEST(Dcfode, RootsOfTheCorrectorPolynomials)
{
    const double eps = std::numeric_limits<double>::epsilon();
    Tables adams, bdf;
    adams.fill(1);
    bdf.fill(2);
    double scale = 0.0;
    double factorial = 1.0;
    for (int q = 1; q <= 12; ++q) {
	SCOPED_TRACE(testing::Message() << "Adams order " << q);
	factorial *= q;
	double v = polyAt(adams, q, -1.0, false, scale);
	EXPECT_LE(std::fabs(v), 64 * eps * scale);
	for (int k = 1; k <= q - 1; ++k) {
	    double d = polyAt(adams, q, -k, true, scale);
	    EXPECT_LE(std::fabs(d), 256 * eps * scale) << "x = " << -k;
	}
	expectClose(1.0 / factorial, adams.L(q + 1, q), "leading", q + 1);
    }
    for (int q = 1; q <= 5; ++q) {
	SCOPED_TRACE(testing::Message() << "BDF order " << q);
	for (int k = 1; k <= q; ++k) {
	    double v = polyAt(bdf, q, -k, false, scale);
	    EXPECT_LE(std::fabs(v), 64 * eps * scale) << "x = " << -k;
	}
    }
}

TEST(Dcfode, StructureOfTheTables)
{
    Tables adams, bdf;
    adams.fill(1);
    bdf.fill(2);
    for (int q = 1; q <= 12; ++q) {
	SCOPED_TRACE(testing::Message() << "order " << q);
	EXPECT_EQ(1.0, adams.L(2, q));
	for (int i = q + 2; i <= 13; ++i) {
	    EXPECT_EQ(kUnset, adams.L(i, q)) << "row " << i;
	}
	/* The order-increase constant of q is the error constant of q+1. */
	if (q < 12) {
	    EXPECT_EQ(adams.T(2, q + 1), adams.T(3, q));
	}
    }
    for (int q = 1; q <= 5; ++q) {
	EXPECT_EQ(1.0, bdf.L(2, q));
	EXPECT_EQ((q + 1) / bdf.L(1, q), bdf.T(2, q));
	EXPECT_EQ((q + 2) / bdf.L(1, q), bdf.T(3, q));
	for (int i = q + 2; i <= 13; ++i) {
	    EXPECT_EQ(kUnset, bdf.L(i, q));
	}
    }
    /* BDF writes columns 1..5 only. */
    for (int q = 6; q <= 12; ++q) {
	for (int i = 1; i <= 13; ++i) {
	    EXPECT_EQ(kUnset, bdf.L(i, q));
	}
	for (int k = 1; k <= 3; ++k) {
	    EXPECT_EQ(kUnset, bdf.T(k, q));
	}
    }
}

TEST(Dcfode, BdfAfterAdamsKeepsAdamsColumnsSixToTwelve)
{
    Tables both, adams, bdf;
    adams.fill(1);
    bdf.fill(2);
    both.fill(1);
    both.fill(2);
    for (int q = 1; q <= 12; ++q) {
	Tables &expected = (q <= 5) ? bdf : adams;
	for (int i = 1; i <= q + 1; ++i) {
	    EXPECT_EQ(expected.L(i, q), both.L(i, q)) << i << "," << q;
	}
	for (int k = 1; k <= 3; ++k) {
	    EXPECT_EQ(expected.T(k, q), both.T(k, q)) << k << "," << q;
	}
    }
}

TEST(Dcfode, EveryMethodOtherThanTwoIsAdams)
{
    Tables reference;
    reference.fill(1);
    for (int method : {0, 3, -1}) {
	Tables tab;
	tab.fill(method);
	EXPECT_EQ(0, std::memcmp(reference.l, tab.l, sizeof tab.l))
		<< "METHOD " << method;
	EXPECT_EQ(0, std::memcmp(reference.test, tab.test, sizeof tab.test))
		<< "METHOD " << method;
    }
}

}   /* namespace */
