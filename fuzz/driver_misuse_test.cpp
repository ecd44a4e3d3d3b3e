/*
 * driver_misuse_test.cpp --
 *
 *	A native caller may pass arrays shorter than their header, shorten
 *	them on a call that changes inputs, or continue (ISTATE 2) after such
 *	a call was refused, or with NG or the band widths changed.  Each of
 *	these once made the driver read or write outside the caller's arrays
 *	(found by fuzz_driver); each is now refused with the message of the
 *	same mistake on a call that sets up a problem, or interrupted, and
 *	nothing outside the arrays is touched.  Every array here is exactly
 *	as long as the driver is told, so that the address checker of an
 *	instrumented build sees any access beyond.
 */

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_support.h"
#include "kivran/odesolv.h"

namespace {

/* y_i' = -i * y_i, coupled to the next component for a band. */
void
decay(int *NEQ, double *, double *Y, double *YDOT)
{
    for (int i = 0; i < *NEQ; i++) {
	YDOT[i] = -(i + 1.0) * Y[i] + (i + 1 < *NEQ ? 0.1 * Y[i + 1] : 0.0);
    }
}

void
level(int *, double *, double *Y, int *NG, double *GVALS)
{
    for (int k = 0; k < *NG; k++) {
	GVALS[k] = Y[0] - 0.5 / (k + 1);
    }
}

/* The lengths both methods need (default maximum orders). */
int
lenRw(int n, int ng, int jt, int ml = 0, int mu = 0)
{
    int yh = 21 + 3 * ng;
    int matrix = (jt == 4 || jt == 5) ? (2 * ml + mu + 1) * n + 2 : n * n + 2;
    int lastAdams = yh + 13 * n - 1;
    int lastBdf = yh + 6 * n + matrix - 1;
    return std::max(lastAdams, lastBdf) + 3 * n;
}

/* One native problem with exactly sized arrays. */
struct Caller {
    int neq;
    int ng;
    int jt;
    int istate = 1;
    int itask = 1;
    int iopt = 0;
    int itol = 1;
    double t = 0.0;
    double rtol = 1e-6;
    double atol = 1e-8;
    std::vector<double> y;
    std::vector<double> rwork;
    std::vector<int> iwork;
    std::vector<int> rootFlags;
    IntegratorState is;
    SwitchingState ss;
    RootState rs;
    std::string messages;

    Caller(int n, int g, int j, int lrw, int liw)
	: neq(n), ng(g), jt(j), y(static_cast<std::size_t>(n), 1.0),
	  rwork(static_cast<std::size_t>(lrw), 0.0),
	  iwork(static_cast<std::size_t>(liw), 0),
	  rootFlags(static_cast<std::size_t>(g > 0 ? g : 1), 0)
    {
	std::memset(&is, 0, sizeof is);
	std::memset(&ss, 0, sizeof ss);
	std::memset(&rs, 0, sizeof rs);
    }

    void call(double tout)
    {
	kivran::ScopedBinding binding(&is, &ss, &rs);
	int lrw = static_cast<int>(rwork.size());
	int liw = static_cast<int>(iwork.size());
	OdesolvDlsodar(decay, &neq, y.data(), &t, &tout, &itol, &rtol, &atol,
		&itask, &istate, &iopt, rwork.data(), &lrw, iwork.data(), &liw,
		nullptr, &jt, level, &ng, rootFlags.data());
	messages = binding.messageText();
    }

    bool said(const char *text) const
    {
	return messages.find(text) != std::string::npos;
    }
};

class DriverMisuse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
	static Tcl_Interp *interp = kivran_fuzz::newKivranInterp(false);
	(void)interp;
    }
};

const char *const kRworkShort = "RWORK length needed, LENRW(=I1), exceeds LRW(=I2)";
const char *const kIworkShort = "IWORK length needed, LENIW(=I1), exceeds LIW(=I2)";

TEST_F(DriverMisuse, ArraysShorterThanTheirHeaderAreRefusedByLength)
{
    /* The optional inputs of IOPT 1 lie beyond such arrays. */
    for (int length : {0, 1, 6, 19}) {
	Caller c(3, 0, 2, length, 23);
	c.iopt = 1;
	c.call(1.0);
	EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT) << length;
	EXPECT_TRUE(c.said(kRworkShort)) << c.messages;

	Caller d(3, 0, 4, lenRw(3, 0, 4), length);
	d.iopt = 1;
	d.call(1.0);
	EXPECT_EQ(d.istate, ODESOLV_ISTATE_ILLEGAL_INPUT) << length;
	EXPECT_TRUE(d.said(kIworkShort)) << d.messages;
    }
}

TEST_F(DriverMisuse, ChangedCallWithRworkCutBelowTheNordsieckArray)
{
    Caller c(3, 0, 2, lenRw(3, 0, 2), 23);
    c.call(1.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE);
    std::vector<double> before = c.y;
    c.rwork.resize(22);
    c.rwork.shrink_to_fit();
    c.istate = ODESOLV_ISTATE_CHANGED;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_WORK_SHORT);
    EXPECT_TRUE(c.said("RWORK length too small")) << c.messages;
    EXPECT_EQ(c.y, before);		/* the column is beyond LRW now */
}

