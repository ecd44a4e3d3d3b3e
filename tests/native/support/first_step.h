/*
 * first_step.h --
 *
 *	Test support for the step engine: the state blocks as the driver
 *	sets them before the first step of a problem (Adams method, order 1,
 *	functional iteration, counters cleared), with the integrator's own
 *	named limits, so that a test calling the step routine directly
 *	starts where a driver call would.
 */

#ifndef KIVRAN_TEST_FIRST_STEP_H
#define KIVRAN_TEST_FIRST_STEP_H

#include <cmath>

#include "integrator/constants.h"
#include "kivran/odesolv.h"

namespace kivran_test {

/* What a test chooses about its first step. */
struct FirstStep {
    int n = 1;				/* NEQ */
    double t0 = 0.0;
    double h0 = 1e-4;
    int mxordn = kivran::kMaxOrderAdams;
    int mxords = kivran::kMaxOrderBdf;
    int jt = ODESOLV_JT_FULL_DQ;	/* taken at a switch to BDF */
    double hmin = 0.0;
};

/*
 * Sets the blocks for the first step and ITERMATRIX(1), the relative
 * increment of the difference quotients, as the driver does.
 */
inline void
setUpFirstStep(IntegratorState &is, SwitchingState &ss, const FirstStep &s,
	double *iterMatrix)
{
    is.NEQCUR = s.n;
    is.YHLEAD = s.n;
    is.H = s.h0;
    is.TCUR = s.t0;
    is.METHOD = ODESOLV_METHOD_ADAMS;
    is.ITERKIND = 0;
    is.MAXORDER = s.mxordn;
    is.HMIN = s.hmin;
    is.HMAXINV = 0.0;
    is.UNITROUND = OdesolvDumach();
    is.MAXCORRITER = kivran::kMaxCorrIter;
    is.MAXSTEPSJAC = kivran::kMaxStepsJac;
    is.MAXCONVFAIL = kivran::kMaxConvFail;
    is.JACCHANGEMAX = kivran::kJacChangeMax;
    is.NST = 0;
    is.NFE = 0;
    is.NJE = 0;
    is.NQU = 0;
    is.NQCUR = 1;
    is.HU = 0.0;
    is.STARTMODE = ODESOLV_START_PROBLEM;
    ss.MXORDN = s.mxordn;
    ss.MXORDS = s.mxords;
    ss.JTSAVED = s.jt;
    ss.MUSED = 0;
    iterMatrix[0] = std::sqrt(is.UNITROUND);
}

}   /* namespace kivran_test */

#endif
