/*
 * dgefa.cpp --
 *
 *	LU factorisation of a full matrix by Gaussian elimination with
 *	partial pivoting, in place and column by column.  The column loops
 *	are the unit-stride kernel bodies, inlined (unit_loops.h): on the
 *	small systems of the stiff corrector a call per column would cost
 *	more than its arithmetic.
 */

#include <utility>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kivran/views.hpp"

using kivran::DMat;
using kivran::IVec;

/*
 * OdesolvDgefa --
 *
 *	Factors the N by N column-major matrix A (leading dimension LDA >= N)
 *	in place.  On return the upper triangle with the diagonal is U, and
 *	below the diagonal column k holds the multipliers of elimination
 *	step k, negated: row i of the step-k matrix became row i plus
 *	A(i, k) times pivot row k.  PIVOTIDX(k) is the row interchanged with
 *	row k at step k (k itself when none), PIVOTIDX(N) = N.
 *
 *	INFO is 0 when every diagonal entry of U is non-zero, otherwise the
 *	last k with U(k, k) exactly 0.0.  A zero pivot column only records
 *	its step: the elimination goes on with the next column, and no
 *	division by zero is ever attempted here.  Returns 0.
 */

int
OdesolvDgefa(double *A, const int *LDA, const int *N, int *PIVOTIDX,
	int *INFO)
{
    const int lda = *LDA;
    const int n = *N;
    const DMat a{A, lda};
    const IVec pivot{PIVOTIDX};
    int info = 0;

    if (n < 1) {
	*INFO = 0;
	return 0;
    }

    for (int k = 1; k <= n - 1; ++k) {
	/* Find the pivot row: the first largest magnitude in A(k..n, k). */
	const int l = kivran::unit::largestMagnitude(n - k + 1, a.at(k, k))
		+ k - 1;
	pivot(k) = l;

	/* A zero pivot means the whole remaining column is zero. */
	if (a(l, k) == 0.0) {
	    info = k;
	    continue;
	}

	if (l != k) {
	    std::swap(a(l, k), a(k, k));
	}

	/* Multipliers, negated, below the pivot. */
	const int rest = n - k;
	double t = -1.0 / a(k, k);
	kivran::unit::scal(rest, t, a.at(k + 1, k));

	/*
	 * Eliminate column by column: move the pivot row's entry to row k,
	 * then add that multiple of the multipliers to the rows below.
	 */
	for (int j = k + 1; j <= n; ++j) {
	    t = a(l, j);
	    if (l != k) {
		a(l, j) = a(k, j);
		a(k, j) = t;
	    }
	    kivran::unit::axpy(rest, t, a.at(k + 1, k), a.at(k + 1, j));
	}
    }

    pivot(n) = n;
    if (a(n, n) == 0.0) {
	info = n;
    }
    *INFO = info;
    return 0;
}
