/*
 * drcheck.cpp --
 *
 *	Root checks of the driver: whether a root of one of the user's root
 *	functions g(t, y) has to be reported, at the start of a problem, at
 *	the start of a later driver call, and after every successful step.
 *
 *	The routine keeps the left end TLEFT of the part of the integration
 *	not yet searched, with g there in GLEFT, and searches the interval
 *	from TLEFT to the point the integration has reached (or to TOUT when
 *	that lies inside the last step) with the root location routine, by
 *	reverse communication: every trial point it names gets the solution
 *	there and g evaluated into GTRIAL.  Only roots strictly beyond the
 *	last reported point are ever reported: a search interval that is
 *	empty or points backwards yields "no root".
 *
 *	A root is a sign change, or a zero reached from a nonzero value.  A
 *	function that is zero where the search starts (left there by the
 *	previous root) and stays zero is no new root; it takes part in the
 *	search again once it has left zero.
 */

#include <cmath>

#include "blocks.h"
#include "counters.h"
#include "routines.h"
#include "kivran/views.hpp"

namespace {

using kivran::CDMat;
using kivran::DVec;

/* Everything one call works on: arguments, blocks and the resolution. */
struct RootCheck {
    OdesolvRootProc *g;
    int *neq;
    double *y;			/* Y(1..NEQCUR), the caller's vector */
    double *nordsieck;		/* first element of the Nordsieck array */
    int *yhLead;
    double *gLeft, *gRight, *gTrial;
    int *rootFlags;
    IntegratorState *is;
    RootState *rs;
    int ng;			/* NGSAVED */
    double rootTol;		/* resolution of the root location */
};

/*
 * Calls G at (t, Y) into gvals and counts the evaluation in NGE.  t is
 * passed through a local, so the callback never sees a block field.
 */
void
evalG(RootCheck &rc, double t, double *gvals)
{
    double tt = t;
    rc.g(rc.neq, &tt, rc.y, &rc.ng, gvals);
    kivran::bumpCounter(rc.rs->NGE, 1);
}

/* True when some g_i in gvals is exactly zero. */
bool
anyZero(const RootCheck &rc, const double *gvals)
{
    for (int i = 0; i < rc.ng; ++i) {
	if (std::fabs(gvals[i]) <= 0.0) {
	    return true;
	}
    }
    return false;
}

/*
 * Y := the solution at t.  Inside the last step (t strictly before TCUR
 * in the direction of integration) by interpolation; at or beyond TCUR,
 * which happens only for a point moved past a root at which g stays
 * zero, by the first-order Taylor step from TCUR,
 *	y(t) ~ column 1 + ((t - TCUR)/H) * column 2,
 * since column 2 holds H times the derivative there.  Interpolation would
 * refuse such a point and leave Y as it was.
 */
void
solutionAt(RootCheck &rc, double t)
{
    const IntegratorState *is = rc.is;
    if ((t - is->TCUR) * is->H < 0.0) {
	const int k = 0;
	int iflag = 0;
	kivran::interpolate(is, &t, &k, rc.nordsieck, rc.yhLead, rc.y, &iflag);
	return;
    }
    CDMat yh{rc.nordsieck, *rc.yhLead};
    DVec y{rc.y};
    const double s = (t - is->TCUR) / is->H;
    for (int i = 1; i <= is->NEQCUR; ++i) {
	y(i) = yh(i, 1) + s * yh(i, 2);
    }
}

/*
 * Start of a problem (TCUR is the initial point, Y the initial values).
 * Evaluates g there; a function that is exactly zero is stepped away from
 * by a small first-order Taylor step of at least a tenth of the first
 * step.  Returns ODESOLV_ROOTCHECK_AT_START when some g_i is still zero
 * afterwards.
 * Writes TLEFT, GLEFT, NGE and, after the move, Y.
 */
int
checkAtStart(RootCheck &rc)
{
    IntegratorState *is = rc.is;
    RootState *rs = rc.rs;
    rs->TLEFT = is->TCUR;
    evalG(rc, rs->TLEFT, rc.gLeft);
    rs->NGE = 1;
    if (!anyZero(rc, rc.gLeft)) {
	return ODESOLV_ROOTCHECK_NONE;
    }
    const double h = is->H;
    const double d = std::fmax(rc.rootTol / std::fabs(h), 0.1);
    rs->TLEFT = rs->TLEFT + d * h;
    CDMat yh{rc.nordsieck, *rc.yhLead};
    DVec y{rc.y};
    for (int i = 1; i <= is->NEQCUR; ++i) {
	y(i) = y(i) + d * yh(i, 2);
    }
    evalG(rc, rs->TLEFT, rc.gLeft);
    return anyZero(rc, rc.gLeft) ? ODESOLV_ROOTCHECK_AT_START
	    : ODESOLV_ROOTCHECK_NONE;
}

/*
 * After a return at a root (ROOTFOUND set): looks at g at that root once
 * more.  When some function is still exactly zero there, the search is
 * to start ROOTTOL further on, and g is evaluated there.  A function that
 * stays zero is not reported again: that would return at the same point
 * on every call for as long as it stays zero, and the integration would
 * never go on.  Its zero in GLEFT makes the interval search pass it over
 * until it has left zero.  Leaves TLEFT and GLEFT ready for the interval
 * search.
 */
void
recheckPreviousRoot(RootCheck &rc)
{
    IntegratorState *is = rc.is;
    RootState *rs = rc.rs;
    solutionAt(rc, rs->TLEFT);
    evalG(rc, rs->TLEFT, rc.gLeft);
    if (!anyZero(rc, rc.gLeft)) {
	return;
    }
    const double h = is->H;
    const double d = OdesolvD_sign(&rc.rootTol, &h);
    rs->TLEFT = rs->TLEFT + d;
    if ((rs->TLEFT - is->TCUR) * h < 0.0) {
	solutionAt(rc, rs->TLEFT);
    } else {
	/* Beyond the last step: extrapolate from the previous point. */
	CDMat yh{rc.nordsieck, *rc.yhLead};
	DVec y{rc.y};
	const double ratio = d / h;
	for (int i = 1; i <= is->NEQCUR; ++i) {
	    y(i) = y(i) + ratio * yh(i, 2);
	}
    }
    evalG(rc, rs->TLEFT, rc.gLeft);
}

/*
 * Searches the interval from TLEFT to its right end T1 (TCUR, or TOUT
 * when that lies inside the last step and the task stops there) for the
 * first root.  An interval that is empty or reversed has no root and is
 * not searched, and TLEFT stays where it is.  Nothing is evaluated for a
 * reversed interval, nor for a TOUT not beyond TLEFT; an interval to
 * TCUR that is empty (the last search ended at TCUR, but the driver
 * returned elsewhere, at TCRIT or after a refusal) still has g evaluated
 * and counted at TCUR, Y then holding the solution there, as every
 * search to TCUR does.  Without a root TLEFT moves to T1; with one TLEFT
 * becomes the root, Y the solution there, GLEFT g there and ROOTFLAGS
 * marks the functions concerned.
 */
int
searchInterval(RootCheck &rc)
{
    IntegratorState *is = rc.is;
    RootState *rs = rc.rs;
    const double h = is->H;
    const int itask = rs->ITASKSAVED;
    const bool toTcur = itask == ODESOLV_ITASK_ONE_STEP
	    || itask == ODESOLV_ITASK_OVERSHOOT
	    || itask == ODESOLV_ITASK_ONE_STEP_TCRIT
	    || (rs->TOUTSAVED - is->TCUR) * h >= 0.0;
    double t1 = toTcur ? is->TCUR : rs->TOUTSAVED;
    const double reach = (t1 - rs->TLEFT) * h;
    if (reach < 0.0 || (!toTcur && !(reach > 0.0))) {
	return ODESOLV_ROOTCHECK_NONE;
    }
    if (toTcur) {
	CDMat yh{rc.nordsieck, *rc.yhLead};
	DVec y{rc.y};
	for (int i = 1; i <= is->NEQCUR; ++i) {
	    y(i) = yh(i, 1);
	}
    } else {
	solutionAt(rc, t1);
    }
    evalG(rc, t1, rc.gRight);
    if (!(reach > 0.0)) {
	/* Empty: nothing lies between TLEFT and TCUR. */
	return ODESOLV_ROOTCHECK_NONE;
    }

    /* Reverse communication with the root location. */
    double x0 = rs->TLEFT;
    double x = t1;
    int searchFlag = ODESOLV_SEARCH_BEGIN;
    for (;;) {
	kivran::searchRoots(rs, &rc.ng, &rc.rootTol, &searchFlag, &x0, &t1,
		rc.gLeft, rc.gRight, rc.gTrial, &x, rc.rootFlags);
	if (searchFlag != ODESOLV_SEARCH_EVALUATE) {
	    break;
	}
	solutionAt(rc, x);
	evalG(rc, x, rc.gTrial);
    }

    rs->TLEFT = x;
    const int one = 1;
    OdesolvDcopy(&rc.ng, rc.gTrial, &one, rc.gLeft, &one);
    if (searchFlag == ODESOLV_SEARCH_NO_ROOT) {
	return ODESOLV_ROOTCHECK_NONE;
    }
    solutionAt(rc, x);
    return ODESOLV_ROOTCHECK_FOUND;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * kivran::checkRoots --
 *
 *	Root checks for the driver.  JOB 1: at the start of a problem;
 *	ROOTCHECKRESULT -1 when some g_i is zero at the initial point and
 *	stays zero after a small step away (Y then holds the moved values).
 *	JOB 2: at the start of a later driver call, before any step; JOB 3:
 *	after a successful step.  For JOB 2 and 3, ROOTCHECKRESULT 1 means
 *	a root to report: TLEFT holds it, Y the solution there, GLEFT g
 *	there and ROOTFLAGS(i) is 1 for each function with a root; else 0.
 *	Y is used as work space in every case.
 *
 *	Reads TCUR, H, UNITROUND, NEQCUR; ROOTFOUND, ITASKSAVED,
 *	TOUTSAVED, TLASTRETURN, NGSAVED.  Writes TLEFT and NGE, and
 *	GLEFT, GRIGHT, GTRIAL in RWORK.  The fields are those of IS and RS.
 *
 *----------------------------------------------------------------------
 */

void
kivran::checkRoots(IntegratorState *is, RootState *rs, const int *JOB,
	OdesolvRootProc *G, int *NEQ, double *Y, double *NORDSIECK,
	int *YHLEAD, double *GLEFT, double *GRIGHT, double *GTRIAL,
	int *ROOTFLAGS, int *ROOTCHECKRESULT)
{
    const int job = *JOB;

    RootCheck rc{G, NEQ, Y, NORDSIECK, YHLEAD, GLEFT, GRIGHT, GTRIAL,
	    ROOTFLAGS, is, rs, rs->NGSAVED,
	    (std::fabs(is->TCUR) + std::fabs(is->H)) * is->UNITROUND * 100.0};
    for (int i = 0; i < rc.ng; ++i) {
	ROOTFLAGS[i] = 0;
    }

    int result = ODESOLV_ROOTCHECK_NONE;
    switch (job) {
    case ODESOLV_ROOTJOB_START:
	result = checkAtStart(rc);
	break;
    case ODESOLV_ROOTJOB_CALL:
	if (rs->ROOTFOUND != 0) {
	    recheckPreviousRoot(rc);
	}
	/* Nothing of the last step is left unsearched after a return at
	 * TCUR itself. */
	if (is->TCUR == rs->TLASTRETURN) {
	    break;
	}
	result = searchInterval(rc);
	break;
    default:
	result = searchInterval(rc);
	break;
    }
    *ROOTCHECKRESULT = result;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDrcheck --
 *
 *	The root checks of kivran::checkRoots on the calling thread's
 *	blocks.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDrcheck(const int *JOB, OdesolvRootProc *G, int *NEQ, double *Y,
	double *NORDSIECK, int *YHLEAD, double *GLEFT, double *GRIGHT,
	double *GTRIAL, int *ROOTFLAGS, int *ROOTCHECKRESULT)
{
    IntegratorState *is = kivran::currentIntegratorState();
    RootState *rs = kivran::currentRootState();
    kivran::checkRoots(is, rs, JOB, G, NEQ, Y, NORDSIECK, YHLEAD, GLEFT,
	    GRIGHT, GTRIAL, ROOTFLAGS, ROOTCHECKRESULT);
    return 0;
}
