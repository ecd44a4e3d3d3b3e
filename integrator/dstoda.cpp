/*
 * dstoda.cpp --
 *
 *	The step core: one step of the Nordsieck-array integrator.  A call
 *	advances TCUR by H: it predicts by the Pascal triangle update,
 *	corrects by functional iteration (Adams) or by a chord Newton
 *	iteration with the iteration matrix (BDF), tests the local error, and
 *	on failure retracts the prediction and retries with a smaller step or
 *	a lower order, all within the call.  What follows an accepted step
 *	(method switching, the next order and step size) is decided by the
 *	control half in dstoda_control.cpp.
 *
 *	The call is one retry loop over attempts:
 *
 *	    start mode (first call, changed parameters, changed H)
 *	    for (;;) {
 *		predict
 *		corrector (re-forming an old matrix once when it fails)
 *		    failed: retract, cut H by 4, retry      or end with -2/-3
 *		error test
 *		    passed: accept, let the control half choose, finish
 *		    failed: retract, new order/H, retry     or end with -1
 *	    }
 *
 *	Every acceptance is written as "the estimate is at most its bound",
 *	so that a NaN or infinite correction or estimate fails the test it
 *	reaches and the ordinary recovery runs.  A rescale that would leave
 *	H zero or non-finite is not made: the call then ends as it would at
 *	HMIN on that path, or, after an accepted step, keeps H unchanged.
 *
 *	Nothing is allocated and no frame owns anything with a destructor:
 *	F, JAC and the matrix routines may leave by a non-local exit.
 */

#include <cmath>
#include <cstddef>

#include "integrator/blocks.h"
#include "integrator/dstoda_internal.h"
#include "integrator/routines.h"

namespace kivran {
namespace step {

namespace {

/* Stability bound of the Adams method of order k = 1..12. */
constexpr double kAdamsStability[kMaxOrderAdams] = {
    0.5, 0.575, 0.55, 0.45, 0.35, 0.25, 0.2, 0.15, 0.1, 0.075, 0.05, 0.025
};

/* F at the current TCUR, into fOut.  T is passed as a copy so that the
 * callback cannot move TCUR. */
inline void
evaluateF(StepWork &w, double *yIn, double *fOut)
{
    double t = w.is->TCUR;
    w.f(w.neqArg, &t, yIn, fOut);
    bumpCounter(w.is->NFE, 1);
}

/* Y := column 1 of the Nordsieck array. */
inline void
loadPredictedY(StepWork &w)
{
    const DVec col1 = w.z.col(1);
    for (int i = 1; i <= w.n; ++i) {
	w.y(i) = col1(i);
    }
}

/*
 * Predict: multiply the Nordsieck array by the Pascal triangle matrix,
 * Z(p) += Z(p + YHLEAD) for k = 1..q over the flat positions
 * (q-k)*YHLEAD+1 .. q*YHLEAD.  Afterwards column j holds the sum over
 * m >= j of binomial(m-1, j-1) times the old column m: the Taylor
 * expansion of every scaled derivative over one step.  All YHLEAD rows
 * are updated.  Indices below are 0-based offsets into the flat array.
 */
template <bool Forward>
void
pascalSweep(StepWork &w)
{
    double *zp = w.zFlat.base;
    const std::ptrdiff_t ld = w.ld;
    const int q = w.is->NQCUR;
    const std::ptrdiff_t top = static_cast<std::ptrdiff_t>(q) * ld;
    for (int k = 1; k <= q; ++k) {
	for (std::ptrdiff_t p = (q - k) * ld; p < top; ++p) {
	    if constexpr (Forward) {
		zp[p] += zp[p + ld];
	    } else {
		zp[p] -= zp[p + ld];
	    }
	}
    }
}

void
predict(StepWork &w)
{
    pascalSweep<true>(w);
}

/* Retract: the same triangle with subtraction, undoing the prediction. */
void
retract(StepWork &w)
{
    pascalSweep<false>(w);
}

/*
 * Rescale the Nordsieck array to a step H*STEPRATIO: column j is
 * multiplied by STEPRATIO^(j-1).  The ratio is first limited: from below
 * by HMIN (only when asked, and only when HMIN is positive), from above
 * by RATIOMAX and by HMAX, and under the Adams method by the stability
 * bound sm1(q)/HLIPEST (SWITCHFLAG records whether that cut applied).
 * Sets H, JACRATIO, STEPSTOCHANGE := L and w.stepRatio.  A ratio that
 * is not a number, or that would leave H zero or non-finite, is refused:
 * nothing is changed.
 */
enum class Rescale {
    Done,
    Refused
};

Rescale
rescale(StepWork &w, bool hminFloor)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    const double absH = std::fabs(is->H);
    double ratio = w.stepRatio;