TEST_F(DriverMisuse, ContinuingAfterARefusedChangeWithShorterArrays)
{
    Caller c(3, 0, 2, lenRw(3, 0, 2), 23);
    c.call(1.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE);
    /* The change is refused (JT 3) before the layout is redone. */
    c.rwork.resize(c.rwork.size() - 1);
    c.rwork.shrink_to_fit();
    c.jt = 3;
    c.istate = ODESOLV_ISTATE_CHANGED;
    c.call(2.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    c.jt = 2;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said(kRworkShort)) << c.messages;

    Caller d(3, 0, 2, lenRw(3, 0, 2), 23);
    d.call(1.0);
    d.iwork.resize(21);
    d.iwork.shrink_to_fit();
    d.call(2.0);			/* ISTATE 2, pivots beyond LIW */
    EXPECT_EQ(d.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(d.said(kIworkShort)) << d.messages;
}

TEST_F(DriverMisuse, ContinuingWithAnotherNumberOfRootFunctions)
{
    Caller c(3, 2, 2, lenRw(3, 2, 2), 23);
    c.call(0.1);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE);
    c.ng = 1;
    c.call(0.2);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said("NG changed (from I1 to I2) illegally")) << c.messages;
    /* The right NG again: the problem goes on. */
    c.ng = 2;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(0.2);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE);
}

TEST_F(DriverMisuse, ContinuingWithBandWidthsThatNoLongerFit)
{
    /* Stiff enough for the BDF method and its band matrix. */
    Caller c(6, 0, 5, lenRw(6, 0, 5, 1, 1), 26);
    c.iwork[0] = 1;
    c.iwork[1] = 1;
    c.iopt = 1;
    c.call(1.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE) << c.messages;

    c.iwork[1] = -1;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said("MU (=I1) illegal")) << c.messages;

    c.iwork[1] = 1;
    c.iwork[0] = 5;			/* valid, but wider than the layout */
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said(kRworkShort)) << c.messages;

    c.iwork[0] = 1;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE) << c.messages;
}

TEST_F(DriverMisuse, ContinuingAfterARefusedSwitchFromBandToFull)
{
    /* Laid out for a diagonal band (JT 5, ML = MU = 0); a refused change
     * to JT 2 leaves JTSAVED 2, whose full matrix a later switch to BDF
     * would put into the band's smaller area. */
    const int n = 8;
    Caller c(n, 0, 5, lenRw(n, 0, 5), 20 + n);
    c.call(1e-3);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE) << c.messages;
    c.jt = 2;
    c.ng = -1;				/* refused after JT is stored */
    c.istate = ODESOLV_ISTATE_CHANGED;
    c.call(2e-3);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    ASSERT_TRUE(c.said("NG (=I1) .lt. 0")) << c.messages;
    c.ng = 0;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2e-3);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said(kRworkShort)) << c.messages;
}

TEST_F(DriverMisuse, ChangedCallWithFewerRootsAndTheNordsieckArrayBeyondLrw)
{
    /* Twenty root functions put the Nordsieck array at position 81.  With
     * none, after a root, the new layout would start it at 21 and fits an
     * RWORK of 68, but the array to be moved down lies beyond those 68
     * positions. */
    Caller c(3, 20, 2, lenRw(3, 20, 2), 23);
    c.call(1.0);			/* NG may change at a root: ln 2 */
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CHANGED) << c.messages;
    ASSERT_EQ(c.rootFlags[0], 1);
    std::vector<double> before = c.y;
    c.ng = 0;
    c.rwork.resize(static_cast<std::size_t>(lenRw(3, 0, 2)));
    c.rwork.shrink_to_fit();
    c.istate = ODESOLV_ISTATE_CHANGED;
    c.call(1.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_WORK_SHORT);
    EXPECT_TRUE(c.said("RWORK length too small")) << c.messages;
    EXPECT_EQ(c.y, before);
}

TEST_F(DriverMisuse, ContinuingWithAnotherNumberOfEquations)
{
    /* A change to two equations refused (ITASK 6) before NEQ is taken;
     * continuing with NEQ 2 and tolerance arrays of two would have the
     * driver go on with three equations over the caller's arrays. */
    Caller c(3, 0, 2, lenRw(3, 0, 2), 23);
    c.call(1.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE);
    c.neq = 2;
    c.itask = 6;
    c.istate = ODESOLV_ISTATE_CHANGED;
    c.call(2.0);
    ASSERT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    c.itask = 1;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_ILLEGAL_INPUT);
    EXPECT_TRUE(c.said("DLSODAR-  ISTATE = 2 and NEQ changed (I1 to I2).\n"
	    "        In the above message, I1 = 3 I2 = 2")) << c.messages;
    /* With the number of equations in use the problem goes on. */
    c.neq = 3;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    c.call(2.0);
    EXPECT_EQ(c.istate, ODESOLV_ISTATE_CONTINUE) << c.messages;
    EXPECT_EQ(c.t, 2.0);
}

}   /* namespace */
