/*
 * ddot.cpp --
 *
 *	Strided dot product: the sum over k of DX(k)*DY(k).
 */

#include <cstddef>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kernels/stride.h"

using kivran::firstOffset;

/*
 * Any other pair of increments, equal ones greater than 1 included: the
 * products of logical elements k are added for k = 1..n in order.
 */

static double
dotStrided(int n, const double *dx, int incx, const double *dy, int incy)
{
    double sum = 0.0;
    std::ptrdiff_t ix = firstOffset(n, incx);
    std::ptrdiff_t iy = firstOffset(n, incy);
    for (int k = 0; k < n; ++k) {
	sum = sum + dx[ix] * dy[iy];
	ix += incx;
	iy += incy;
    }
    return sum;
}

/*
 * OdesolvDdot --
 *
 *	Returns the dot product of N logical elements of DX and DY, one
 *	running sum started at 0.0 in logical order; 0.0 when N <= 0.
 */

double
OdesolvDdot(const int *N, const double *DX, const int *INCX,
	const double *DY, const int *INCY)
{
    const int n = *N;
    if (n <= 0) {
	return 0.0;
    }
    const int incx = *INCX;
    const int incy = *INCY;
    if (incx == 1 && incy == 1) {
	/* The body shared with the LU routines (unit_loops.h). */
	return kivran::unit::dot(n, DX, DY);
    }
    return dotStrided(n, DX, incx, DY, incy);
}