    /* A ratio that is not a number would leave H NaN; refuse it before
     * the stability cut below could turn it into a large increase. */
    if (std::isnan(ratio)) {
	return Rescale::Refused;
    }

    if (hminFloor && is->HMIN > 0.0) {
	const double floorRatio = is->HMIN / absH;
	if (ratio < floorRatio) {
	    ratio = floorRatio;
	}
    }
    if (is->RATIOMAX < ratio) {
	ratio = is->RATIOMAX;
    }
    const double overHmax = absH * is->HMAXINV * ratio;
    ratio = ratio / (overHmax > 1.0 ? overHmax : 1.0);

    int switchFlag = ss->SWITCHFLAG;
    if (is->METHOD == ODESOLV_METHOD_ADAMS) {
	double hLip = absH * ss->JACNORMLAST;
	if (hLip < kHLipFloor) {
	    hLip = kHLipFloor;
	}
	w.hLipEst = hLip;
	switchFlag = 0;
	const double bound = adamsStabilityBound(is->NQCUR);
	if (!(ratio * hLip * kStabilitySlack < bound)) {
	    ratio = bound / hLip;
	    switchFlag = 1;
	}
    }

    const double newH = is->H * ratio;
    if (newH == 0.0 || !std::isfinite(newH)) {
	return Rescale::Refused;
    }

    const int L = is->NCOEF;
    double r = 1.0;
    for (int j = 2; j <= L; ++j) {
	r *= ratio;
	const DVec col = w.z.col(j);
	for (int i = 1; i <= w.n; ++i) {
	    col(i) *= r;
	}
    }
    is->H = newH;
    is->JACRATIO *= ratio;
    is->STEPSTOCHANGE = L;
    ss->SWITCHFLAG = switchFlag;
    w.stepRatio = ratio;
    return Rescale::Done;
}

/* ----------------------------------------------------------------------
 * Start modes.
 * ---------------------------------------------------------------------- */

/*
 * First call of a problem: the step counters and limits, the stiffness
 * coefficients of both families (each converts an error estimate at
 * order i into the size of the order-i term), the Adams tables, order 1.
 */
void
prepareFirstStep(StepWork &w)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;

    is->NCOEFMAX = is->MAXORDER + 1;
    is->NQCUR = 1;
    is->NCOEF = 2;
    is->STEPSTOCHANGE = 2;
    is->RATIOMAX = kRatioMaxStart;
    is->JACRATIO = 0.0;
    is->LZERO = 1.0;
    is->CONVRATE = kConvRateStart;
    is->HPREV = is->H;
    is->NSTLASTJAC = 0;
    is->JACUPDATE = is->ITERKIND;
    ss->SWITCHCOUNT = kSwitchDelay;
    ss->SWITCHFLAG = 0;
    ss->JACNORMEST = 0.0;
    ss->JACNORMLAST = 0.0;
    ss->SWITCHRATIO = kSwitchRatio;

