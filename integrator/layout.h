/*
 * layout.h --
 *
 *	Positions and lengths of the arrays inside the driver's RWORK and
 *	IWORK.  One function computes them, for the driver on every call that
 *	starts or changes a problem and for the Tcl layer when it sizes a
 *	solver's arrays.  Everything is computed in 64-bit arithmetic, so that
 *	a caller can tell when a length does not fit the driver's 32-bit
 *	length arguments.
 */

#ifndef KIVRAN_LAYOUT_H
#define KIVRAN_LAYOUT_H

#include <cstdint>

#include "integrator/constants.h"

namespace kivran {

struct WorkLayoutInput {
    std::int64_t neqCur;	/* NEQCUR, the current number of equations */
    std::int64_t yhLead;	/* YHLEAD, rows of the Nordsieck array */
    std::int64_t ng;		/* number of root functions */
    int jt;			/* Jacobian type 1, 2, 4, 5, 6 or 7 */
    std::int64_t ml, mu;	/* half-bandwidths (JT 4 and 5 only) */
    std::int64_t maxOrderAdams;	/* MXORDN */
    std::int64_t maxOrderBdf;	/* MXORDS */
    int method;			/* 1 Adams, 2 BDF: the current method */
};

/* All positions are 1-based, as in the driver's description. */
struct WorkLayout {
    std::int64_t offGLeft;	/* GLEFT, 21 */
    std::int64_t offGRight;	/* GRIGHT, 21 + NG */
    std::int64_t offGTrial;	/* GTRIAL, 21 + 2*NG */
    std::int64_t yhStart;	/* where the Nordsieck array belongs */
    std::int64_t offIterMatrix;	/* after a Nordsieck area sized for BDF */
    std::int64_t lenIterMatrix;	/* matrix storage plus its 2 scalars */
    std::int64_t lastAdams;	/* last position the Adams method uses */
    std::int64_t lastBdf;	/* last position the BDF method uses */
    std::int64_t lenRw;		/* RWORK needed for both methods */
    std::int64_t lenRwCur;	/* RWORK needed for the current method */
    std::int64_t lenIw;		/* IWORK needed for both methods */
    std::int64_t lenIwCur;	/* IWORK needed for the current method */
};

WorkLayout computeWorkLayout(const WorkLayoutInput &in);

/*
 * Position of EWT: after both methods' areas, or right after the current
 * method's area when RWORK is shorter than needed for both.
 */
std::int64_t ewtOffset(const WorkLayout &layout, std::int64_t lrw,
	std::int64_t neqCur);

/*
 * RWORK length needed for both methods at the default maximum orders, for
 * the Jacobian type JT and, with JT 4 or 5, the half-bandwidths ML and MU.
 */
std::int64_t defaultRworkLength(std::int64_t neq, std::int64_t ng, int jt,
	std::int64_t ml, std::int64_t mu);

/* RWORK and IWORK lengths a solver needs for both methods (JT 1 or 2). */
std::int64_t solverRworkLength(std::int64_t neq, std::int64_t ng);
std::int64_t solverIworkLength(std::int64_t neq);

}   /* namespace kivran */

#endif /* KIVRAN_LAYOUT_H */
