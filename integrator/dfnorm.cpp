/*
 * dfnorm.cpp --
 *
 *	The matrix norm of a full matrix consistent with the weighted
 *	max-norm of vectors.
 */

#include <cmath>

#include "integrator/weighted_max.h"
#include "kivran/views.hpp"
#include "kivran/odesolv.h"

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDfnorm --
 *
 *	A is N by N, column-major with leading dimension N; W holds the
 *	reciprocal error weights 1/EWT.  Returns the norm induced by the
 *	weighted max-norm,
 *
 *	    max over i of (1/EWT(i)) * sum over j of |A(i,j)| * EWT(j),
 *
 *	computed as max over i of W(i) * sum_j |A(i,j)| / W(j), summing in
 *	increasing j.  0 for N of 0 or less.  A row whose weighted sum is
 *	NaN makes the result NaN rather than being skipped by the maximum.
 *
 *----------------------------------------------------------------------
 */

double
OdesolvDfnorm(const int *N, const double *A, const double *W)
{
    using namespace kivran;
    const int n = *N;
    if (n <= 0) {
	return 0.0;
    }
    CDMat a{A, n};
    CDVec w{W};

    double result = 0.0;
    for (int i = 1; i <= n; ++i) {
	double sum = 0.0;
	for (int j = 1; j <= n; ++j) {
	    sum += std::fabs(a(i, j)) / w(j);
	}
	if (!foldMax(result, sum * w(i))) {
	    break;
	}
    }
    return result;
}