    const CDMat lTab{is->LCOEFTAB, kLCoefRows};
    const int bdf = ODESOLV_METHOD_BDF;
    OdesolvDcfode(&bdf, is->LCOEFTAB, is->TESTCOEFTAB);
    for (int i = 1; i <= kMaxOrderBdf; ++i) {
	ss->STIFFCOEFBDF[i - 1] = testCoef(is, 2, i) * lTab(i + 1, i);
    }
    const int adams = ODESOLV_METHOD_ADAMS;
    OdesolvDcfode(&adams, is->LCOEFTAB, is->TESTCOEFTAB);
    for (int i = 1; i <= kMaxOrderAdams; ++i) {
	ss->STIFFCOEFADAMS[i - 1] = testCoef(is, 2, i) * lTab(i + 1, i);
    }
    loadCoefficients(w);
}

/*
 * The caller changed METHOD, MAXORDER, ITERKIND or other parameters: a
 * new matrix, a new column count, and after a change of family its
 * tables and coefficients.  A pending save of the correction for the
 * increase test (STEPSTOCHANGE 1) is put off by one step, since the
 * saved column may no longer be valid.
 */
void
changedParameters(StepWork &w)
{
    IntegratorState *is = w.is;
    is->JACUPDATE = is->ITERKIND;
    is->NCOEFMAX = is->MAXORDER + 1;
    if (is->STEPSTOCHANGE == 1) {
	is->STEPSTOCHANGE = 2;
    }
    if (is->METHOD == w.ss->MUSED) {
	return;
    }
    OdesolvDcfode(&is->METHOD, is->LCOEFTAB, is->TESTCOEFTAB);
    is->STEPSTOCHANGE = is->NCOEF;
    loadCoefficients(w);
}

/*
 * The caller changed H: the array is still scaled for HPREV, so it is
 * rescaled by H/HPREV (without the HMIN floor).  If that rescale is
 * refused, the step is taken with HPREV.
 */
void
callerChangedH(StepWork &w)
{
    IntegratorState *is = w.is;
    if (is->H == is->HPREV) {
	return;
    }
    w.stepRatio = is->H / is->HPREV;
    is->H = is->HPREV;
    (void)rescale(w, false);
}

/* ----------------------------------------------------------------------
 * Prediction and corrector.
 * ---------------------------------------------------------------------- */

/*
 * Decide whether the iteration matrix is due (H*l0 drifted, or too many
 * steps since it was formed), advance TCUR and predict.
 */
void
beginPrediction(StepWork &w)
{
    IntegratorState *is = w.is;
    if (!(std::fabs(is->JACRATIO - 1.0) <= is->JACCHANGEMAX)) {
	is->JACUPDATE = is->ITERKIND;
    }
    /* Age of the matrix as a wrap-safe difference of the counters. */
    if (countsSince(is->NST, is->NSTLASTJAC)
	    >= static_cast<unsigned int>(is->MAXSTEPSJAC)) {
	is->JACUPDATE = is->ITERKIND;
    }
    is->TCUR = is->TCUR + is->H;
    predict(w);
    w.predNorm = weightedNorm(w, w.z.at(1, 1));
}

/*
 * One functional-iteration increment: SAVEDF := H*f - column 2, the
 * corrected column-2 value; its difference from CORRACC is the change of
 * this iteration.  Y := column 1 + l0*SAVEDF, CORRACC := SAVEDF.
 */
void
functionalIncrement(StepWork &w)
{
    const IntegratorState *is = w.is;
    const double h = is->H;
    const DVec col1 = w.z.col(1), col2 = w.z.col(2);
    for (int i = 1; i <= w.n; ++i) {
	const double v = h * w.savedF(i) - col2(i);
	w.savedF(i) = v;
	w.y(i) = v - w.corrAcc(i);
    }
    w.corrNorm = weightedNorm(w, w.y.base);
    const double l0 = is->LCOEF[0];
    for (int i = 1; i <= w.n; ++i) {
	w.y(i) = col1(i) + l0 * w.savedF(i);
	w.corrAcc(i) = w.savedF(i);
    }
}

enum class Solve {
    Done,
    Failed,	/* recoverable: counts as non-convergence */
    Broken	/* unrecoverable matrix error */
};

/*
 * One Newton increment: solve P*dy = H*f - (column 2 + CORRACC), add dy
 * to CORRACC and set Y := column 1 + l0*CORRACC.
 */
Solve
newtonIncrement(StepWork &w)
{
    IntegratorState *is = w.is;
    const double h = is->H;
    const DVec col1 = w.z.col(1), col2 = w.z.col(2);
    for (int i = 1; i <= w.n; ++i) {
	w.y(i) = h * w.savedF(i) - (col2(i) + w.corrAcc(i));
    }
    if (w.given == nullptr) {
	solveIterationMatrix(is, w.iterMatrix, w.pivots, w.y.base);
    } else {
	w.given->solve(w.iterMatrix, w.pivots, w.y.base, w.savedF.base);
    }
    if (is->SOLVEERROR < 0) {
	return Solve::Broken;
    }
    if (is->SOLVEERROR > 0) {
	return Solve::Failed;
    }
    w.corrNorm = weightedNorm(w, w.y.base);
    const double l0 = is->LCOEF[0];
    for (int i = 1; i <= w.n; ++i) {
	w.corrAcc(i) += w.y(i);
	w.y(i) = col1(i) + l0 * w.corrAcc(i);
    }
    return Solve::Done;
}

/*
 * Convergence test of the last increment.  Converged at once when the
 * increment is at roundoff level of the prediction.  Otherwise, from the
 * second iteration on, the ratio of successive increments estimates the
 * contraction rate; the increment scaled by min(1, 1.5*rate) bounds the
 * remaining error of the iterate, which must lie within CONVCOEF of the
 * error-test tolerance.  An Adams attempt always iterates twice unless at
 * roundoff, so that a rate, and from it a Lipschitz estimate
 * RATEEST/|H*l0| for the stiffness test, is formed.
 */
bool
converged(StepWork &w)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    /* A prediction that is not finite cannot be corrected. */
    if (!std::isfinite(w.predNorm)) {
	return false;
    }
    if (w.corrNorm <= kRoundoffLevel * w.predNorm * is->UNITROUND) {
	return true;
    }
    if (w.iterCount == 0 && is->METHOD == ODESOLV_METHOD_ADAMS) {
	return false;
    }
    if (w.iterCount > 0) {
	double rate = kRateLimit;
	if (w.corrNorm <= kRateLimit * w.corrNormPrev) {
	    const double r = w.corrNorm / w.corrNormPrev;
	    /* Two infinite norms give no rate: count it as divergence. */
	    if (!std::isnan(r)) {
		rate = r;
	    }
	}
	if (w.rateEst < rate) {
	    w.rateEst = rate;
	}
	const double damped = kConvRateDamping * is->CONVRATE;
	is->CONVRATE = (damped < rate) ? rate : damped;
    }
    const double rateFactor = (kConvRateGrowth * is->CONVRATE < 1.0)
	    ? kConvRateGrowth * is->CONVRATE : 1.0;
    const double d = w.corrNorm * rateFactor
	    / (testCoef(is, 2, is->NQCUR) * is->CONVCOEF);
    if (!(d <= 1.0)) {
	return false;
    }
    const double lip = w.rateEst / std::fabs(is->H * is->LCOEF[0]);
    if (ss->JACNORMEST < lip) {
	ss->JACNORMEST = lip;
    }
    if (ss->JACNORMEST != 0.0) {
	ss->JACNORMLAST = ss->JACNORMEST;
    }
    return true;
}

