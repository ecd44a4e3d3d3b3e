/*
 * d_sign.cpp --
 *
 *	Sign transfer: |A| with the sign of B.
 */

#include <cmath>

#include "kivran/kernels.h"

/*
 * A B of -0.0 counts as non-negative and gives +|A|; a B that is not a
 * number gives -|A|.
 */

double
OdesolvD_sign(const double *A, const double *B)
{
    double x = std::fabs(*A);
    return (*B >= 0.0) ? x : -x;
}
