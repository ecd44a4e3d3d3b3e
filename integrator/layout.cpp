/*
 * layout.cpp --
 *
 *	The work-array layout of the driver (see layout.h).
 */

#include "layout.h"

#include <algorithm>

#include "integrator/jacobian_kind.h"
#include "kivran/odesolv.h"

namespace kivran {

// Both methods' areas start at yhStart and overlap, so the total takes the larger end, not the
// sum. With neqCur = yhLead = 3, ng = 0, a full matrix and orders 12 and 5, lastAdams is 59 and
// lastBdf 49, so lenRw is 59 + 9 = 68.
WorkLayout
computeWorkLayout(const WorkLayoutInput &in)
{
    WorkLayout w;

    w.offGLeft = kOptionalSlots + 1;
    w.offGRight = w.offGLeft + in.ng;
    w.offGTrial = w.offGLeft + 2 * in.ng;
    w.yhStart = w.offGLeft + 3 * in.ng;
    w.offIterMatrix = w.yhStart + (in.maxOrderBdf + 1) * in.yhLead;
    /* The two scalars, then the matrix: a sparse one lives in its record. */
    if (isBandKind(in.jt)) {
	// The second ml rows leave room for the fill-in that row pivoting creates in a band
	// factorization.
	w.lenIterMatrix = (2 * in.ml + in.mu + 1) * in.neqCur + 2;
    } else if (isSparseKind(in.jt)) {
	w.lenIterMatrix = 2;
    } else {
	w.lenIterMatrix = in.neqCur * in.neqCur + 2;
    }
    w.lastAdams = w.yhStart + (in.maxOrderAdams + 1) * in.yhLead - 1;
    w.lastBdf = w.offIterMatrix + w.lenIterMatrix - 1;
    w.lenRw = std::max(w.lastAdams, w.lastBdf) + 3 * in.neqCur;
    w.lenRwCur = (in.method == ODESOLV_METHOD_BDF ? w.lastBdf : w.lastAdams)
	    + 3 * in.neqCur;
    w.lenIw = kOptionalSlots + in.neqCur;
    w.lenIwCur = (in.method == ODESOLV_METHOD_BDF) ? w.lenIw : kOptionalSlots;
    return w;
}

std::int64_t
ewtOffset(const WorkLayout &layout, std::int64_t lrw, std::int64_t neqCur)
{
    // With room for both methods, EWT's position does not depend on which one is current.
    if (lrw < layout.lenRw) {
	return layout.lenRwCur - 3 * neqCur + 1;
    }
    return std::max(layout.lastAdams, layout.lastBdf) + 1;
}

std::int64_t
defaultRworkLength(std::int64_t neq, std::int64_t ng, int jt,
	std::int64_t ml, std::int64_t mu)
{
    // The method given here affects only the current-method lengths, not lenRw.
    WorkLayoutInput in{neq, neq, ng, jt, ml, mu, kMaxOrderAdams, kMaxOrderBdf,
	    ODESOLV_METHOD_ADAMS};
    return computeWorkLayout(in).lenRw;
}

std::int64_t
solverRworkLength(std::int64_t neq, std::int64_t ng)
{
    // The zero half-bandwidths go unread for a full matrix.
    return defaultRworkLength(neq, ng, ODESOLV_JT_FULL_DQ, 0, 0);
}

std::int64_t
solverIworkLength(std::int64_t neq)
{
    return kOptionalSlots + neq;
}

}   /* namespace kivran */
