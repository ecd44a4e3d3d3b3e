/*
 * dlsodar.cpp --
 *
 *	The integrator's public entry point and its task loop.  A call goes
 *	through these phases:
 *
 *	  entry        checks made on every call (dlsodar_setup.cpp);
 *	  setup        ISTATE 1 and 3: arguments, optional inputs, layout,
 *	               tolerances; ISTATE 1 also starts the problem;
 *	  continuation ISTATE 2 and 3: a pending root, a task already done,
 *	               the approach to TCRIT;
 *	  step loop    loop head (pending switch, step count, weights),
 *	               accuracy test, vanishing-step warning, one step,
 *	               switch bookkeeping, root check, task test.
 *
 *	The call ends in one of a few ways, each a small helper below: at
 *	TOUT (interpolated), at TCUR, at a root, interrupted (the solution at
 *	TCUR and a negative ISTATE), or refused (ISTATE -3, nothing written
 *	but the message).  A success never hands back a solution that is not
 *	finite.
 *
 *	Nothing here allocates or owns anything with a destructor: a
 *	callback may leave through these frames by a non-local exit.
 */

#include <climits>
#include <cmath>
#include <cstdint>

#include "blocks.h"
#include "counters.h"
#include "dlsodar_internal.h"
#include "messages.h"
#include "routines.h"
#include "kivran/views.hpp"

