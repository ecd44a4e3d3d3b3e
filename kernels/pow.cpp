/*
 * pow.cpp --
 *
 *	Real and integer powers.
 */

#include <cmath>

#include "kivran/kernels.h"

/*
 * OdesolvPow_dd --
 *
 *	Returns A raised to the real power B: the math library's pow,
 *	unchanged (so a negative A with a non-integer B gives a NaN).
 */

double
OdesolvPow_dd(const double *A, const double *B)
{
    return std::pow(*A, *B);
}

/*
 * OdesolvPow_di --
 *
 *	Returns A raised to the integer power N by repeated squaring: the
 *	bits of |N| are read from the lowest up, X holding A^(2^i) when bit
 *	i is read, and P collecting the X of every set bit.  N = 0 gives 1.0
 *	whatever A is (0, infinity and NaN included).  A negative N inverts
 *	A first, so +0.0 to a negative power is +infinity.  |N| is taken in
 *	unsigned arithmetic, where the most negative integer has a magnitude.
 */

double
OdesolvPow_di(const double *A, const int *N)
{
    const int n = *N;
    if (n == 0) {
	return 1.0;
    }
    double x = *A;
    unsigned int m = static_cast<unsigned int>(n);
    if (n < 0) {
	x = 1.0 / x;
	m = 0u - m;
    }
    double p = 1.0;
    for (;;) {
	if ((m & 1u) != 0u) {
	    p = p * x;
	}
	m >>= 1;
	if (m == 0u) {
	    return p;
	}
	x = x * x;
    }
}
