/*
 * dintdy.cpp --
 *
 *	The solution, or one of its derivatives, anywhere in the last step,
 *	from the interpolating polynomial that the Nordsieck array holds.
 *
 *	Column j+1 of the array holds h^j/j! times the j-th derivative of
 *	the polynomial at TCUR, so with s = (t - TCUR)/h
 *
 *	    y(t) = sum over j = 0..q of N(., j+1) * s^j,
 *
 *	and its K-th derivative is h^(-K) times
 *
 *	    sum over j = K..q of j!/(j-K)! * N(., j+1) * s^(j-K),
 *
 *	evaluated here by Horner's scheme from the highest column down.
 */

#include <cmath>

#include "blocks.h"
#include "messages.h"
#include "routines.h"
#include "kivran/views.hpp"

namespace {

/* The product lo * (lo+1) * ... * hi; 1 when the range is empty. */
int
factorialRange(int lo, int hi)
{
    int c = 1;
    for (int m = lo; m <= hi; ++m) {
	c *= m;
    }
    return c;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * kivran::interpolate --
 *
 *	DERIV(1..NEQCUR) := K-th derivative of the interpolating polynomial
 *	at T, 0 <= K <= NQCUR, for T in the last step: between TCUR - HU
 *	(widened outwards by 100 units of roundoff relative to |TCUR|+|HU|)
 *	and TCUR.  IFLAG 0 on success; -1 for an illegal K (message 51),
 *	-2 for a T outside the interval or not a number (message 52, both
 *	lines); DERIV is
 *	then untouched.  Reads TCUR, HU, H, UNITROUND, NQCUR, NCOEF and
 *	NEQCUR of IS; writes no state.
 *
 *----------------------------------------------------------------------
 */

void
kivran::interpolate(const IntegratorState *is, const double *T, const int *K,
	const double *NORDSIECK, const int *YHLEAD, double *DERIV, int *IFLAG)
{
    const double t = *T;
    const int k = *K;
    const int nq = is->NQCUR;
    const int ncoef = is->NCOEF;
    const int neq = is->NEQCUR;
    const double tcur = is->TCUR;
    const double hu = is->HU;
    const double h = is->H;
    CDMat yh{NORDSIECK, *YHLEAD};
    DVec deriv{DERIV};

    if (k < 0 || k > nq) {
	recordMessage<MessageId::IntdyKIllegal>(k);
	*IFLAG = -1;
	return;
    }

    /*
     * The far end of the last step, moved outwards by a few units of
     * roundoff so that a T computed as TCUR - HU is not refused for its
     * rounding.  The sign of HU gives the direction (0 counts as
     * positive); nothing widens the interval beyond TCUR.
     */
    const double span = std::fabs(tcur) + std::fabs(hu);
    const double tp = (tcur - hu)
	    + (-100.0 * is->UNITROUND) * OdesolvD_sign(&span, &hu);
    /* Written so that a NaN T fails the test too. */
    if (!((t - tp) * (t - tcur) <= 0.0)) {
	recordMessage<MessageId::IntdyTIllegal>(t, tp, tcur);
	*IFLAG = -2;
	return;
    }

    const double s = (t - tcur) / h;
    double c = factorialRange(ncoef - k, nq);
    for (int i = 1; i <= neq; ++i) {
	deriv(i) = c * yh(i, ncoef);
    }
    for (int j = nq - 1; j >= k; --j) {
	c = factorialRange(j + 1 - k, j);
	for (int i = 1; i <= neq; ++i) {
	    deriv(i) = c * yh(i, j + 1) + s * deriv(i);
	}
    }

    if (k != 0) {
	const int power = -k;
	double r = OdesolvPow_di(&h, &power);
	for (int i = 1; i <= neq; ++i) {
	    deriv(i) = r * deriv(i);
	}
    }
    *IFLAG = 0;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDintdy --
 *
 *	The interpolation of kivran::interpolate on the calling thread's
 *	integrator block.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDintdy(const double *T, const int *K, const double *NORDSIECK,
	const int *YHLEAD, double *DERIV, int *IFLAG)
{
    kivran::interpolate(kivran::currentIntegratorState(), T, K, NORDSIECK,
	    YHLEAD, DERIV, IFLAG);
    return 0;
}