enum class Iteration {
    Converged,
    NotConverged,	/* diverged, too slow, or a failed solve */
    Broken		/* unrecoverable matrix error */
};

/* The corrector iteration of one attempt, from a fresh f in SAVEDF. */
Iteration
iterate(StepWork &w)
{
    IntegratorState *is = w.is;
    for (;;) {
	if (is->ITERKIND == 0) {
	    functionalIncrement(w);
	} else {
	    switch (newtonIncrement(w)) {
	    case Solve::Done:
		break;
	    case Solve::Failed:
		return Iteration::NotConverged;
	    case Solve::Broken:
		return Iteration::Broken;
	    }
	}
	if (converged(w)) {
	    return Iteration::Converged;
	}
	w.iterCount += 1;
	if (w.iterCount >= is->MAXCORRITER) {
	    return Iteration::NotConverged;
	}
	/* Diverging: the increment more than doubled (or is not a number). */
	if (w.iterCount >= 2 && !(w.corrNorm <= kDivergence * w.corrNormPrev)) {
	    return Iteration::NotConverged;
	}
	w.corrNormPrev = w.corrNorm;
	evaluateF(w, w.y.base, w.savedF.base);
    }
}

/* Form and factor the iteration matrix at the predicted point. */
void
formMatrix(StepWork &w)
{
    IntegratorState *is = w.is;
    if (w.given == nullptr) {
	formIterationMatrix(is, w.ss, w.neqArg, w.y.base, w.z.base,
		w.yhleadArg, w.ewt, w.corrAcc.base, w.savedF.base,
		w.iterMatrix, w.pivots, w.f, w.jac);
    } else {
	w.given->form(w.neqArg, w.y.base, w.z.base, w.yhleadArg, w.ewt,
		w.corrAcc.base, w.savedF.base, w.iterMatrix, w.pivots, w.f,
		w.jac);
    }
    is->JACUPDATE = 0;
    is->JACRATIO = 1.0;
    is->NSTLASTJAC = is->NST;
    is->CONVRATE = kConvRateStart;
}

