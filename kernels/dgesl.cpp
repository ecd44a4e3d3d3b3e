/*
 * dgesl.cpp --
 *
 *	Solution of A*x = b or trans(A)*x = b with the factors left by
 *	OdesolvDgefa.  The column updates and dot products are the
 *	unit-stride kernel bodies, inlined (unit_loops.h).
 */

#include <utility>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kivran/views.hpp"

using kivran::CDMat;
using kivran::CIVec;
using kivran::DVec;

/*
 * A*x = b.  Forward: apply the interchanges and elimination steps in the
 * order of the factorisation (b := L^-1 b).  Back: solve U x = b by
 * columns, subtracting each new x(k) times column k of U from the rows
 * above it.
 */

static void
solvePlain(const CDMat &a, int n, const CIVec &pivot, const DVec &b)
{
    for (int k = 1; k <= n - 1; ++k) {
	const int l = pivot(k);
	double t = b(l);
	if (l != k) {
	    b(l) = b(k);
	    b(k) = t;
	}
	kivran::unit::axpy(n - k, t, a.at(k + 1, k), b.at(k + 1));
    }
    for (int k = n; k >= 1; --k) {
	b(k) = b(k) / a(k, k);
	kivran::unit::axpy(k - 1, -b(k), a.at(1, k), b.at(1));
    }
}

/*
 * trans(A)*x = b, with A = L*U: first trans(U) y = b by forward
 * substitution (row k of trans(U) is column k of U), then
 * trans(L) x = y, undoing the elimination steps and interchanges in
 * reverse order.
 */

static void
solveTransposed(const CDMat &a, int n, const CIVec &pivot, const DVec &b)
{
    for (int k = 1; k <= n; ++k) {
	const double t = kivran::unit::dot(k - 1, a.at(1, k), b.at(1));
	b(k) = (b(k) - t) / a(k, k);
    }
    for (int k = n - 1; k >= 1; --k) {
	b(k) = b(k) + kivran::unit::dot(n - k, a.at(k + 1, k), b.at(k + 1));
	const int l = pivot(k);
	if (l != k) {
	    std::swap(b(l), b(k));
	}
    }
}

/*
 * OdesolvDgesl --
 *
 *	Overwrites B with the solution of A*x = B (JOB = 0) or of
 *	trans(A)*x = B (JOB non-zero), A and PIVOTIDX as left by
 *	OdesolvDgefa with INFO = 0 (a zero pivot would be divided by).
 *	Returns 0.
 */

int
OdesolvDgesl(const double *A, const int *LDA, const int *N,
	const int *PIVOTIDX, double *B, const int *JOB)
{
    const int lda = *LDA;
    const int n = *N;
    const int job = *JOB;
    const CDMat a{A, lda};
    const CIVec pivot{PIVOTIDX};
    const DVec b{B};

    if (n < 1) {
	return 0;
    }
    if (job == 0) {
	solvePlain(a, n, pivot, b);
    } else {
	solveTransposed(a, n, pivot, b);
    }
    return 0;
}
