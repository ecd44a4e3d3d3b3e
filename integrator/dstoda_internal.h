/*
 * dstoda_internal.h --
 *
 *	Private interface of the step engine, shared by the step core
 *	(dstoda.cpp: start modes, prediction, corrector, error test, failure
 *	recovery, rescaling) and its control half (dstoda_control.cpp: method
 *	switching and the choice of order and step size).
 *
 *	Everything here is trivially destructible: a callback may leave the
 *	step routine by a non-local exit, so no frame may own anything.
 */

#ifndef KIVRAN_DSTODA_INTERNAL_H
#define KIVRAN_DSTODA_INTERNAL_H

#include "kivran/views.hpp"
#include "integrator/constants.h"
#include "integrator/counters.h"
#include "integrator/routines.h"
#include "kivran/odesolv.h"

namespace kivran {
namespace step {

/* TESTCOEFTAB(row, order). */
inline double
testCoef(const IntegratorState *is, int row, int order)
{
    return is->TESTCOEFTAB[(row - 1) + kTestCoefRows * (order - 1)];
}

/* The stability bound of the Adams methods: the largest product of the
 * step size and the Lipschitz estimate that order k (1..12) may take. */
double adamsStabilityBound(int k);

/*
 * Everything one call of the step routine works with: the two state
 * blocks fetched on entry, the caller's arrays as 1-based views, and the
 * per-call quantities that do not live in the blocks.
 */
struct StepWork {
    IntegratorState *is;
    SwitchingState *ss;

    /* Caller's arguments, passed on to F, JAC and the matrix routines. */
    int *neqArg;
    int *yhleadArg;
    OdesolvDerivProc *f;
    OdesolvJacProc *jac;
    const MatrixRoutines *given;	/* null: the integrator's own */
    double *iterMatrix;
    int *pivots;

    /* Arrays: the iterate, the Nordsieck array (as a matrix and flat),
     * reciprocal error weights, f values / scratch, and the accumulated
     * correction. */
    DVec y;
    DMat z;
    DVec zFlat;
    double *ewt;
    DVec savedF;
    DVec corrAcc;

    int n;		/* NEQCUR */
    int ld;		/* leading dimension of the Nordsieck array */

    /* Per-call quantities. */
    double tStepStart;	/* TCUR at entry */
    int convFails;	/* corrector convergence failures in this call */
    int iterCount;	/* corrector iterations of the current attempt */
    double corrNorm;	/* norm of the last correction increment */
    double corrNormPrev;	/* the same, one iteration earlier */
    double rateEst;	/* largest convergence rate seen in the attempt */
    double predNorm;	/* norm of the predicted solution */
    double errNorm;	/* error estimate of the attempt, 1 = tolerance */
    double stepRatio;	/* factor for the next rescale */
    double hLipEst;	/* |H| times the Lipschitz estimate, at least 1e-6 */
};

/* Weighted max-norm of an N-vector over the error weights. */
double weightedNorm(const StepWork &w, const double *v);

/* Load the coefficients of order NQCUR of the current tables. */
void loadCoefficients(StepWork &w);

/*
 * What a decision of the control half leaves to be done: nothing more
 * than the finish of the call, or a rescale of the Nordsieck array by
 * w.stepRatio (with NQCUR, NCOEF and the coefficients already set).
 */
enum class Control {
    Finish,
    Rescale
};

/* After an accepted step: switch test, then order and step selection. */
Control controlAfterSuccess(StepWork &w);

/* After the first or second failed error test: order and step choice,
 * with the order unable to rise. */
Control controlAfterErrorFailure(StepWork &w);

}   /* namespace step */
}   /* namespace kivran */

#endif /* KIVRAN_DSTODA_INTERNAL_H */
