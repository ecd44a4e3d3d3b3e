/*
 * dumach.cpp --
 *
 *	Unit roundoff of double precision, found by experiment, and the
 *	addition helper that makes the experiment honest.
 */

#include "kivran/kernels.h"

/*
 * OdesolvDumsum --
 *
 *	C := A + B, the sum rounded to a stored double.  The sum passes
 *	through a volatile double so that it is written to memory as a
 *	double: on hardware that adds in a wider format, a sum kept in a
 *	register would make 1 + U look different from 1 for U far below the
 *	double's roundoff.  Returns 0.
 */

int
OdesolvDumsum(const double *A, const double *B, double *C)
{
    volatile double sum = *A + *B;
    *C = sum;
    return 0;
}

/*
 * OdesolvDumach --
 *
 *	Returns the unit roundoff: halve U until 1 + U, rounded to double,
 *	equals 1, and return twice the last U.  With IEEE doubles and
 *	rounding to nearest the loop stops at U = 2^-53 (1 + 2^-53 is a tie
 *	that rounds to the even neighbour 1) and the result is 2^-52.
 */

double
OdesolvDumach(void)
{
    const double one = 1.0;
    double u = 1.0;
    double comp = 0.0;
    do {
	u = u * 0.5;
	OdesolvDumsum(&one, &u, &comp);
    } while (comp != 1.0);
    return 2.0 * u;
}
