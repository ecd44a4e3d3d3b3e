/*
 * daxpy.cpp --
 *
 *	Strided vector update: DY := DA*DX + DY.  The unit-stride body is
 *	the one the LU factorisations and solves inline (unit_loops.h).
 */

#include <cstddef>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kernels/stride.h"

using kivran::firstOffset;

/*
 * Any other pair of increments, equal ones greater than 1 included (both
 * walks then start at storage element 1): logical element k of DX pairs
 * with logical element k of DY, k = 1..n in order.
 */

static void
updateStrided(int n, double da, const double *dx, int incx, double *dy,
	int incy)
{
    std::ptrdiff_t ix = firstOffset(n, incx);
    std::ptrdiff_t iy = firstOffset(n, incy);
    for (int k = 0; k < n; ++k) {
	dy[iy] = da * dx[ix] + dy[iy];
	ix += incx;
	iy += incy;
    }
}

/*
 * OdesolvDaxpy --
 *
 *	DY := DA*DX + DY over N logical elements.  Nothing is read or written
 *	when N <= 0, and DY is left untouched when DA is 0.0 (even where DX
 *	holds infinities or NaNs).  Returns 0.
 */

int
OdesolvDaxpy(const int *N, const double *DA, const double *DX,
	const int *INCX, double *DY, const int *INCY)
{
    const int n = *N;
    if (n <= 0) {
	return 0;
    }
    const double da = *DA;
    if (da == 0.0) {
	return 0;
    }
    const int incx = *INCX;
    const int incy = *INCY;
    if (incx == 1 && incy == 1) {
	/* The body shared with the LU routines (unit_loops.h). */
	kivran::unit::axpy(n, da, DX, DY);
    } else {
	updateStrided(n, da, DX, incx, DY, incy);
    }
    return 0;
}
