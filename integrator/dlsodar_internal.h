/*
 * dlsodar_internal.h --
 *
 *	Private interface between the two halves of the driver: the entry
 *	and task loop (dlsodar.cpp) and the setup of a call that starts or
 *	changes a problem (dlsodar_setup.cpp).  One DriverCall record holds
 *	the call's arguments, copied into typed locals on entry, the three
 *	state blocks fetched once, and the few values that live for one call
 *	only.  It owns nothing: every array is the caller's.
 */

#ifndef KIVRAN_DLSODAR_INTERNAL_H
#define KIVRAN_DLSODAR_INTERNAL_H

#include "integrator/constants.h"
#include "kivran/odesolv.h"

namespace kivran {
namespace driver {

/*
 * The caller's RWORK or IWORK, by 1-based position.  at(): a position
 * that the layout has placed within the array.  get() and put(): the
 * optional inputs and outputs, which an array shorter than its header
 * does not reach (read as 0, not written).
 */
template <typename T>
struct CallerArray {
    T *base;
    int length;			/* LRW or LIW */

    T *at(int pos) const { return base + (pos - 1); }
    T get(int pos) const { return pos <= length ? base[pos - 1] : T(); }
    void put(int pos, T v) const
    {
	if (pos <= length) {
	    base[pos - 1] = v;
	}
    }
};

struct DriverCall {
    /* Arguments.  Scalars are copies; T and ISTATE are written back. */
    OdesolvDerivProc *f;
    int *neq;			/* passed unchanged to F, JAC and G */
    double *y;
    double t;
    double tout;
    int itol;
    const double *rtol;
    const double *atol;
    int itask;
    int istate;
    int iopt;
    CallerArray<double> rwork;	/* RWORK, LRW */
    CallerArray<int> iwork;	/* IWORK, LIW */
    OdesolvJacProc *jac;
    int jt;
    OdesolvRootProc *g;
    int ng;
    int *rootFlags;

    /* The calling thread's state blocks, fetched once on entry. */
    IntegratorState *is;
    SwitchingState *ss;
    RootState *rs;

    /* Values of this call only. */
    int startIstate;		/* ISTATE as passed in */
    int neqIn;			/* NEQ(1) */
    int ml, mu;			/* IWORK(1), IWORK(2) for JT 4 and 5 */
    double h0;			/* first step size (first call) */
    double tcrit;		/* RWORK(1) for ITASK 4 and 5 */
    bool tcritHit;		/* TCUR has reached TCRIT */
    int prevRoot;		/* ROOTFOUND when the continuation started */
};

/* How a phase of the call ended. */
enum class Flow {
    Proceed,			/* go on with the next phase */
    Returned			/* the call's outcome is set; return now */
};

/* What the entry checks decided. */
enum class EntryOutcome {
    Returned,			/* refused, or a first call with TOUT == T */
    Continue,			/* ISTATE 2: straight to the continuation */
    SetUp			/* ISTATE 1 or 3: checks and layout follow */
};

/* Setup phase (dlsodar_setup.cpp). */
EntryOutcome checkEntry(DriverCall &c);
Flow setUpInputs(DriverCall &c);	/* ISTATE 1 and 3 */
Flow finishChangedCall(DriverCall &c);	/* ISTATE 3, before continuing */
Flow initialiseProblem(DriverCall &c);	/* ISTATE 1, up to the first step */

/* Returns and shared steps (dlsodar.cpp). */
void refuse(DriverCall &c);		/* ISTATE -3, no optional outputs */
void returnInterrupted(DriverCall &c, int istate);
int rootCheck(DriverCall &c, int job);	/* ROOTCHECKRESULT */

/* Column 1 of the Nordsieck array, the solution at TCUR. */
inline double *
nordsieckAt(const DriverCall &c)
{
    return c.rwork.at(c.is->OFFNORDSIECK);
}

/* EWT, the reciprocal error weights. */
inline double *
ewtAt(const DriverCall &c)
{
    return c.rwork.at(c.is->OFFEWT);
}

/*
 * Stores sqrt(UNITROUND) at ITERMATRIX(1), the relative increment of the
 * difference-quotient Jacobians, when that position lies within RWORK.
 */
void storeIncrementFactor(DriverCall &c);

}   /* namespace driver */
}   /* namespace kivran */

#endif /* KIVRAN_DLSODAR_INTERNAL_H */
