/*
 * dbnorm.cpp --
 *
 *	The matrix norm of a band matrix consistent with the weighted
 *	max-norm of vectors: the full-matrix formula restricted to the band.
 */

#include <cmath>

#include "integrator/weighted_max.h"
#include "kivran/views.hpp"
#include "kivran/odesolv.h"

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDbnorm --
 *
 *	A is stored by diagonals: NRA rows by N columns, column-major, with
 *	element (i,j) of the matrix, j - MU <= i <= j + ML, at row
 *	i - j + MU + 1 of column j (main diagonal in row MU + 1).  W holds
 *	the reciprocal error weights.  Returns max over i of
 *	W(i) * sum_j |A(i,j)| / W(j), the sum running over the band columns
 *	max(1, i - ML) .. min(N, i + MU) in increasing order; 0 for N of 0
 *	or less.  A NaN row sum makes the result NaN.
 *
 *----------------------------------------------------------------------
 */

double
OdesolvDbnorm(const int *N, const double *A, const int *NRA, const int *ML,
	const int *MU, const double *W)
{
    using namespace kivran;
    const int n = *N;
    const int nra = *NRA;
    const int ml = *ML, mu = *MU;
    CDMat a{A, nra};
    CDVec w{W};

    double result = 0.0;
    for (int i = 1; i <= n; ++i) {
	int jFirst = (i - ml > 1) ? i - ml : 1;
	int jLast = (i + mu < n) ? i + mu : n;
	double sum = 0.0;
	for (int j = jFirst; j <= jLast; ++j) {
	    sum += std::fabs(a(i - j + mu + 1, j)) / w(j);
	}
	if (!foldMax(result, sum * w(i))) {
	    break;
	}
    }
    return result;
}
