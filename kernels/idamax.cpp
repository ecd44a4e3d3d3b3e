/*
 * idamax.cpp --
 *
 *	Logical position of the element of largest magnitude of a strided
 *	vector: the pivot search of both LU factorisations.
 */

#include <cmath>
#include <cstddef>

#include "kivran/kernels.h"
#include "kernels/stride.h"

using kivran::firstOffset;

/*
 * OdesolvIdamax --
 *
 *	Returns the logical position (1..N) of the first element whose
 *	magnitude is not exceeded by any other, 0 when N <= 0.  Only a
 *	strictly greater magnitude replaces the one remembered, so ties go
 *	to the lowest logical position and a NaN is never chosen unless it
 *	is logical element 1.  With a negative increment logical element 1
 *	is the one at the far end of the storage.
 */

int
OdesolvIdamax(const int *N, const double *DX, const int *INCX)
{
    const int n = *N;
    if (n <= 0) {
	return 0;
    }
    if (n == 1) {
	return 1;
    }
    const int incx = *INCX;
    std::ptrdiff_t ix = firstOffset(n, incx);
    int best = 1;
    double largest = std::fabs(DX[ix]);
    for (int k = 2; k <= n; ++k) {
	ix += incx;
	const double magnitude = std::fabs(DX[ix]);
	if (magnitude > largest) {
	    best = k;
	    largest = magnitude;
	}
    }
    return best;
}
