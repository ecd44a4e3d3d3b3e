/*
 * Tests of interpolation from the Nordsieck array: a polynomial of the
 * array's degree and all its derivatives are reproduced anywhere in the
 * last step, in both directions; points outside the step and illegal
 * derivative orders are refused with their messages.
 */

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_capture.h"
#include "support/tcl_env.h"

namespace {

using kivran_test::BoundBlocks;
using kivran_test::MessageCapture;

constexpr double kUnitRound = std::numeric_limits<double>::epsilon();
constexpr int kNeq = 2;
constexpr int kLead = 3;	/* leading dimension above NEQCUR */
constexpr int kOrder = 4;
constexpr double kUntouched = -1234.5;

/* y_i(t) = sum over k of coef[i][k] t^k, degree kOrder. */
const double kCoef[kNeq][kOrder + 1] = {
    {1.0, -2.0, 0.5, 3.0, -0.25},
    {0.0, 1.0, -1.0, 0.0, 2.0},
};

/* j-th derivative of component i at t, by the power rule. */
double
derivative(int i, int j, double t)
{
    double sum = 0.0;
    for (int k = j; k <= kOrder; ++k) {
	double falling = 1.0;
	for (int m = k - j + 1; m <= k; ++m) {
	    falling *= m;
	}
	sum += kCoef[i][k] * falling * std::pow(t, k - j);
    }
    return sum;
}

/* Size of the terms summed, for a relative tolerance. */
double
derivativeScale(int i, int j, double t)
{
    double sum = 0.0;
    for (int k = j; k <= kOrder; ++k) {
	double falling = 1.0;
	for (int m = k - j + 1; m <= k; ++m) {
	    falling *= m;
	}
	sum += std::fabs(kCoef[i][k] * falling * std::pow(t, k - j));
    }
    return sum;
}

/*
 * The state and Nordsieck array of a step that ended at tcur, with hu
 * the step just taken and h the step size the array is scaled with:
 * column j+1 holds h^j/j! times the j-th derivative at tcur.
 */
struct Step {
    BoundBlocks blocks;
    std::vector<double> yh;

    Step(double tcur, double hu, double h, double unitRound = kUnitRound)
	: yh(kLead * (kOrder + 1), 0.0)
    {
	IntegratorState &is = blocks.is;
	is.TCUR = tcur;
	is.HU = hu;
	is.H = h;
	is.UNITROUND = unitRound;
	is.NQCUR = kOrder;
	is.NCOEF = kOrder + 1;
	is.NEQCUR = kNeq;
	is.YHLEAD = kLead;
	double scale = 1.0;
	for (int j = 0; j <= kOrder; ++j) {
	    if (j > 0) {
		scale *= h / j;
	    }
	    for (int i = 0; i < kNeq; ++i) {
		yh[static_cast<std::size_t>(i + j * kLead)] =
			scale * derivative(i, j, tcur);
	    }
	    /* The spare row beyond NEQCUR must never be read. */
	    yh[static_cast<std::size_t>(kNeq + j * kLead)] =
		    std::numeric_limits<double>::quiet_NaN();
	}
    }

