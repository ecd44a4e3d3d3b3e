/*
 * dstoda_control.cpp --
 *
 *	The control half of the step routine: what follows a step that has
 *	passed the error test, and the choice of order and step size after
 *	the first or second failed error test of a call.
 *
 *	After an accepted step the routine first tests, once the method has
 *	been in use for 20 steps, whether the other family would allow a
 *	clearly larger step: Adams to BDF when the Adams step is held back
 *	by its stability region (the problem has turned stiff), BDF to Adams
 *	when the Adams step, stability included, would be at least as large
 *	(it no longer is).  Without a switch it periodically compares the
 *	step sizes possible at orders q-1, q and q+1 and keeps the largest.
 *
 *	Every step-size factor has the form 1/(c*e^(1/k) + c*1e-6) for an
 *	error estimate e of an order-k-1 method (the error of a method of
 *	order k-1 scales with H^k), with the safety constants c = 1.2 for the
 *	current order, 1.3 one lower and 1.4 one higher; the small additive
 *	term keeps the factor finite when e is 0.
 *
 *	The decisions here change the order, method and counters; the rescale
 *	of the Nordsieck array that most of them end in is done by the step
 *	core, by w.stepRatio.  Comparisons that accept a change are written
 *	so that a NaN rejects it, and the order stays within 1..MAXORDER
 *	whatever the ratios.
 */

#include <climits>
#include <cmath>

#include "integrator/dstoda_internal.h"

namespace kivran {
namespace step {

namespace {

/* 1/(c*e^exponent + cTiny), the step-size factor for estimate e. */
inline double
stepFactor(double c, double cTiny, double e, double exponent)
{
    return 1.0 / (c * OdesolvPow_dd(&e, &exponent) + cTiny);
}

inline double
sameOrderFactor(double e, double exponent)
{
    return stepFactor(kSameOrderBias, kSameOrderTiny, e, exponent);
}

inline double
columnNorm(const StepWork &w, int j)
{
    return weightedNorm(w, w.z.at(1, j));
}

/*
 * The Lipschitz bound on a ratio: a step r*H with p = |H| times the
 * Lipschitz estimate is held to the stability bound of the order, and in
 * any case to twice the ratio from the error alone.  When p*ratio is
 * negligible the stability bound does not bind.
 */
inline double
stabilityLimited(double ratio, double p, int order)
{
    double r = 2.0 * ratio;
    if (p * ratio > kStabilityNegligible) {
	r = adamsStabilityBound(order) / p;
    }
    return (r < ratio) ? r : ratio;
}

enum class Switch {
    None,
    Made
};

/*
 * Adams in use: would BDF allow a step larger by SWITCHRATIO?  The Adams
 * factor is the one from the error estimate, cut by the stability bound
 * with the Lipschitz estimate of the corrector; the BDF factor converts
 * the Adams estimate to the BDF error constant of the same order (or
 * takes the derivative column of order MXORDS + 1 when q exceeds
 * MXORDS).  With no usable estimate (error at roundoff level, or no
 * Lipschitz estimate), a step that the last rescale cut by stability
 * switches with the step doubled.
 */
Switch
considerBdf(StepWork &w)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    const int q = is->NQCUR;
    const int L = is->NCOEF;
    if (q > kMaxOrderBdf) {
	return Switch::None;
    }

    double ratioBdf;
    int orderBdf;
    if (w.errNorm > kRoundoffLevel * w.predNorm * is->UNITROUND
	    && ss->JACNORMEST != 0.0) {
	double ratioAdams = sameOrderFactor(w.errNorm, 1.0 / L);
	ratioAdams = stabilityLimited(ratioAdams,
		ss->JACNORMLAST * std::fabs(is->H), q);
	const int mxords = ss->MXORDS;
	if (q > mxords) {
	    orderBdf = mxords;
	    const double d = columnNorm(w, mxords + 2)
		    / ss->STIFFCOEFBDF[mxords - 1];
	    ratioBdf = sameOrderFactor(d, 1.0 / (mxords + 1));
	} else {
	    const double d = w.errNorm
		    * (ss->STIFFCOEFADAMS[q - 1] / ss->STIFFCOEFBDF[q - 1]);
	    ratioBdf = sameOrderFactor(d, 1.0 / L);
	    orderBdf = q;
	}
	if (!(ratioBdf >= ss->SWITCHRATIO * ratioAdams)) {
	    return Switch::None;
	}
    } else {
	if (ss->SWITCHFLAG == 0) {
	    return Switch::None;
	}
	ratioBdf = kForcedSwitchRatio;
	orderBdf = (q < ss->MXORDS) ? q : ss->MXORDS;
    }

