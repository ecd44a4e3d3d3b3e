/*
 * dewset.cpp --
 *
 *	Error weights from the tolerances and the current solution.
 */

#include <cmath>

#include "kivran/views.hpp"
#include "kivran/odesolv.h"

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDewset --
 *
 *	EWT(i) := R*|YCUR(i)| + T for i = 1..N, where ITOL says which of the
 *	tolerances are scalars (only element 1 read) and which are arrays:
 *	ITOL 1 both scalar, 2 ATOL an array, 3 RTOL an array, 4 both arrays;
 *	any other value acts as 1.  Tests nothing: weights that are not
 *	positive are the caller's concern.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDewset(const int *N, const int *ITOL, const double *RTOL,
	const double *ATOL, const double *YCUR, double *EWT)
{
    using namespace kivran;
    const int n = *N;
    const int itol = *ITOL;
    const bool rtolArray = (itol == 3 || itol == 4);
    const bool atolArray = (itol == 2 || itol == 4);
    CDVec rtol{RTOL}, atol{ATOL}, ycur{YCUR};
    DVec ewt{EWT};

    for (int i = 1; i <= n; ++i) {
	double r = rtol(rtolArray ? i : 1);
	double t = atol(atolArray ? i : 1);
	ewt(i) = r * std::fabs(ycur(i)) + t;
    }
    return 0;
}