enum class Corrector {
    Converged,
    Failed
};

/*
 * The corrector for the current prediction: f at the prediction, a new
 * matrix when due, then the iteration.  When a Newton iteration fails
 * with a matrix older than this attempt, the matrix is re-formed and the
 * attempt repeated with the same H and prediction.
 */
Corrector
correct(StepWork &w)
{
    IntegratorState *is = w.is;
    for (;;) {
	loadPredictedY(w);
	evaluateF(w, w.y.base, w.savedF.base);
	if (is->JACUPDATE > 0) {
	    formMatrix(w);
	    if (is->JACERROR != 0) {
		return Corrector::Failed;
	    }
	}
	for (int i = 1; i <= w.n; ++i) {
	    w.corrAcc(i) = 0.0;
	}
	w.iterCount = 0;
	w.rateEst = 0.0;

	switch (iterate(w)) {
	case Iteration::Converged:
	    return Corrector::Converged;
	case Iteration::Broken:
	    return Corrector::Failed;
	case Iteration::NotConverged:
	    break;
	}
	if (is->ITERKIND == 0 || is->JACCURRENT == 1) {
	    return Corrector::Failed;
	}
	is->CONVFAILFLAG = 1;
	is->JACUPDATE = is->ITERKIND;
    }
}

/* ----------------------------------------------------------------------
 * Error test, acceptance and failure recovery.
 * ---------------------------------------------------------------------- */

/*
 * The local error estimate is the accumulated correction (or, after a
 * single iteration, the one increment) over the error constant of the
 * order; the step passes only when it is at most 1.
 */
bool
errorTestPasses(StepWork &w)
{
    IntegratorState *is = w.is;
    is->JACCURRENT = 0;
    const double tq = testCoef(is, 2, is->NQCUR);
    const double e = (w.iterCount == 0)
	    ? w.corrNorm : weightedNorm(w, w.corrAcc.base);
    w.errNorm = e / tq;
    return w.errNorm <= 1.0;
}

/* Accept the step: counters, and the correction folded into every
 * column, column j by l(j-1). */
void
acceptStep(StepWork &w)
{
    IntegratorState *is = w.is;
    is->STEPRESULT = ODESOLV_STEP_OK;
    bumpCounter(is->NST, 1);
    is->HU = is->H;
    is->NQU = is->NQCUR;
    w.ss->MUSED = is->METHOD;
    const int L = is->NCOEF;
    for (int j = 1; j <= L; ++j) {
	const double lj = is->LCOEF[j - 1];
	const DVec col = w.z.col(j);
	for (int i = 1; i <= w.n; ++i) {
	    col(i) += lj * w.corrAcc(i);
	}
    }
}

