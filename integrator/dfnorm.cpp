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

namespace {

/*
 * Rows summed together: their accumulators live on the stack, and each
 * column contributes one contiguous run of that many elements, so the
 * matrix is read in storage order.
 */
constexpr int kRowBlock = 256;

}   /* namespace */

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
 *	The matrix is walked by columns, with one accumulator for each row
 *	of a block of rows: every row's sum still adds its terms in
 *	increasing j, so the result is the same, bit for bit, as summing
 *	row by row, without striding across the columns for every term.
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
    double sums[kRowBlock];
    for (int first = 1; first <= n; first += kRowBlock) {
	const int count = (n - first + 1 < kRowBlock) ? n - first + 1
		: kRowBlock;
	for (int k = 0; k < count; ++k) {
	    sums[k] = 0.0;
	}
	for (int j = 1; j <= n; ++j) {
	    const double *column = a.at(first, j);
	    const double wj = w(j);
	    for (int k = 0; k < count; ++k) {
		sums[k] += std::fabs(column[k]) / wj;
	    }
	}
	for (int k = 0; k < count; ++k) {
	    if (!foldMax(result, sums[k] * w(first + k))) {
		return result;
	    }
	}
    }
    return result;
}
