/*
 * dgbfa.cpp --
 *
 *	LU factorisation of a band matrix by Gaussian elimination with
 *	partial pivoting, in compact band storage.  The column loops are the
 *	unit-stride kernel bodies, inlined (unit_loops.h): a narrow band
 *	gives them a few elements each, less work than a call.
 *
 *	Band storage: LDA >= 2*ML + MU + 1 rows by N columns; with
 *	M = ML + MU + 1, matrix element (i, j) is at row i - j + M of
 *	column j, so the diagonal is row M.  Rows 1..ML are workspace for the
 *	fill-in: a row interchange at step k brings row k + ML up into row k,
 *	so U gains up to ML diagonals above the input's upper band.
 */

#include <algorithm>
#include <utility>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kivran/views.hpp"

using kivran::DMat;
using kivran::IVec;

/*
 * OdesolvDgbfa --
 *
 *	Factors BANDMAT in place.  On return rows 1..M hold U (upper
 *	bandwidth ML + MU) and rows M+1..M+min(ML, N-k) of column k the
 *	negated multipliers of step k.  PIVOTIDX(k) is the matrix row
 *	interchanged with row k at step k, PIVOTIDX(N) = N.  INFO is 0, or
 *	the last step whose pivot was exactly 0.0 (N when U(N, N) is).
 *	Input contents of the fill-in rows are ignored: every fill-in
 *	position the elimination uses is zeroed before it is reached.
 *	Returns 0.
 */

int
OdesolvDgbfa(double *BANDMAT, const int *LDA, const int *N, const int *ML,
	const int *MU, int *PIVOTIDX, int *INFO)
{
    const int lda = *LDA;
    const int n = *N;
    const int ml = *ML;
    const int mu = *MU;
    const DMat abd{BANDMAT, lda};
    const IVec pivot{PIVOTIDX};
    const int m = ml + mu + 1;
    int info = 0;

    if (n < 1) {
	*INFO = 0;
	return 0;
    }

    /*
     * Columns MU+2 .. min(N, M)-1 can receive fill-in before the sweep
     * below reaches them: clear their fill-in rows from the one matching
     * matrix row 1 down.
     */
    int jz = std::min(n, m) - 1;
    for (int j = mu + 2; j <= jz; ++j) {
	for (int i = m + 1 - j; i <= ml; ++i) {
	    abd(i, j) = 0.0;
	}
    }

    /* ju: last column touched by elimination so far. */
    int ju = 0;
    for (int k = 1; k <= n - 1; ++k) {
	/* The next column that fill-in can reach. */
	++jz;
	if (jz <= n) {
	    for (int i = 1; i <= ml; ++i) {
		abd(i, jz) = 0.0;
	    }
	}

	/* Find the pivot among matrix rows k..k+lm of column k. */
	const int lm = std::min(ml, n - k);
	int l = kivran::unit::largestMagnitude(lm + 1, abd.at(m, k)) + m - 1;
	pivot(k) = l + k - m;

	if (abd(l, k) == 0.0) {
	    info = k;
	    continue;
	}

	if (l != m) {
	    std::swap(abd(l, k), abd(m, k));
	}

	/* Multipliers, negated, below the diagonal. */
	double t = -1.0 / abd(m, k);
	kivran::unit::scal(lm, t, abd.at(m + 1, k));

	/*
	 * Eliminate in columns k+1..ju, where ju covers the pivot row's
	 * reach MU + PIVOTIDX(k).  In column j, band row mm holds matrix row
	 * k and band row l the pivot row; both move up one band row per
	 * column.
	 */
	ju = std::min(std::max(ju, mu + pivot(k)), n);
	int mm = m;
	for (int j = k + 1; j <= ju; ++j) {
	    --l;
	    --mm;
	    t = abd(l, j);
	    if (l != mm) {
		abd(l, j) = abd(mm, j);
		abd(mm, j) = t;
	    }
	    kivran::unit::axpy(lm, t, abd.at(m + 1, k), abd.at(mm + 1, j));
	}
    }

    pivot(n) = n;
    if (abd(m, n) == 0.0) {
	info = n;
    }
    *INFO = info;
    return 0;
}