enum class Retry {
    NewAttempt,
    EndCall
};

/*
 * The corrector failed with a current matrix (or under functional
 * iteration), or the matrix was singular: retract, and retry with H cut
 * by 4 and a new matrix, unless H is already at HMIN or the failures of
 * this call are used up (STEPRESULT -2), or a matrix routine reported an
 * unrecoverable error (-3).
 */
Retry
afterConvergenceFailure(StepWork &w)
{
    IntegratorState *is = w.is;
    is->CONVFAILFLAG = 2;
    w.convFails += 1;
    is->RATIOMAX = kRatioMaxAfterFailure;
    is->TCUR = w.tStepStart;
    retract(w);
    if (is->JACERROR < 0 || is->SOLVEERROR < 0) {
	is->STEPRESULT = ODESOLV_STEP_MATRIX;
	return Retry::EndCall;
    }
    if (std::fabs(is->H) <= is->HMIN * kHminSlack
	    || w.convFails >= is->MAXCONVFAIL) {
	is->STEPRESULT = ODESOLV_STEP_CONVERGENCE;
	return Retry::EndCall;
    }
    w.stepRatio = kConvFailCut;
    is->JACUPDATE = is->ITERKIND;
    if (rescale(w, true) == Rescale::Refused) {
	is->STEPRESULT = ODESOLV_STEP_CONVERGENCE;
	return Retry::EndCall;
    }
    return Retry::NewAttempt;
}

/*
 * Third to ninth error-test failure: the higher derivatives are not to be
 * trusted, so start again at order 1 with H cut by 10 (not below HMIN)
 * and column 2 recomputed from f at the retracted solution.  No other
 * limit applies and no column is rescaled.
 */
Retry
restartAtOrderOne(StepWork &w)
{
    IntegratorState *is = w.is;
    double ratio = kRestartCut;
    if (is->HMIN > 0.0) {
	const double floorRatio = is->HMIN / std::fabs(is->H);
	if (ratio < floorRatio) {
	    ratio = floorRatio;
	}
    }
    const double newH = is->H * ratio;
    if (newH == 0.0 || !std::isfinite(newH)) {
	is->STEPRESULT = ODESOLV_STEP_ERROR_TEST;
	return Retry::EndCall;
    }
    w.stepRatio = ratio;
    is->H = newH;
    loadPredictedY(w);
    evaluateF(w, w.y.base, w.savedF.base);
    const double h = is->H;
    const DVec col2 = w.z.col(2);
    for (int i = 1; i <= w.n; ++i) {
	col2(i) = h * w.savedF(i);
    }
    is->JACUPDATE = is->ITERKIND;
    is->STEPSTOCHANGE = kRestartStepsToChange;
    if (is->NQCUR != 1) {
	is->NQCUR = 1;
	is->NCOEF = 2;
	loadCoefficients(w);
    }
    return Retry::NewAttempt;
}

/*
 * The error test failed: STEPRESULT counts the failures of this call as
 * -1, -2, ...  Retract; at HMIN end with -1.  After the first and second
 * failure choose a new order (not higher) and step; from the third on
 * restart at order 1; the tenth ends the call with -1.
 */
