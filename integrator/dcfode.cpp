/*
 * dcfode.cpp --
 *
 *	Coefficients of the Adams (orders 1-12) and BDF (orders 1-5) methods
 *	in Nordsieck form: for each order q the corrector coefficients
 *	l(0)..l(q) and the three constants of the error and order tests.
 *
 *	Both families come from one working polynomial p(x), held by its
 *	coefficients in ascending powers and multiplied by one more linear
 *	factor per order:
 *
 *	  Adams, order q:  p(x) = (x+1)(x+2)...(x+q-1).  The l(i) are the
 *	      coefficients of p divided by i and by (q-1)!, with l(0) the
 *	      integral of p over [-1, 0]; the error constant comes from the
 *	      integral of x*p(x) over the same interval.
 *	  BDF, order q:    p(x) = (x+1)(x+2)...(x+q).  The l(i) are the
 *	      coefficients of p normalised so that l(1) = 1.
 *
 *	Each order reuses the polynomial of the previous one, so the tables
 *	are built in one pass from order 1 upward.
 */

#include "integrator/constants.h"
#include "kivran/views.hpp"
#include "kivran/odesolv.h"

namespace {

using kivran::kLCoefRows;
using kivran::kMaxOrderAdams;
using kivran::kMaxOrderBdf;
using kivran::kTestCoefRows;

/*
 * The Adams family, orders 1..12: writes every column of both tables.
 * Row 1 of column q+1 and row 3 of column q-1 of the test table are
 * filled at order q, where the quantities they need are at hand.
 */

void
adamsTables(kivran::DMat lTab, kivran::DMat testTab)
{
    double pStore[kMaxOrderAdams + 1] = {};
    kivran::DVec p{pStore};

    lTab(1, 1) = 1.0;
    lTab(2, 1) = 1.0;
    testTab(1, 1) = 0.0;
    testTab(2, 1) = 2.0;
    testTab(1, 2) = 1.0;
    testTab(3, kMaxOrderAdams) = 0.0;

    p(1) = 1.0;
    double c = 1.0;		/* 1/q! after the update below */
    for (int q = 2; q <= kMaxOrderAdams; ++q) {
	double cPrev = c;	/* 1/(q-1)! */
	c = c / q;

	/* p(x) := p(x) * (x + q - 1). */
	p(q) = 0.0;
	for (int i = q; i >= 2; --i) {
	    p(i) = p(i - 1) + (q - 1) * p(i);
	}
	p(1) = (q - 1) * p(1);

	/*
	 * A = integral of p over [-1, 0]; B = minus the integral of x*p(x)
	 * over the same interval.  Term i of p integrates to p(i)/i times
	 * (-1)^(i+1), and of x*p to p(i)/(i+1) times (-1)^i.
	 */
	double sumA = p(1);
	double sumB = p(1) / 2.0;
	double sign = 1.0;
	for (int i = 2; i <= q; ++i) {
	    sign = -sign;
	    sumA += sign * p(i) / i;
	    sumB += sign * p(i) / (i + 1);
	}

	lTab(1, q) = sumA * cPrev;
	lTab(2, q) = 1.0;
	for (int i = 2; i <= q; ++i) {
	    lTab(i + 1, q) = cPrev * p(i) / i;
	}

	double g = 1.0 / (c * sumB);
	testTab(2, q) = g;
	if (q < kMaxOrderAdams) {
	    testTab(1, q + 1) = g * c / (q + 1);
	}
	testTab(3, q - 1) = g;
    }
}

/*
 * The BDF family, orders 1..5: writes columns 1..5 of both tables and
 * leaves the others as they are.
 */

void
bdfTables(kivran::DMat lTab, kivran::DMat testTab)
{
    double pStore[kMaxOrderBdf + 1] = {};
    kivran::DVec p{pStore};

    p(1) = 1.0;
    double c = 1.0;		/* 1/(q-1)! at order q */
    for (int q = 1; q <= kMaxOrderBdf; ++q) {
	/* p(x) := p(x) * (x + q). */
	p(q + 1) = 0.0;
	for (int i = q + 1; i >= 2; --i) {
	    p(i) = p(i - 1) + q * p(i);
	}
	p(1) = q * p(1);

	for (int i = 1; i <= q + 1; ++i) {
	    lTab(i, q) = p(i) / p(2);
	}
	lTab(2, q) = 1.0;

	testTab(1, q) = c;
	testTab(2, q) = (q + 1) / lTab(1, q);
	testTab(3, q) = (q + 2) / lTab(1, q);
	c = c / q;
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDcfode --
 *
 *	METHOD 2 fills the BDF tables (columns 1..5), any other value the
 *	Adams tables (columns 1..12).  LCOEFTAB is 13 by 12: column q holds
 *	l(0)..l(q) in rows 1..q+1.  TESTCOEFTAB is 3 by 12: column q holds
 *	the factors turning norms into error estimates for orders q-1, q and
 *	q+1 while running at order q.  Reads no state.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDcfode(const int *METHOD, double *LCOEFTAB, double *TESTCOEFTAB)
{
    using namespace kivran;
    const int method = *METHOD;
    DMat lTab{LCOEFTAB, kLCoefRows};
    DMat testTab{TESTCOEFTAB, kTestCoefRows};

    if (method == ODESOLV_METHOD_BDF) {
	bdfTables(lTab, testTab);
    } else {
	adamsTables(lTab, testTab);
    }
    return 0;
}