    int interpolate(double t, int k, double *deriv)
    {
	int lead = kLead, flag = 99;
	EXPECT_EQ(0, OdesolvDintdy(&t, &k, yh.data(), &lead, deriv, &flag));
	return flag;
    }
};

struct StepCase {
    const char *name;
    double tcur, hu, h;
    std::vector<double> points;
};

TEST(Dintdy, ReproducesThePolynomialAndItsDerivatives)
{
    const StepCase cases[] = {
	{"forward step", 2.0, 0.5, 0.5, {2.0, 1.9, 1.75, 1.6, 1.5}},
	{"array scaled with a new step size", 2.0, 0.5, 0.8,
		{2.0, 1.8, 1.5}},
	{"backward step", -1.0, -0.25, -0.25, {-1.0, -0.9, -0.8, -0.75}},
    };
    for (const StepCase &c : cases) {
	SCOPED_TRACE(c.name);
	Step step(c.tcur, c.hu, c.h);
	for (double t : c.points) {
	    for (int k = 0; k <= kOrder; ++k) {
		SCOPED_TRACE(testing::Message() << "T " << t << " K " << k);
		double deriv[kNeq + 1] = {kUntouched, kUntouched, kUntouched};
		ASSERT_EQ(0, step.interpolate(t, k, deriv));
		for (int i = 0; i < kNeq; ++i) {
		    double tol = 64 * kUnitRound * derivativeScale(i, k, t);
		    EXPECT_NEAR(derivative(i, k, t), deriv[i], tol)
			    << "component " << i + 1;
		}
		EXPECT_EQ(kUntouched, deriv[kNeq]) << "written beyond NEQCUR";
	    }
	}
    }
}

TEST(Dintdy, AtTcurTheSolutionIsColumnOneExactly)
{
    Step step(2.0, 0.5, 0.5);
    double deriv[kNeq];
    ASSERT_EQ(0, step.interpolate(2.0, 0, deriv));
    EXPECT_EQ(step.yh[0], deriv[0]);
    EXPECT_EQ(step.yh[1], deriv[1]);
}

TEST(Dintdy, HighestDerivativeIsTheLeadingTerm)
{
    /* K = q: q! * a_q whatever T, with no Horner step. */
    Step step(2.0, 0.5, 0.5);
    double deriv[kNeq];
    ASSERT_EQ(0, step.interpolate(1.7, kOrder, deriv));
    EXPECT_DOUBLE_EQ(24.0 * kCoef[0][kOrder], deriv[0]);
    EXPECT_DOUBLE_EQ(24.0 * kCoef[1][kOrder], deriv[1]);
}

struct LimitCase {
    const char *name;
    double tcur, hu;
    double t;
    int iflag;
};

TEST(Dintdy, IntervalLimits)
{
    /* The far end widens by 100 units of roundoff of |TCUR| + |HU|. */
    const double slack = 100 * kUnitRound * 2.5;
    const LimitCase cases[] = {
	{"TCUR - HU", 2.0, 0.5, 1.5, 0},
	{"TCUR", 2.0, 0.5, 2.0, 0},
	{"a little before TCUR - HU", 2.0, 0.5, 1.5 - 0.5 * slack, 0},
	{"too far before TCUR - HU", 2.0, 0.5, 1.5 - 2.0 * slack, -2},
	{"the next double beyond TCUR", 2.0, 0.5, std::nextafter(2.0, 3.0),
		-2},
	{"well beyond TCUR", 2.0, 0.5, 2.5, -2},
	{"backward: TCUR - HU", -2.0, -0.5, -1.5, 0},
	{"backward: a little before TCUR - HU", -2.0, -0.5,
		-1.5 + 0.5 * slack, 0},
	{"backward: too far before", -2.0, -0.5, -1.5 + 2.0 * slack, -2},
	{"backward: next double beyond TCUR", -2.0, -0.5,
		std::nextafter(-2.0, -3.0), -2},
	/* Not a number: outside every interval (it used to pass the test
	 * and give NaN with IFLAG 0). */
	{"NaN", 2.0, 0.5, std::nan(""), -2},
	{"infinite", 2.0, 0.5, -std::numeric_limits<double>::infinity(), -2},
    };
    for (const LimitCase &c : cases) {
	SCOPED_TRACE(c.name);
	Step step(c.tcur, c.hu, c.hu);
	MessageCapture capture;
	double deriv[kNeq] = {kUntouched, kUntouched};
	EXPECT_EQ(c.iflag, step.interpolate(c.t, 0, deriv));
	if (c.iflag == 0) {
	    EXPECT_EQ("", capture.text());
	    EXPECT_NE(kUntouched, deriv[0]);
	} else {
	    EXPECT_EQ(0u, capture.text().find("DINTDY-  T (=R1) illegal\n"));
	    EXPECT_EQ(kUntouched, deriv[0]);
	    EXPECT_EQ(kUntouched, deriv[1]);
	}
    }
}

TEST(Dintdy, IllegalTMessage)
{
    /* Without roundoff the far end is exactly TCUR - HU = 1.5. */
    Step step(2.0, 0.5, 0.5, 0.0);
    MessageCapture capture;
    double deriv[kNeq];
    EXPECT_EQ(-2, step.interpolate(3.0, 0, deriv));
    EXPECT_EQ("DINTDY-  T (=R1) illegal\n"
	    "        In the above message, R1 = 3.0\n"
	    "      T not in interval TCUR - HU (= R1) to TCUR (=R2)\n"
	    "        In the above message, R1 = 1.5 R2 = 2.0\n",
	    capture.text());
}

TEST(Dintdy, IllegalK)
{
    for (int k : {-1, kOrder + 1}) {
	SCOPED_TRACE(testing::Message() << "K " << k);
	Step step(2.0, 0.5, 0.5);
	MessageCapture capture;
	double deriv[kNeq] = {kUntouched, kUntouched};
	EXPECT_EQ(-1, step.interpolate(1.75, k, deriv));
	EXPECT_EQ("DINTDY-  K (=I1) illegal\n"
		"        In the above message, I1 = " + std::to_string(k) + "\n",
		capture.text());
	EXPECT_EQ(kUntouched, deriv[0]);
	EXPECT_EQ(kUntouched, deriv[1]);
    }
}

}   /* namespace */
