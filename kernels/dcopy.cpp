/*
 * dcopy.cpp --
 *
 *	Strided vector copy: DY := DX.
 */

#include <cstddef>

#include "kivran/kernels.h"
#include "kernels/stride.h"

using kivran::firstOffset;

/*
 * Elements per group of the unit-stride loop (four SSE2 registers); the
 * group body is written out for this many.
 */
static constexpr int kGroup = 8;

/*
 * Unit stride: the leading n mod kGroup elements one by one, then groups
 * whose loads all precede their stores, which lets the compiler move a
 * group through vector registers.  DX and DY must be the same vector or
 * not overlap.
 */

static void
copyUnit(int n, const double *dx, double *dy)
{
    const int lead = n % kGroup;
    for (int i = 0; i < lead; ++i) {
	dy[i] = dx[i];
    }
    for (int i = lead; i < n; i += kGroup) {
	const double x0 = dx[i], x1 = dx[i + 1], x2 = dx[i + 2], x3 = dx[i + 3];
	const double x4 = dx[i + 4], x5 = dx[i + 5], x6 = dx[i + 6];
	const double x7 = dx[i + 7];
	dy[i] = x0;
	dy[i + 1] = x1;
	dy[i + 2] = x2;
	dy[i + 3] = x3;
	dy[i + 4] = x4;
	dy[i + 5] = x5;
	dy[i + 6] = x6;
	dy[i + 7] = x7;
    }
}

/*
 * Any other pair of increments, equal ones greater than 1 included:
 * logical element k of DX goes to logical element k of DY, k = 1..n in
 * order (so with INCY = 0 the last element copied is the one that stays).
 */

static void
copyStrided(int n, const double *dx, int incx, double *dy, int incy)
{
    std::ptrdiff_t ix = firstOffset(n, incx);
    std::ptrdiff_t iy = firstOffset(n, incy);
    for (int k = 0; k < n; ++k) {
	dy[iy] = dx[ix];
	ix += incx;
	iy += incy;
    }
}

/*
 * OdesolvDcopy --
 *
 *	DY := DX over N logical elements; nothing happens when N <= 0.
 *	Values are copied as they are (no test on them).  Returns 0.
 */

int
OdesolvDcopy(const int *N, const double *DX, const int *INCX, double *DY,
	const int *INCY)
{
    const int n = *N;
    if (n <= 0) {
	return 0;
    }
    const int incx = *INCX;
    const int incy = *INCY;
    if (incx == 1 && incy == 1) {
	copyUnit(n, DX, DY);
    } else {
	copyStrided(n, DX, incx, DY, incy);
    }
    return 0;
}