namespace kivran {
namespace driver {

namespace {

/* Where the step loop is entered. */
enum class LoopEntry {
    Head,			/* before a step of a continuing problem */
    AccuracyTest		/* first step of a problem: weights are set */
};

/*
 * The optional outputs, written at the end of every return with results,
 * and TLASTRETURN := the T returned.
 */
void
writeOptionalOutputs(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const SwitchingState *ss = c.ss;
    c.rwork.put(ODESOLV_RW_HU, is->HU);
    c.rwork.put(ODESOLV_RW_HCUR, is->H);
    c.rwork.put(ODESOLV_RW_TCUR, is->TCUR);
    c.rwork.put(ODESOLV_RW_TSW, ss->TSW);
    c.iwork.put(ODESOLV_IW_NGE, c.rs->NGE);
    c.iwork.put(ODESOLV_IW_NST, is->NST);
    c.iwork.put(ODESOLV_IW_NFE, is->NFE);
    c.iwork.put(ODESOLV_IW_NJE, is->NJE);
    c.iwork.put(ODESOLV_IW_NQU, is->NQU);
    c.iwork.put(ODESOLV_IW_NQCUR, is->NQCUR);
    c.iwork.put(ODESOLV_IW_MUSED, ss->MUSED);
    c.iwork.put(ODESOLV_IW_MCUR, is->METHOD);
    c.rs->TLASTRETURN = c.t;
}

/*
 * Y := column 1 of the Nordsieck array (NEQCUR values).  A call with
 * ISTATE 3 may pass an RWORK too short for the array it has (the -7
 * return of the layout): when the column no longer lies within LRW, Y is
 * left as the caller passed it.
 */
void
copySolutionAtTcur(DriverCall &c)
{
    const int n = c.is->NEQCUR;
    const std::int64_t first = c.is->OFFNORDSIECK;
    const std::int64_t lrw = c.rwork.length;
    if (first < 1 || first + n - 1 > lrw) {
	return;
    }
    const int one = 1;
    OdesolvDcopy(&n, nordsieckAt(c), &one, c.y, &one);
}

/* True when v(1..n) holds only finite numbers. */
bool
allFinite(const double *v, int n)
{
    for (int i = 0; i < n; ++i) {
	if (!std::isfinite(v[i])) {
	    return false;
	}
    }
    return true;
}

/*
 * IWORK(16) := the component with the largest weighted local error of
 * the failed step, |CORRACC(i)| over its error weight; the first of equal
 * maxima, 1 when all are zero.
 */
void
storeLargestErrorComponent(DriverCall &c)
{
    const IntegratorState *is = c.is;
    CDVec acc{c.rwork.at(is->OFFCORRACC)};
    CDVec ewt{ewtAt(c)};
    double largest = 0.0;
    int imxer = 1;
    for (int i = 1; i <= is->NEQCUR; ++i) {
	const double errsize = std::fabs(acc(i) * ewt(i));
	if (errsize > largest) {
	    largest = errsize;
	    imxer = i;
	}
    }
    c.iwork.put(ODESOLV_IW_IMXER, imxer);
}

/*
 * A step that failed (or produced a solution that is not finite): the
 * message of the failure, IMXER, and an interrupted return at TCUR.  An
 * error-test failure gives ISTATE -4; a convergence failure, an
 * unrecoverable failure of the matrix routines and a non-finite result
 * all give ISTATE -5.
 */
void
returnStepFailure(DriverCall &c, bool errorTest)
{
    const IntegratorState *is = c.is;
    if (errorTest) {
	recordMessage<MessageId::ErrorTestFailed>(is->TCUR, is->H);
    } else {
	recordMessage<MessageId::ConvergenceFailed>(is->TCUR, is->H);
    }
    storeLargestErrorComponent(c);
    returnInterrupted(c, errorTest ? ODESOLV_ISTATE_ERROR_TEST
	    : ODESOLV_ISTATE_CONVERGENCE);
}

/*
 * Return at TCUR: Y := column 1, T := TCUR, or TCRIT for ITASK 4 and 5
 * when TCUR has reached it; ISTATE 2.
 */
void
returnAtTcur(DriverCall &c)
{
    const IntegratorState *is = c.is;
    copySolutionAtTcur(c);
    if (!allFinite(c.y, is->NEQCUR)) {
	returnStepFailure(c, false);
	return;
    }
    c.t = is->TCUR;
    if ((c.itask == ODESOLV_ITASK_NORMAL_TCRIT
		|| c.itask == ODESOLV_ITASK_ONE_STEP_TCRIT) && c.tcritHit) {
	c.t = c.tcrit;
    }
    c.istate = ODESOLV_ISTATE_CONTINUE;
    writeOptionalOutputs(c);
}

/*
 * Return at TOUT: Y := the solution interpolated at TOUT, T := TOUT,
 * ISTATE 2.  When the interpolation refuses TOUT (it has recorded its
 * own messages) or gives values that are not finite, the call is refused
 * with message 27 instead.
 */
void
returnAtTout(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const int k = 0;
    int iflag = 0;
    interpolate(is, &c.tout, &k, nordsieckAt(c), &is->YHLEAD, c.y, &iflag);
    if (iflag != 0 || !allFinite(c.y, is->NEQCUR)) {
	recordMessage<MessageId::IntdyTrouble>(c.itask, c.tout);
	refuse(c);
	return;
    }
    c.t = c.tout;
    c.istate = ODESOLV_ISTATE_CONTINUE;
    writeOptionalOutputs(c);
}

/*
 * Return at a root: the root checks have left the root in TLEFT, the
 * solution there in Y and the functions concerned in ROOTFLAGS.
 */
void
returnAtRoot(DriverCall &c)
{
    RootState *rs = c.rs;
    if (!allFinite(c.y, c.is->NEQCUR)) {
	rs->ROOTFOUND = 0;
	returnStepFailure(c, false);
	return;
    }
    rs->ROOTFOUND = 1;
    c.t = rs->TLEFT;
    c.istate = ODESOLV_ISTATE_CHANGED;
    writeOptionalOutputs(c);
}

/* TCRITHIT: TCUR within 100 units of roundoff of TCRIT. */
void
updateTcritHit(DriverCall &c)
{
    const IntegratorState *is = c.is;
    c.tcritHit = std::fabs(is->TCUR - c.tcrit)
	    <= 100.0 * is->UNITROUND * (std::fabs(is->TCUR) + std::fabs(is->H));
}

/*
 * When the next step, enlarged by a few units of roundoff, would pass
 * TCRIT, shortens H to a little less than the distance to TCRIT and tells
 * the step routine that only H changed (unless it already expects more).
 */
void
shortenStepForTcrit(DriverCall &c, bool allowStartMode)
{
    IntegratorState *is = c.is;
    const double u = is->UNITROUND;
    if ((is->TCUR + is->H * (1.0 + 4.0 * u) - c.tcrit) * is->H > 0.0) {
	is->H = (c.tcrit - is->TCUR) * (1.0 - 4.0 * u);
	if (allowStartMode && is->STARTMODE >= ODESOLV_START_PROBLEM) {
	    is->STARTMODE = ODESOLV_START_NEW_H;
	}
    }
}

/*
 * ITASK 4 and 5 on a continuation call: returns at TCUR when TCRIT has
 * been reached, or with ITASK 5 when the step that ended at the last
 * root has not been reported yet; else prepares the next step.
 */
Flow
approachTcrit(DriverCall &c)
{
    const IntegratorState *is = c.is;
    updateTcritHit(c);
    const bool unreportedStep = c.prevRoot == 1
	    && c.rs->TLASTRETURN != is->TCUR
	    && c.itask == ODESOLV_ITASK_ONE_STEP_TCRIT;
    if (unreportedStep || c.tcritHit) {
	returnAtTcur(c);
	return Flow::Returned;
    }
    shortenStepForTcrit(c, c.startIstate == ODESOLV_ISTATE_CONTINUE);
    return Flow::Proceed;
}

/*
 * Start of a continuation call (ISTATE 2, and ISTATE 3 after its setup):
 * a root pending beyond the last one, a step not yet reported, a task
 * already done, the checks of TOUT and TCRIT.  Returns Flow::Proceed when
 * steps are to be taken.
 */
Flow
continueProblem(DriverCall &c)
{
    IntegratorState *is = c.is;
    RootState *rs = c.rs;
    const double h = is->H;

    is->NSTCALLSTART = is->NST;
    c.prevRoot = rs->ROOTFOUND;
    if (rs->NGSAVED != 0) {
	if (c.itask == ODESOLV_ITASK_NORMAL
		|| c.itask == ODESOLV_ITASK_NORMAL_TCRIT) {
	    rs->TOUTSAVED = c.tout;
	}
	if (rootCheck(c, ODESOLV_ROOTJOB_CALL) == ODESOLV_ROOTCHECK_FOUND) {
	    returnAtRoot(c);
	    return Flow::Returned;
	}
    }
    rs->ROOTFOUND = 0;
    if (c.prevRoot == 1 && rs->TLASTRETURN != is->TCUR
	    && c.itask == ODESOLV_ITASK_ONE_STEP) {
	/* The step that ended beyond the root has not been reported. */
	returnAtTcur(c);
	return Flow::Returned;
    }

    switch (c.itask) {
    case ODESOLV_ITASK_NORMAL:
	if (!((is->TCUR - c.tout) * h < 0.0)) {
	    returnAtTout(c);
	    return Flow::Returned;
	}
	return Flow::Proceed;
    case ODESOLV_ITASK_ONE_STEP:
	return Flow::Proceed;
    case ODESOLV_ITASK_OVERSHOOT: {
	const double tback =
		is->TCUR - is->HU * (1.0 + 100.0 * is->UNITROUND);
	if ((tback - c.tout) * h > 0.0) {
	    recordMessage<MessageId::ToutBehindTback>(c.itask, c.tout, tback);
	    refuse(c);
	    return Flow::Returned;
	}
	if ((is->TCUR - c.tout) * h < 0.0) {
	    return Flow::Proceed;
	}
	returnAtTcur(c);
	return Flow::Returned;
    }
    case ODESOLV_ITASK_NORMAL_TCRIT:
	c.tcrit = c.rwork.get(ODESOLV_RW_TCRIT);
	if ((is->TCUR - c.tcrit) * h > 0.0) {
	    recordMessage<MessageId::TcritBehindTcur>(c.tcrit, is->TCUR);
	    refuse(c);
	    return Flow::Returned;
	}
	if ((c.tcrit - c.tout) * h < 0.0) {
	    recordMessage<MessageId::TcritBehindTout>(c.tcrit, c.tout);
	    refuse(c);
	    return Flow::Returned;
	}
	if (!((is->TCUR - c.tout) * h < 0.0)) {
	    returnAtTout(c);
	    return Flow::Returned;
	}
	return approachTcrit(c);
    default: /* ODESOLV_ITASK_ONE_STEP_TCRIT */
	c.tcrit = c.rwork.get(ODESOLV_RW_TCRIT);
	if ((is->TCUR - c.tcrit) * h > 0.0) {
	    recordMessage<MessageId::TcritBehindTcur>(c.tcrit, is->TCUR);
	    refuse(c);
	    return Flow::Returned;
	}
	return approachTcrit(c);
    }
}

/*
 * NST - NSTCALLSTART >= MXSTEP, with the difference taken in unsigned
 * arithmetic so that it stays right when the step counter wraps.
 */
bool
stepLimitReached(const IntegratorState *is)
{
    if (is->MXSTEP <= 0) {
	return true;
    }
    return countsSince(is->NST, is->NSTCALLSTART)
	    >= static_cast<unsigned int>(is->MXSTEP);
}

/*
 * Loop head, before every step but the first of a problem: a method
 * switch that the work arrays cannot follow (ISTATE -7), the step limit
 * of the call (ISTATE -1), and the error weights from the current
 * solution (ISTATE -6 when one is not positive).
 */
Flow
prepareStep(DriverCall &c)
{
    IntegratorState *is = c.is;
    const SwitchingState *ss = c.ss;

    if (is->METHOD != ss->MUSED) {
	if (ss->RWORKSHORT == 1) {
	    recordMessage<MessageId::RworkTooShortNow>(is->TCUR);
	    returnInterrupted(c, ODESOLV_ISTATE_WORK_SHORT);
	    return Flow::Returned;
	}
	if (ss->IWORKSHORT == 1) {
	    recordMessage<MessageId::IworkTooShortNow>(is->TCUR);
	    returnInterrupted(c, ODESOLV_ISTATE_WORK_SHORT);
	    return Flow::Returned;
	}
    }
    if (stepLimitReached(is)) {
	recordMessage<MessageId::MxstepReached>(is->MXSTEP, is->TCUR);
	returnInterrupted(c, ODESOLV_ISTATE_EXCESS_WORK);
	return Flow::Returned;
    }

    const int n = is->NEQCUR;
    OdesolvDewset(&n, &c.itol, c.rtol, c.atol, nordsieckAt(c), ewtAt(c));
    DVec ewt{ewtAt(c)};
    for (int i = 1; i <= n; ++i) {
	if (!(ewt(i) > 0.0)) {
	    recordMessage<MessageId::WeightNotPositive>(i, is->TCUR, ewt(i));
	    returnInterrupted(c, ODESOLV_ISTATE_ZERO_WEIGHT);
	    return Flow::Returned;
	}
	ewt(i) = 1.0 / ewt(i);
    }
    return Flow::Proceed;
}

/*
 * Accuracy test: TOLSF, the unit roundoff times the weighted norm of the
 * solution, above 1 means the tolerances are below what the machine's
 * precision can give.  Reported doubled in RWORK(14); before the first
 * step the call is refused (message 26), later it is interrupted
 * (message 203, ISTATE -2).
 */
Flow
checkAttainableAccuracy(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const int n = is->NEQCUR;
    double tolsf = is->UNITROUND * OdesolvDmmorm(&n, nordsieckAt(c), ewtAt(c));
    if (!(tolsf > 1.0)) {
	return Flow::Proceed;
    }
    tolsf = tolsf * 2.0;
    c.rwork.put(ODESOLV_RW_TOLSF, tolsf);
    /* "No step taken yet" is asked of INITDONE, not of NST == 0: the step
     * counter reads 0 again after 2^32 steps. */
    if (is->INITDONE == 0) {
	recordMessage<MessageId::AccuracyAtStart>(tolsf);
	refuse(c);
    } else {
	recordMessage<MessageId::TooMuchAccuracy>(is->TCUR, tolsf);
	returnInterrupted(c, ODESOLV_ISTATE_EXCESS_ACCURACY);
    }
    return Flow::Returned;
}

/*
 * Warns, at most MXHNIL times per problem, when H is so small against
 * TCUR that TCUR + H rounds to TCUR; the step is attempted all the same.
 */
void
warnIfStepVanishes(DriverCall &c)
{
    IntegratorState *is = c.is;
    const double tnew = is->TCUR + is->H;
    if (tnew != is->TCUR) {
	return;
    }
    if (is->HNILCOUNT < INT_MAX) {
	is->HNILCOUNT += 1;
    }
    if (is->HNILCOUNT > is->MXHNIL) {
	return;
    }
    recordMessage<MessageId::HnilWarning>(is->TCUR, is->H);
    if (is->HNILCOUNT == is->MXHNIL) {
	recordMessage<MessageId::HnilLimit>(is->MXHNIL);
    }
}

/*
 * One call of the step routine.  Every negative STEPRESULT is a failure
 * (ISTATE -4 for the error test, -5 otherwise); so is a step that the
 * step routine accepted with a solution that is not finite.
 */
Flow
callStepRoutine(DriverCall &c)
{
    IntegratorState *is = c.is;
    double *nordsieck = nordsieckAt(c);
    /* Under the Adams method with a short RWORK the matrix area may lie
     * beyond the array; the step routine does not use it then. */
    double *iterMatrix = (is->OFFITERMATRIX <= c.rwork.length)
	    ? c.rwork.at(is->OFFITERMATRIX) : nullptr;
    /* The integrator's own matrix routines (null), on the call's blocks. */
    kivran::advanceOneStep(is, c.ss, c.neq, c.y, nordsieck, &is->YHLEAD,
	    nordsieck, ewtAt(c), c.rwork.at(is->OFFSAVEDF),
	    c.rwork.at(is->OFFCORRACC), iterMatrix, c.iwork.base, c.f, c.jac, nullptr);

    const int result = is->STEPRESULT;
    if (result < 0) {
	returnStepFailure(c, result == ODESOLV_STEP_ERROR_TEST);
	return Flow::Returned;
    }
    if (!allFinite(nordsieck, is->NEQCUR)) {
	returnStepFailure(c, false);
	return Flow::Returned;
    }
    return Flow::Proceed;
}

/*
 * After a step in which the step routine switched methods: TSW, the
 * maximum order of the new method, the increment factor of the
 * difference-quotient Jacobians for BDF, the marks that the work arrays
 * may now be too short, the start mode for new coefficients, and with
 * IXPR the messages 105 or 106 and 107.
 */
void
noteMethodSwitch(DriverCall &c)
{
    IntegratorState *is = c.is;
    SwitchingState *ss = c.ss;
    ss->TSW = is->TCUR;
    if (is->METHOD == ODESOLV_METHOD_BDF) {
	is->MAXORDER = ss->MXORDS;
	storeIncrementFactor(c);
    } else {
	is->MAXORDER = ss->MXORDN;
    }
    ss->RWORKSHORT = (ss->RWORKSHORT < 1) ? ss->RWORKSHORT : 1;
    ss->IWORKSHORT = (ss->IWORKSHORT < 1) ? ss->IWORKSHORT : 1;
    is->STARTMODE = ODESOLV_START_CHANGED;
    if (ss->IXPR != 0) {
	if (is->METHOD == ODESOLV_METHOD_BDF) {
	    recordMessage<MessageId::SwitchToBdf>();
	} else {
	    recordMessage<MessageId::SwitchToAdams>();
	}
	recordMessage<MessageId::SwitchDetails>(is->NST, is->TCUR, is->H);
    }
}

/*
 * After a successful step: switch bookkeeping, the root check, and the
 * test whether the task is done.  Returns Flow::Proceed for another step.
 */
Flow
finishStep(DriverCall &c)
{
    IntegratorState *is = c.is;
    is->INITDONE = 1;
    if (is->METHOD != c.ss->MUSED) {
	noteMethodSwitch(c);
    }
    if (c.rs->NGSAVED != 0
	    && rootCheck(c, ODESOLV_ROOTJOB_STEP) == ODESOLV_ROOTCHECK_FOUND) {
	returnAtRoot(c);
	return Flow::Returned;
    }

    const bool toutReached = !((is->TCUR - c.tout) * is->H < 0.0);
    switch (c.itask) {
    case ODESOLV_ITASK_NORMAL:
	if (!toutReached) {
	    return Flow::Proceed;
	}
	returnAtTout(c);
	return Flow::Returned;
    case ODESOLV_ITASK_ONE_STEP:
	returnAtTcur(c);
	return Flow::Returned;
    case ODESOLV_ITASK_OVERSHOOT:
	if (!toutReached) {
	    return Flow::Proceed;
	}
	returnAtTcur(c);
	return Flow::Returned;
    case ODESOLV_ITASK_NORMAL_TCRIT:
	if (toutReached) {
	    returnAtTout(c);
	    return Flow::Returned;
	}
	updateTcritHit(c);
	if (c.tcritHit) {
	    returnAtTcur(c);
	    return Flow::Returned;
	}
	shortenStepForTcrit(c, true);
	return Flow::Proceed;
    default: /* ODESOLV_ITASK_ONE_STEP_TCRIT */
	updateTcritHit(c);
	returnAtTcur(c);
	return Flow::Returned;
    }
}

/* The step loop; every way out of it has set the call's outcome. */
void
integrate(DriverCall &c, LoopEntry entry)
{
    for (;;) {
	if (entry == LoopEntry::Head && prepareStep(c) == Flow::Returned) {
	    return;
	}
	entry = LoopEntry::Head;
	if (checkAttainableAccuracy(c) == Flow::Returned) {
	    return;
	}
	warnIfStepVanishes(c);
	if (callStepRoutine(c) == Flow::Returned || finishStep(c) == Flow::Returned) {
	    return;
	}
    }
}

/* The phases of one call, as the header of this file lists them. */
void
runCall(DriverCall &c)
{
    switch (checkEntry(c)) {
    case EntryOutcome::Returned:
	return;
    case EntryOutcome::Continue:
	if (continueProblem(c) == Flow::Proceed) {
	    integrate(c, LoopEntry::Head);
	}
	return;
    case EntryOutcome::SetUp:
	break;
    }
    if (setUpInputs(c) == Flow::Returned) {
	return;
    }
    if (c.startIstate == ODESOLV_ISTATE_START) {
	if (initialiseProblem(c) == Flow::Proceed) {
	    integrate(c, LoopEntry::AccuracyTest);
	}
	return;
    }
    if (finishChangedCall(c) == Flow::Proceed
	    && continueProblem(c) == Flow::Proceed) {
	integrate(c, LoopEntry::Head);
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * refuse, returnInterrupted, rootCheck --
 *
 *	Shared with the setup.  refuse: ISTATE -3, nothing else written.
 *	returnInterrupted: Y := column 1, T := TCUR, the given ISTATE and
 *	the optional outputs.  rootCheck: runs the root checks with JOB on
 *	the call's arrays and returns ROOTCHECKRESULT.
 *
 *----------------------------------------------------------------------
 */

void
refuse(DriverCall &c)
{
    c.istate = ODESOLV_ISTATE_ILLEGAL_INPUT;
}

void
returnInterrupted(DriverCall &c, int istate)
{
    copySolutionAtTcur(c);
    c.t = c.is->TCUR;
    c.istate = istate;
    writeOptionalOutputs(c);
}

int
rootCheck(DriverCall &c, int job)
{
    const RootState *rs = c.rs;
    int result = 0;
    checkRoots(c.is, c.rs, &job, c.g, c.neq, c.y, nordsieckAt(c),
	    &c.is->YHLEAD, c.rwork.at(rs->OFFGLEFT), c.rwork.at(rs->OFFGRIGHT),
	    c.rwork.at(rs->OFFGTRIAL), c.rootFlags, &result);
    return result;
}

}   /* namespace driver */
}   /* namespace kivran */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDlsodar --
 *
 *	Integrates dy/dt = f(t, y) for NEQ(1) equations from T towards TOUT
 *	with automatic switching between the Adams and BDF methods, and
 *	stops at roots of the NG functions g(t, y).  ISTATE 1 starts a
 *	problem, 2 continues it, 3 continues after changed inputs; on return
 *	ISTATE tells the outcome (2 task done, 3 root found, negative a
 *	failure) and Y, T the solution reached.  The state of the problem
 *	lives in the calling thread's three state blocks, which the caller
 *	binds; messages are recorded in the thread's message object.
 *	Optional inputs and outputs are in RWORK(1..20) and IWORK(1..20).
 *	Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDlsodar(OdesolvDerivProc *F, int *NEQ, double *Y, double *T,
	double *TOUT, int *ITOL, double *RTOL, double *ATOL, int *ITASK,
	int *ISTATE, int *IOPT, double *RWORK, int *LRW, int *IWORK,
	int *LIW, OdesolvJacProc *JAC, int *JT, OdesolvRootProc *G, int *NG,
	int *ROOTFLAGS)
{
    using namespace kivran::driver;
    DriverCall c{};
    c.is = kivran::currentIntegratorState();
    c.ss = kivran::currentSwitchingState();
    c.rs = kivran::currentRootState();

    c.f = F;
    c.neq = NEQ;
    c.y = Y;
    c.t = *T;
    c.tout = *TOUT;
    c.itol = *ITOL;
    c.rtol = RTOL;
    c.atol = ATOL;
    c.itask = *ITASK;
    c.istate = *ISTATE;
    c.iopt = *IOPT;
    c.rwork = CallerArray<double>{RWORK, *LRW};
    c.iwork = CallerArray<int>{IWORK, *LIW};
    c.jac = JAC;
    c.jt = *JT;
    c.g = G;
    c.ng = *NG;
    c.rootFlags = ROOTFLAGS;
    c.startIstate = c.istate;
    c.neqIn = NEQ[0];

    runCall(c);

    *T = c.t;
    *ISTATE = c.istate;
    return 0;
}