    w.stepRatio = ratioBdf;
    ss->SWITCHCOUNT = kSwitchDelay;
    is->METHOD = ODESOLV_METHOD_BDF;
    is->ITERKIND = ss->JTSAVED;
    ss->JACNORMLAST = 0.0;
    is->NQCUR = orderBdf;
    is->NCOEF = orderBdf + 1;
    return Switch::Made;
}

/*
 * True when the switch test of considerAdams is sure to fail whatever
 * the two powers come out as, so that neither needs computing.  The test
 * is ratioAdams*SWITCHRATIO >= 5*ratioBdf, with p = |H|*JACNORM:
 *
 *  - ratioBdf = 1/(1.2*e^(1/L) + 1.2e-6) with the estimate e <= 1 of an
 *    accepted step, so e^(1/L) <= 1 and ratioBdf >= 0.833 > 0.8: the
 *    right side is at least 4 (0.8 leaves room for a power a few
 *    percent off);
 *  - ratioAdams after the stability cut is at most the bound of its
 *    order over p when p*ratio exceeds 1e-5, and otherwise the uncut
 *    ratio, at most 1e-5/p (up to one rounding): at most the cap below.
 *
 * Rounding is monotone, so a cap whose product with SWITCHRATIO stays
 * below 4 decides the test as the exact factors would.  A NaN anywhere
 * makes the cap test false and the full test runs.
 */
bool
adamsCannotWin(const StepWork &w, int orderAdams, double p)
{
    if (!(w.errNorm <= 1.0)) {
	return false;
    }
    const double capStable = adamsStabilityBound(orderAdams) / p;
    const double capSmall = 2.0 * kStabilityNegligible / p;
    const double cap = (capStable > capSmall) ? capStable : capSmall;
    return cap * w.ss->SWITCHRATIO < kAdamsSwitchBias * 0.8;
}

/*
 * BDF in use: would Adams, with its stability bound from the Jacobian
 * norm of the last matrix, allow a step at least as large?  The switch
 * is refused when the Adams error estimate at that step would sink to
 * roundoff level, where it could no longer be trusted.  While the
 * problem is stiff the stability bound alone refuses it, and the two
 * powers of the full test are skipped.
 */
Switch
considerAdams(StepWork &w)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    const int q = is->NQCUR;
    const int L = is->NCOEF;
    const double p = ss->JACNORM * std::fabs(is->H);
    if (adamsCannotWin(w, (ss->MXORDN >= q) ? q : ss->MXORDN, p)) {
	return Switch::None;
    }

    double d, x, ratioAdams;
    int orderAdams;
    if (ss->MXORDN >= q) {
	d = w.errNorm * (ss->STIFFCOEFBDF[q - 1] / ss->STIFFCOEFADAMS[q - 1]);
	x = 1.0 / L;
	ratioAdams = sameOrderFactor(d, x);
	orderAdams = q;
    } else {
	orderAdams = ss->MXORDN;
	x = 1.0 / (ss->MXORDN + 1);
	d = columnNorm(w, ss->MXORDN + 2) / ss->STIFFCOEFADAMS[ss->MXORDN - 1];
	ratioAdams = sameOrderFactor(d, x);
    }
    ratioAdams = stabilityLimited(ratioAdams, p, orderAdams);
    const double ratioBdf = sameOrderFactor(w.errNorm, 1.0 / L);
    if (!(ratioAdams * ss->SWITCHRATIO >= kAdamsSwitchBias * ratioBdf)) {
	return Switch::None;
    }
    /* The Adams error estimate after the change of step. */
    double a = (ratioAdams > kAdamsRatioFloor) ? ratioAdams
	    : kAdamsRatioFloor;
    d = OdesolvPow_dd(&a, &x) * d;
    if (!(d > kAdamsNoiseLevel * is->UNITROUND * w.predNorm)) {
	return Switch::None;
    }

