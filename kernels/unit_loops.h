/*
 * unit_loops.h --
 *
 *	The unit-stride bodies of the vector kernels (update, scaling, dot
 *	product, largest magnitude), shared by the exported kernels and the
 *	LU factorisations and solves.  An elimination step on a small
 *	system touches two or three elements per column; called through the
 *	exported by-address routines, the call costs more than the
 *	arithmetic.  Inlined from here, the LU routines perform exactly the
 *	operations of the exported kernels, on the same values in the same
 *	order, so pivots, factors and solutions do not depend on which path
 *	was taken.
 *
 *	Header-only and internal: nothing here is exported.
 */

#ifndef KIVRAN_UNIT_LOOPS_H
#define KIVRAN_UNIT_LOOPS_H

#include <cmath>

namespace kivran {
namespace unit {

/*
 * Elements per group of the unrolled loops (two SSE2 registers); the
 * group bodies are written out for this many.
 */
constexpr int kGroup = 4;

/*
 * dy := da*dx + dy over n elements; nothing when n <= 0, and dy is left
 * untouched when da is 0.0 (even where dx holds infinities or NaNs).
 *
 * The leading n mod kGroup elements go one by one, the rest in groups of
 * kGroup consecutive elements.  Within a group every load precedes every
 * store, so that the compiler may carry the group in vector registers
 * without proving that the two vectors are distinct; each element still
 * receives exactly da*x + y, so the grouping changes no result.  dx and
 * dy must be the same vector or not overlap.
 */
inline void
axpy(int n, double da, const double *dx, double *dy)
{
    if (n <= 0 || da == 0.0) {
	return;
    }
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
 * dx := da*dx over n elements; nothing when n <= 0.  No shortcut for
 * da = 0.0: every element is multiplied, so an infinity becomes a NaN.
 */
inline void
scal(int n, double da, double *dx)
{
    if (n <= 0) {
	return;
    }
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
 * The sum of dx[i]*dy[i] over n elements, 0.0 when n <= 0.  The products
 * of a group are independent and may be formed side by side in vector
 * registers, but they enter the single running sum (started at 0.0) one
 * at a time in storage order: floating-point addition is not
 * associative, and the sum must not depend on the path taken.
 */
inline double
dot(int n, const double *dx, const double *dy)
{
    double sum = 0.0;
    if (n <= 0) {
	return sum;
    }
    const int lead = n % kGroup;
    for (int i = 0; i < lead; ++i) {
	sum = sum + dx[i] * dy[i];
    }
    for (int i = lead; i < n; i += kGroup) {
	const double p0 = dx[i] * dy[i];
	const double p1 = dx[i + 1] * dy[i + 1];
	const double p2 = dx[i + 2] * dy[i + 2];
	const double p3 = dx[i + 3] * dy[i + 3];
	sum = sum + p0;
	sum = sum + p1;
	sum = sum + p2;
	sum = sum + p3;
    }
    return sum;
}

/*
 * The position (1..n) of the first element whose magnitude no other
 * exceeds, 0 when n <= 0.  Only a strictly greater magnitude replaces the
 * one remembered, so ties go to the lowest position and a NaN is never
 * chosen unless it is element 1.
 */
inline int
largestMagnitude(int n, const double *dx)
{
    if (n <= 0) {
	return 0;
    }
    int best = 1;
    double largest = std::fabs(dx[0]);
    for (int k = 2; k <= n; ++k) {
	const double magnitude = std::fabs(dx[k - 1]);
	if (magnitude > largest) {
	    best = k;
	    largest = magnitude;
	}
    }
    return best;
}

}   /* namespace unit */
}   /* namespace kivran */

#endif /* KIVRAN_UNIT_LOOPS_H */