Retry
afterErrorTestFailure(StepWork &w)
{
    IntegratorState *is = w.is;
    is->STEPRESULT -= 1;
    is->TCUR = w.tStepStart;
    retract(w);
    is->RATIOMAX = kRatioMaxAfterFailure;
    if (std::fabs(is->H) <= is->HMIN * kHminSlack) {
	is->STEPRESULT = ODESOLV_STEP_ERROR_TEST;
	return Retry::EndCall;
    }
    /* STEPRESULT counts the failures of this step: -1, -2, ... */
    if (is->STEPRESULT > -kErrorFailuresToRestart) {
	switch (controlAfterErrorFailure(w)) {
	case Control::Rescale:
	    if (rescale(w, true) == Rescale::Refused) {
		is->STEPRESULT = ODESOLV_STEP_ERROR_TEST;
		return Retry::EndCall;
	    }
	    return Retry::NewAttempt;
	case Control::Finish:
	    /* Only a rise of the order ends a selection without a
	     * rescale, and the order cannot rise after a failure. */
	    return Retry::NewAttempt;
	}
    }
    if (is->STEPRESULT <= -kMaxErrorFailures) {
	is->STEPRESULT = ODESOLV_STEP_ERROR_TEST;
	return Retry::EndCall;
    }
    return restartAtOrderOne(w);
}

/*
 * After an accepted step: the control half may ask for a rescale (a new
 * order or step size, or a method switch), which is followed by
 * RATIOMAX := 10.  A rescale that would leave H zero or non-finite is
 * skipped and H kept.  CORRACC then becomes the local error estimate.
 */
void
completeStep(StepWork &w)
{
    IntegratorState *is = w.is;
    switch (controlAfterSuccess(w)) {
    case Control::Finish:
	break;
    case Control::Rescale:
	if (rescale(w, true) == Rescale::Done) {
	    is->RATIOMAX = kRatioMaxAfterSuccess;
	} else {
	    is->STEPSTOCHANGE = is->NCOEF;
	}
	break;
    }
    const double r = 1.0 / testCoef(is, 2, is->NQU);
    for (int i = 1; i <= w.n; ++i) {
	w.corrAcc(i) *= r;
    }
}

}   /* namespace */

/* ----------------------------------------------------------------------
 * Helpers shared with the control half.
 * ---------------------------------------------------------------------- */

double
adamsStabilityBound(int k)
{
    if (k < 1) {
	k = 1;
    } else if (k > kMaxOrderAdams) {
	k = kMaxOrderAdams;
    }
    return kAdamsStability[k - 1];
}

double
weightedNorm(const StepWork &w, const double *v)
{
    return OdesolvDmmorm(&w.n, v, w.ewt);
}

/*
 * Coefficients of order q = NQCUR from the current tables: l(0)..l(q),
 * q*YHLEAD for the triangle loops, JACRATIO carried over to the new l0,
 * and the convergence constant 0.5/(q + 2).
 */
void
loadCoefficients(StepWork &w)
{
    IntegratorState *is = w.is;
    const int q = is->NQCUR;
    const int L = is->NCOEF;
    const CDMat lTab{is->LCOEFTAB, kLCoefRows};
    for (int i = 1; i <= L; ++i) {
	is->LCOEF[i - 1] = lTab(i, q);
    }
    is->NQTIMESYHLEAD = q * w.ld;
    is->JACRATIO = is->JACRATIO * is->LCOEF[0] / is->LZERO;
    is->LZERO = is->LCOEF[0];
    is->CONVCOEF = 0.5 / (q + 2);
}

}   /* namespace step */
}   /* namespace kivran */

/*
 *----------------------------------------------------------------------
 *
 * kivran::advanceOneStep --
 *
 *	Takes one step.  Y receives the corrected solution, the Nordsieck
 *	array (NORDSIECK with leading dimension YHLEAD, and the same storage
 *	as NORDSIECKFLAT) is advanced, SAVEDF is scratch, and CORRACC holds
 *	the local error estimate after success or the last unscaled
 *	correction after failure.  EWT holds reciprocal error weights.
 *	ITERMATRIX and PIVOTS are passed to the matrix routines only: the
 *	integrator's own, called with IS and SS, when GIVEN is null (the
 *	driver's case), else the MATFORM and MATSOLVE that GIVEN holds.
 *
 *	The start is chosen by STARTMODE: 0 (or any unlisted value) first
 *	call, positive continue, -1 changed parameters, -2 changed H.
 *	STEPRESULT on return: 0 success; -1 error test failed ten times or
 *	at HMIN; -2 corrector failed MAXCONVFAIL times or at HMIN; -3
 *	unrecoverable matrix error.  On failure TCUR is back at its entry
 *	value and the array is retracted for the last H tried.  Always
 *	leaves STARTMODE 1 and HPREV = H.
 *
 *	Reads and writes the fields of IS and SS that belong to the step
 *	engine; counts NST and NFE.
 *
 *----------------------------------------------------------------------
 */

