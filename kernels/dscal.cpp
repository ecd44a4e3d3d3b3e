/*
 * dscal.cpp --
 *
 *	Strided vector scaling: DX := DA*DX.
 */

#include <cstddef>

#include "kivran/kernels.h"
#include "kernels/unit_loops.h"
#include "kernels/stride.h"

using kivran::firstOffset;

/*
 * Any other increment, those greater than 1 included.  With INCX = 0 the
 * one storage element is multiplied N times.
 */

static void
scaleStrided(int n, double da, double *dx, int incx)
{
    std::ptrdiff_t ix = firstOffset(n, incx);
    for (int k = 0; k < n; ++k) {
	dx[ix] = da * dx[ix];
	ix += incx;
    }
}

/*
 * OdesolvDScal --
 *
 *	DX := DA*DX over N logical elements; nothing happens when N <= 0.
 *	There is no shortcut for DA = 0.0: every element is multiplied, so
 *	an infinity becomes a NaN.  Returns 0.
 */

int
OdesolvDScal(const int *N, const double *DA, double *DX, const int *INCX)
{
    const int n = *N;
    if (n <= 0) {
	return 0;
    }
    const double da = *DA;
    const int incx = *INCX;
    if (incx == 1) {
	/* The body shared with the LU routines (unit_loops.h). */
	kivran::unit::scal(n, da, DX);
    } else {
	scaleStrided(n, da, DX, incx);
    }
    return 0;
}
