/*
 * constants.h --
 *
 *	The integrator's private limits, layout positions and tuning
 *	constants, each defined once with what it controls.  The codes that
 *	cross the exported boundary (ISTATE, ITASK, JT, METHOD, STARTMODE,
 *	STEPRESULT, the root routines' JOB, results and SEARCHFLAG) are in
 *	the public header.  Changing a tuning constant changes the results
 *	of every problem: the values are those the tests and benchmarks are
 *	checked against.
 */

#ifndef KIVRAN_CONSTANTS_H
#define KIVRAN_CONSTANTS_H

namespace kivran {

/* ----------------------------------------------------------------------
 * Orders, defaults and work-array layout.
 * ---------------------------------------------------------------------- */

constexpr int kMaxOrderAdams = 12;	/* highest Adams order, default MXORDN */
constexpr int kMaxOrderBdf = 5;		/* highest BDF order, default MXORDS */
constexpr int kUnsetMaxOrder = 100;	/* a maximum order given as 0, before
					 * the cap at the method's limit */
constexpr int kDefaultMxstep = 500;	/* steps per call when MXSTEP is 0 */
constexpr int kDefaultMxhnil = 10;	/* "T + H = T" warnings when MXHNIL is 0 */
constexpr int kOptionalSlots = 20;	/* positions 1..20 of RWORK and IWORK */

constexpr int kLCoefRows = 13;		/* rows of LCOEFTAB: l(0)..l(12) */
constexpr int kTestCoefRows = 3;	/* rows of TESTCOEFTAB: orders q-1, q, q+1 */

constexpr int kMatrixStart = 3;		/* ITERMATRIX position of the matrix */
constexpr int kPivotStart = 21;		/* PIVOTS position of the pivot indices */

/* ----------------------------------------------------------------------
 * Corrector iteration and iteration matrix (set at the start of a
 * problem into MAXCORRITER, MAXSTEPSJAC, JACCHANGEMAX, MAXCONVFAIL).
 * ---------------------------------------------------------------------- */

constexpr int kMaxCorrIter = 3;		/* corrector iterations per attempt */
constexpr int kMaxStepsJac = 20;	/* steps before the matrix is re-formed */
constexpr double kJacChangeMax = 0.3;	/* relative change of H*l0 that
					 * re-forms the matrix */
constexpr int kMaxConvFail = 10;	/* convergence failures per call */
constexpr double kConvRateStart = 0.7;	/* CONVRATE, new matrix or problem */
constexpr double kConvRateDamping = 0.2;	/* weight of the old CONVRATE */
constexpr double kConvRateGrowth = 1.5;	/* CONVRATE factor in the
					 * convergence test, capped at 1 */
constexpr double kRateLimit = 1024.0;	/* a rate this large: divergence */
constexpr double kDivergence = 2.0;	/* an increment this many times the
					 * previous one: diverging */
constexpr double kRoundoffLevel = 100.0;	/* units of roundoff of the
					 * solution's norm below which a
					 * correction is noise */

/* ----------------------------------------------------------------------
 * Step-size control.
 * ---------------------------------------------------------------------- */

constexpr double kRatioMaxStart = 10000.0;	/* RATIOMAX, first steps */
constexpr double kRatioMaxAfterFailure = 2.0;	/* RATIOMAX after a failure */
constexpr double kRatioMaxAfterSuccess = 10.0;	/* RATIOMAX after a rescale */
constexpr double kConvFailCut = 0.25;	/* H factor, convergence failure */
constexpr double kRestartCut = 0.1;	/* H factor of a restart at order 1 */
constexpr int kErrorFailuresToRestart = 3;	/* error-test failures of a
					 * step before the restart at order 1 */
constexpr int kMaxErrorFailures = 10;	/* error-test failures per step */
constexpr int kRestartStepsToChange = 5;	/* steps at order 1 after a
					 * restart before the next selection */
constexpr double kHminSlack = 1.00001;	/* |H| within this factor of HMIN
					 * counts as HMIN */

/*
 * Step factors 1/(c*e^(1/k) + t) for an error estimate e at the same
 * order, one lower and one higher: the larger c makes a change of order
 * need a larger gain; t (c times 1e-6) keeps a zero estimate finite.
 */
constexpr double kSameOrderBias = 1.2, kSameOrderTiny = 1.2e-6;
constexpr double kLowerOrderBias = 1.3, kLowerOrderTiny = 1.3e-6;
constexpr double kHigherOrderBias = 1.4, kHigherOrderTiny = 1.4e-6;
constexpr double kMinGain = 1.1;	/* a change after a success must gain
					 * this factor */
constexpr double kSecondFailureCut = 0.2;	/* largest H factor after the
					 * second error-test failure */

/* ----------------------------------------------------------------------
 * Method switching.
 * ---------------------------------------------------------------------- */

constexpr double kSwitchRatio = 5.0;	/* SWITCHRATIO: gain a switch needs */
constexpr int kSwitchDelay = 20;	/* steps with a method before the
					 * switch test runs (SWITCHCOUNT) */
constexpr double kHLipFloor = 1.0e-6;	/* smallest |H| times the Lipschitz
					 * estimate used */
constexpr double kStabilitySlack = 1.00001;	/* a ratio within this
					 * factor of the Adams stability bound
					 * is bound by it */
constexpr double kStabilityNegligible = 1.0e-5;	/* |H|*Lipschitz*ratio
					 * below this: stability does not bind */
constexpr double kForcedSwitchRatio = 2.0;	/* H factor of a switch to BDF
					 * made on stability alone */
constexpr double kAdamsSwitchBias = 5.0;	/* the BDF factor is weighed this
					 * much more in a switch to Adams */
constexpr double kAdamsRatioFloor = 0.001;	/* smallest ratio for the Adams
					 * error estimate after a switch */
constexpr double kAdamsNoiseLevel = 1000.0;	/* units of roundoff below which
					 * that estimate is noise */

}   /* namespace kivran */

#endif /* KIVRAN_CONSTANTS_H */
