/*
 * dgbsl.cpp --
 *
 *	Solution of A*x = b or trans(A)*x = b with the band factors left by
 *	OdesolvDgbfa (band storage with M = ML + MU + 1 the diagonal row).
 *	The column updates and dot products are the unit-stride kernel
 *	bodies, inlined (unit_loops.h).
 */

#include <algorithm>
#include <utility>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kivran/views.hpp"

using kivran::CDMat;
using kivran::CIVec;
using kivran::DVec;

/*
 * A*x = b.  Forward: the interchanges and elimination steps in factor
 * order, each touching at most ML rows below k.  Back: U x = b by
 * columns; column k of U reaches at most M - 1 rows above the diagonal.
 */

static void
solvePlain(const CDMat &abd, int n, int ml, int mu, const CIVec &pivot,
	const DVec &b)
{
    const int m = ml + mu + 1;

    if (ml != 0 && n >= 2) {
	for (int k = 1; k <= n - 1; ++k) {
	    const int lm = std::min(ml, n - k);
	    const int l = pivot(k);
	    const double t = b(l);
	    if (l != k) {
		b(l) = b(k);
		b(k) = t;
	    }
	    kivran::unit::axpy(lm, t, abd.at(m + 1, k), b.at(k + 1));
	}
    }

    for (int k = n; k >= 1; --k) {
	b(k) = b(k) / abd(m, k);
	const int lm = std::min(k, m) - 1;
	const int la = m - lm;
	const int lb = k - lm;
	kivran::unit::axpy(lm, -b(k), abd.at(la, k), b.at(lb));
    }
}

/*
 * trans(A)*x = b: trans(U) y = b by forward substitution over the band
 * of each column of U, then trans(L) x = y, undoing the elimination
 * steps and interchanges in reverse order.
 */

static void
solveTransposed(const CDMat &abd, int n, int ml, int mu, const CIVec &pivot,
	const DVec &b)
{
    const int m = ml + mu + 1;

    for (int k = 1; k <= n; ++k) {
	const int lm = std::min(k, m) - 1;
	const int la = m - lm;
	const int lb = k - lm;
	const double t = kivran::unit::dot(lm, abd.at(la, k), b.at(lb));
	b(k) = (b(k) - t) / abd(m, k);
    }

    if (ml != 0 && n >= 2) {
	for (int k = n - 1; k >= 1; --k) {
	    const int lm = std::min(ml, n - k);
	    b(k) = b(k) + kivran::unit::dot(lm, abd.at(m + 1, k), b.at(k + 1));
	    const int l = pivot(k);
	    if (l != k) {
		std::swap(b(l), b(k));
	    }
	}
    }
}

/*
 * OdesolvDgbsl --
 *
 *	Overwrites B with the solution of A*x = B (JOB = 0) or of
 *	trans(A)*x = B (JOB non-zero), BANDMAT and PIVOTIDX as left by
 *	OdesolvDgbfa with INFO = 0.  Returns 0.
 */

int
OdesolvDgbsl(const double *BANDMAT, const int *LDA, const int *N,
	const int *ML, const int *MU, const int *PIVOTIDX, double *B,
	const int *JOB)
{
    const int lda = *LDA;
    const int n = *N;
    const int ml = *ML;
    const int mu = *MU;
    const int job = *JOB;
    const CDMat abd{BANDMAT, lda};
    const CIVec pivot{PIVOTIDX};
    const DVec b{B};

    if (n < 1) {
	return 0;
    }
    if (job == 0) {
	solvePlain(abd, n, ml, mu, pivot, b);
    } else {
	solveTransposed(abd, n, ml, mu, pivot, b);
    }
    return 0;
}