void
kivran::advanceOneStep(IntegratorState *is, SwitchingState *ss, int *NEQ,
	double *Y, double *NORDSIECK, int *YHLEAD, double *NORDSIECKFLAT,
	double *EWT, double *SAVEDF, double *CORRACC, double *ITERMATRIX,
	int *PIVOTS, OdesolvDerivProc *F, OdesolvJacProc *JAC,
	const MatrixRoutines *given)
{
    using namespace kivran::step;

    StepWork w{};
    w.is = is;
    w.ss = ss;

    const int ld = *YHLEAD;
    w.neqArg = NEQ;
    w.yhleadArg = YHLEAD;
    w.f = F;
    w.jac = JAC;
    w.given = given;
    w.iterMatrix = ITERMATRIX;
    w.pivots = PIVOTS;
    w.y = DVec{Y};
    w.z = DMat{NORDSIECK, ld};
    w.zFlat = DVec{NORDSIECKFLAT};
    w.ewt = EWT;
    w.savedF = DVec{SAVEDF};
    w.corrAcc = DVec{CORRACC};
    w.n = is->NEQCUR;
    w.ld = ld;

    is->STEPRESULT = ODESOLV_STEP_OK;
    is->JACCURRENT = 0;
    is->CONVFAILFLAG = 0;
    is->JACERROR = 0;
    is->SOLVEERROR = 0;
    w.tStepStart = is->TCUR;
    w.convFails = 0;
    w.corrNormPrev = 0.0;

    const int mode = is->STARTMODE;
    if (mode >= ODESOLV_START_CONTINUE) {
	/* Continue with the current H, order and method. */
    } else if (mode == ODESOLV_START_CHANGED) {
	changedParameters(w);
	callerChangedH(w);
    } else if (mode == ODESOLV_START_NEW_H) {
	callerChangedH(w);
    } else {
	prepareFirstStep(w);
    }

    for (;;) {
	beginPrediction(w);
	if (correct(w) == Corrector::Failed) {
	    if (afterConvergenceFailure(w) == Retry::EndCall) {
		break;
	    }
	    continue;
	}
	if (errorTestPasses(w)) {
	    acceptStep(w);
	    completeStep(w);
	    break;
	}
	if (afterErrorTestFailure(w) == Retry::EndCall) {
	    break;
	}
    }

    is->HPREV = is->H;
    is->STARTMODE = ODESOLV_START_CONTINUE;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDstoda --
 *
 *	Takes one step on the calling thread's blocks, with the matrix
 *	routines MATFORM and MATSOLVE; see kivran::advanceOneStep.
 *	Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDstoda(int *NEQ, double *Y, double *NORDSIECK, int *YHLEAD,
	double *NORDSIECKFLAT, double *EWT, double *SAVEDF, double *CORRACC,
	double *ITERMATRIX, int *PIVOTS, OdesolvDerivProc *F,
	OdesolvJacProc *JAC, OdesolvMatFormProc *MATFORM,
	OdesolvMatSolveProc *MATSOLVE)
{
    IntegratorState *is = kivran::currentIntegratorState();
    SwitchingState *ss = kivran::currentSwitchingState();
    const kivran::MatrixRoutines given{MATFORM, MATSOLVE};
    kivran::advanceOneStep(is, ss, NEQ, Y, NORDSIECK, YHLEAD, NORDSIECKFLAT,
	    EWT, SAVEDF, CORRACC, ITERMATRIX, PIVOTS, F, JAC, &given);
    return 0;
}
