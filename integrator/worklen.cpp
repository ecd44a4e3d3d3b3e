/*
 * worklen.cpp --
 *
 *	The work-array lengths a native caller passes as LRW and LIW, from
 *	the same layout the driver lays out on every call that starts or
 *	changes a problem (layout.h), so that no caller computes them by hand.
 */

#include <climits>
#include <cstdint>

#include "jacobian_kind.h"
#include "kivran/odesolv.h"
#include "layout.h"

namespace {

/* A length as the driver's 32-bit argument, or 0 when it does not fit. */
int
asLength(std::int64_t len)
{
    return (len > INT_MAX) ? 0 : static_cast<int>(len);
}

/* A half-bandwidth the driver accepts: 0 .. NEQ - 1. */
bool
validHalfBandwidth(int width, int neq)
{
    return width >= 0 && width < neq;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvLenrw --
 *
 *	RWORK length needed for both methods at the default maximum orders
 *	(12 Adams, 5 BDF; smaller maximum orders need no more), for NEQ
 *	equations, NG root functions and the Jacobian type JT; ML and MU,
 *	the half-bandwidths, are read for JT 4 and 5 only; JT 6 and 7 keep
 *	their matrix in the sparse record, so RWORK needs no matrix area
 *	for them.  The driver reports the same length in IWORK(17).  Returns
 *	0 for inputs the driver refuses (NEQ < 1, NG < 0, JT not 1, 2, 4, 5,
 *	6 or 7, a half-bandwidth outside 0 .. NEQ - 1) and when the length
 *	exceeds the largest 32-bit integer.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvLenrw(const int *NEQ, const int *NG, const int *JT, const int *ML,
	const int *MU)
{
    const int neq = *NEQ, ng = *NG, jt = *JT;
    if (neq < 1 || ng < 0) {
	return 0;
    }
    int ml = 0, mu = 0;
    if (kivran::isBandKind(jt)) {
	ml = *ML;
	mu = *MU;
	if (!validHalfBandwidth(ml, neq) || !validHalfBandwidth(mu, neq)) {
	    return 0;
	}
    } else if (!kivran::isMatrixKind(jt)) {
	return 0;
    }
    return asLength(kivran::defaultRworkLength(neq, ng, jt, ml, mu));
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvLeniw --
 *
 *	IWORK length needed for both methods for NEQ equations (the same for
 *	every Jacobian type), as the driver reports in IWORK(18).  Returns 0
 *	when NEQ < 1 or the length exceeds the largest 32-bit integer.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvLeniw(const int *NEQ)
{
    const int neq = *NEQ;
    if (neq < 1) {
	return 0;
    }
    return asLength(kivran::solverIworkLength(neq));
}