    w.stepRatio = ratioAdams;
    ss->SWITCHCOUNT = kSwitchDelay;
    is->METHOD = ODESOLV_METHOD_ADAMS;
    is->ITERKIND = 0;
    ss->JACNORMLAST = 0.0;
    is->NQCUR = orderAdams;
    is->NCOEF = orderAdams + 1;
    return Switch::Made;
}

/*
 * Factor possible at order q + 1, from the difference between this
 * step's correction and the one saved a step earlier (an estimate of the
 * next higher derivative); 0 at the largest order.
 */
double
increaseCandidate(StepWork &w)
{
    IntegratorState *is = w.is;
    const int q = is->NQCUR;
    const int L = is->NCOEF;
    const int top = is->NCOEFMAX;
    if (L >= top) {
	return 0.0;
    }
    const DVec saved = w.z.col(top);
    for (int i = 1; i <= w.n; ++i) {
	w.savedF(i) = w.corrAcc(i) - saved(i);
    }
    const double u = weightedNorm(w, w.savedF.base) / testCoef(is, 3, q);
    return stepFactor(kHigherOrderBias, kHigherOrderTiny, u, 1.0 / (L + 1));
}

enum class Order {
    Lower,
    Keep,
    Raise
};

/*
 * The largest of the three factors wins, with ties going to the current
 * order first, then to the lower one; the order never leaves
 * 1..MAXORDER, whatever the ratios (a NaN could otherwise pick the lower
 * order at order 1).
 */
Order
chooseOrder(double ratioSame, double ratioUp, double ratioDown, int q,
	bool canRaise)
{
    Order choice;
    if (ratioSame >= ratioUp) {
	choice = (ratioSame < ratioDown) ? Order::Lower : Order::Keep;
    } else {
	choice = (ratioUp > ratioDown) ? Order::Raise : Order::Lower;
    }
    if (choice == Order::Lower && q <= 1) {
	choice = Order::Keep;
    }
    if (choice == Order::Raise && !canRaise) {
	choice = Order::Keep;
    }
    return choice;
}

/*
 * Order and step-size selection, after a success (STEPRESULT 0) or after
 * the first or second error-test failure (STEPRESULT -1 or -2, with
 * ratioUp 0).  A change after a success is made only when it gains at
 * least 10 percent, unless the Adams step is bound by stability; after
 * the second failure the step is cut at least fivefold.
 */
Control
selectOrderAndStep(StepWork &w, double ratioUp)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    const int q = is->NQCUR;
    const int L = is->NCOEF;
    const bool adams = (is->METHOD == ODESOLV_METHOD_ADAMS);
    const bool canRaise = (L < is->NCOEFMAX);

    double ratioSame = sameOrderFactor(w.errNorm, 1.0 / L);
    double ratioDown = 0.0;
    if (q > 1) {
	const double e = columnNorm(w, L) / testCoef(is, 1, q);
	ratioDown = stepFactor(kLowerOrderBias, kLowerOrderTiny, e, 1.0 / q);
    }
    if (adams) {
	double hLip = std::fabs(is->H) * ss->JACNORMLAST;
	if (hLip < kHLipFloor) {
	    hLip = kHLipFloor;
	}
	w.hLipEst = hLip;
	if (canRaise) {
	    const double bound = adamsStabilityBound(L) / hLip;
	    ratioUp = (bound < ratioUp) ? bound : ratioUp;
	}
	const double boundSame = adamsStabilityBound(q) / hLip;
	ratioSame = (boundSame < ratioSame) ? boundSame : ratioSame;
	if (q > 1) {
	    const double boundDown = adamsStabilityBound(q - 1) / hLip;
	    ratioDown = (boundDown < ratioDown) ? boundDown : ratioDown;
	}
	ss->JACNORMEST = 0.0;
    }

