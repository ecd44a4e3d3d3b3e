/*
 * dmnorm.cpp --
 *
 *	The weighted max-norm of a vector, the measure of every error and
 *	convergence test of the integrator.
 */

#include <cmath>

#include "integrator/weighted_max.h"
#include "kivran/views.hpp"
#include "kivran/odesolv.h"

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDmmorm --
 *
 *	Returns max over i = 1..N of |V(i)|*W(i), with W the reciprocal
 *	error weights; 0 for N of 0 or less.  A vector is within tolerance
 *	when the result is at most 1.
 *
 *	A maximum taken by comparison would skip a NaN element and let a
 *	broken error estimate pass as small, so a NaN element makes the
 *	result NaN.  Infinities need no care: they win every comparison.
 *
 *----------------------------------------------------------------------
 */

double
OdesolvDmmorm(const int *N, const double *V, const double *W)
{
    using namespace kivran;
    const int n = *N;
    CDVec v{V}, w{W};

    double result = 0.0;
    for (int i = 1; i <= n; ++i) {
	if (!foldMax(result, std::fabs(v(i)) * w(i))) {
	    break;
	}
    }
    return result;
}
