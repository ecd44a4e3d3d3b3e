/*
 * routines.h --
 *
 *	Internal entry points of the step routine, the matrix routines,
 *	the interpolation and the root checks, taking the state blocks from
 *	their caller.  The driver fetches the calling thread's blocks once
 *	per call; looking them up again in every step, matrix formation and
 *	linear solve (a thread-data lookup each) was a measurable part of
 *	the work on small systems.  The exported routines of the same names
 *	are thin wrappers that fetch the blocks from the thread's slots and
 *	call these, so they behave exactly as before.
 *
 *	Every block pointer must be the block the thread's slot holds for
 *	the call in progress (or the block that a wrapper just fetched).
 *	Nothing here is exported.
 */

#ifndef KIVRAN_ROUTINES_H
#define KIVRAN_ROUTINES_H

#include "kivran/odesolv.h"

namespace kivran {

/*
 * The matrix routines a step uses when they are not the integrator's
 * own: the MATFORM and MATSOLVE arguments of the exported step routine.
 */
struct MatrixRoutines {
    OdesolvMatFormProc *form;
    OdesolvMatSolveProc *solve;
};

/*
 * One step, as OdesolvDstoda.  GIVEN null: the integrator's own matrix
 * formation and solve, called directly with IS and SS; otherwise the
 * routines GIVEN names, called through their pointers.
 */
void advanceOneStep(IntegratorState *is, SwitchingState *ss, int *NEQ,
	double *Y, double *NORDSIECK, int *YHLEAD, double *NORDSIECKFLAT, double *EWT,
	double *SAVEDF, double *CORRACC, double *ITERMATRIX, int *PIVOTS,
	OdesolvDerivProc *F, OdesolvJacProc *JAC,
	const MatrixRoutines *given);

/* Forms and factors the iteration matrix, as OdesolvDprja. */
void formIterationMatrix(IntegratorState *is, SwitchingState *ss, int *NEQ,
	double *Y, double *NORDSIECK, int *YHLEAD, double *EWT,
	double *FSCRATCH, double *SAVEDF, double *ITERMATRIX, int *PIVOTS,
	OdesolvDerivProc *F, OdesolvJacProc *JAC);

/* Solves with the factored iteration matrix, as OdesolvDsolsy. */
void solveIterationMatrix(IntegratorState *is, double *ITERMATRIX,
	int *PIVOTS, double *RHS);

/* Interpolates the solution or a derivative, as OdesolvDintdy. */
void interpolate(const IntegratorState *is, const double *T, const int *K,
	const double *NORDSIECK, const int *YHLEAD, double *DERIV,
	int *IFLAG);

/* The driver's root checks, as OdesolvDrcheck. */
void checkRoots(IntegratorState *is, RootState *rs, const int *JOB,
	OdesolvRootProc *G, int *NEQ, double *Y, double *NORDSIECK,
	int *YHLEAD, double *GLEFT, double *GRIGHT, double *GTRIAL,
	int *ROOTFLAGS, int *ROOTCHECKRESULT);

/* One stage of the root search, as OdesolvDroots. */
void searchRoots(RootState *rs, const int *NG, const double *ROOTTOL,
	int *SEARCHFLAG, double *X0, double *X1, double *GLEFT,
	double *GRIGHT, double *GTRIAL, double *X, int *ROOTFLAGS);

}   /* namespace kivran */

#endif /* KIVRAN_ROUTINES_H */