    int newOrder = q;
    double ratio = ratioSame;
    switch (chooseOrder(ratioSame, ratioUp, ratioDown, q, canRaise)) {
    case Order::Raise:
	if (!(ratioUp >= kMinGain)) {
	    is->STEPSTOCHANGE = 3;
	    return Control::Finish;
	}
	{
	    /* The new highest column, H^(q+1)/(q+1)! times the derivative
	     * of order q+1, from the correction of this step. */
	    const double c = is->LCOEF[L - 1] / L;
	    const DVec col = w.z.col(q + 2);
	    for (int i = 1; i <= w.n; ++i) {
		col(i) = w.corrAcc(i) * c;
	    }
	}
	is->NQCUR = q + 1;
	is->NCOEF = q + 2;
	loadCoefficients(w);
	w.stepRatio = ratioUp;
	return Control::Rescale;
    case Order::Lower:
	newOrder = q - 1;
	ratio = ratioDown;
	if (is->STEPRESULT < 0 && ratio > 1.0) {
	    ratio = 1.0;
	}
	break;
    case Order::Keep:
	break;
    }

    /* Ten-percent test, unless the Adams step is bound by stability. */
    const bool stabilityBound = adams
	    && ratio * w.hLipEst * kStabilitySlack
	    >= adamsStabilityBound(newOrder);
    if (!stabilityBound && is->STEPRESULT == ODESOLV_STEP_OK
	    && !(ratio >= kMinGain)) {
	is->STEPSTOCHANGE = 3;
	return Control::Finish;
    }
    /* After the second failure of the step (STEPRESULT -2). */
    if (is->STEPRESULT <= -2 && ratio > kSecondFailureCut) {
	ratio = kSecondFailureCut;
    }
    if (newOrder != q) {
	is->NQCUR = newOrder;
	is->NCOEF = newOrder + 1;
	loadCoefficients(w);
    }
    w.stepRatio = ratio;
    return Control::Rescale;
}

/*
 * No switch: count down to the next selection.  One step before it the
 * correction is saved in the spare column NCOEFMAX for the increase test.
 */
Control
countDownToSelection(StepWork &w)
{
    IntegratorState *is = w.is;
    is->STEPSTOCHANGE -= 1;
    if (is->STEPSTOCHANGE > 1) {
	return Control::Finish;
    }
    if (is->STEPSTOCHANGE == 1) {
	if (is->NCOEF < is->NCOEFMAX) {
	    const DVec spare = w.z.col(is->NCOEFMAX);
	    for (int i = 1; i <= w.n; ++i) {
		spare(i) = w.corrAcc(i);
	    }
	}
	return Control::Finish;
    }
    return selectOrderAndStep(w, increaseCandidate(w));
}

}   /* namespace */

/*
 * After an accepted step (Nordsieck array updated, CORRACC unscaled,
 * w.errNorm and w.predNorm of the step).  SWITCHCOUNT counts down from
 * 20; once negative the switch test runs after every step until a
 * switch resets it.  It stops at INT_MIN instead of wrapping.
 */
Control
controlAfterSuccess(StepWork &w)
{
    IntegratorState *is = w.is;
    SwitchingState *ss = w.ss;
    if (ss->SWITCHCOUNT > INT_MIN) {
	ss->SWITCHCOUNT -= 1;
    }
    if (ss->SWITCHCOUNT < 0) {
	const Switch made = (is->METHOD == ODESOLV_METHOD_ADAMS)
		? considerBdf(w) : considerAdams(w);
	if (made == Switch::Made) {
	    return Control::Rescale;
	}
    }
    return countDownToSelection(w);
}

Control
controlAfterErrorFailure(StepWork &w)
{
    return selectOrderAndStep(w, 0.0);
}

}   /* namespace step */
}   /* namespace kivran */
