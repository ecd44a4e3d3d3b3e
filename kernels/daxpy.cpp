/*
 * daxpy.cpp --
 *
 *	Strided vector update: DY := DA*DX + DY.  The elimination steps of
 *	both LU factorisations and their solves spend their time here.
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

/*
 * Unit stride.  The leading n mod kGroup elements go one by one, the rest
 * in groups of kGroup consecutive elements.  Within a group every load
 * precedes every store, so that the compiler may carry the group in
 * vector registers without proving that the two vectors are distinct;
 * each element still receives exactly da*x + y, so the grouping changes
 * no result.  DX and DY must be the same vector or not overlap.
 */

static void
updateUnit(int n, double da, const double *dx, double *dy)
{
    const int lead = n % kGroup;
    for (int i = 0; i < lead; ++i) {
	dy[i] = da * dx[i] + dy[i];
    }
    for (int i = lead; i < n; i += kGroup) {
	const double x0 = dx[i], x1 = dx[i + 1], x2 = dx[i + 2], x3 = dx[i + 3];
	const double y0 = dy[i], y1 = dy[i + 1], y2 = dy[i + 2], y3 = dy[i + 3];
	dy[i] = da * x0 + y0;
	dy[i + 1] = da * x1 + y1;
	dy[i + 2] = da * x2 + y2;
	dy[i + 3] = da * x3 + y3;
    }
}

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
	updateUnit(n, da, DX, DY);
    } else {
	updateStrided(n, da, DX, incx, DY, incy);
    }
    return 0;
}
