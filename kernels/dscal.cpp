/*
 * dscal.cpp --
 *
 *	Strided vector scaling: DX := DA*DX.
 */

#include <cstddef>

#include "kivran/odesolv.h"

/*
 * Elements per group of the unit-stride loop (two SSE2 registers); the
 * group body is written out for this many.
 */
static constexpr int kGroup = 4;

/*
 * Storage offset of logical element 1 of a walk of n elements by inc: a
 * negative increment walks the storage from its far end back to element 1.
 */

static std::ptrdiff_t
firstOffset(int n, int inc)
{
    return (inc < 0) ? static_cast<std::ptrdiff_t>(1 - n) * inc : 0;
}

/* Unit stride: the leading n mod kGroup elements, then whole groups. */

static void
scaleUnit(int n, double da, double *dx)
{
    const int lead = n % kGroup;
    for (int i = 0; i < lead; ++i) {
	dx[i] = da * dx[i];
    }
    for (int i = lead; i < n; i += kGroup) {
	const double x0 = dx[i], x1 = dx[i + 1], x2 = dx[i + 2], x3 = dx[i + 3];
	dx[i] = da * x0;
	dx[i + 1] = da * x1;
	dx[i + 2] = da * x2;
	dx[i + 3] = da * x3;
    }
}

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
	scaleUnit(n, da, DX);
    } else {
	scaleStrided(n, da, DX, incx);
    }
    return 0;
}
