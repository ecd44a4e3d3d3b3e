/*
 * dsolsy.cpp --
 *
 *	One linear solve with the factored Newton iteration matrix: the
 *	corrector's increment from P*x = RHS.  The factors are used as the
 *	last matrix formation left them; no scaling for a changed H*l0 is
 *	applied (the step routine decides when the matrix is re-formed).
 */

#include "integrator/blocks.h"
#include "integrator/constants.h"
#include "integrator/jacobian_kind.h"
#include "integrator/routines.h"
#include "integrator/sparse.h"
#include "kivran/views.hpp"

using kivran::kMatrixStart;
using kivran::kPivotStart;

/*
 *----------------------------------------------------------------------
 *
 * kivran::solveIterationMatrix --
 *
 *	Overwrites RHS (NEQCUR doubles) with the solution of P*x = RHS,
 *	using the LU factors in ITERMATRIX from position 3 and the pivots
 *	from PIVOTS(21): band storage for ITERKIND 4 and 5 (ML, MU from
 *	PIVOTS(1), PIVOTS(2)), full storage for 1 and 2; for 6 and 7 the
 *	factors in the sparse record bound to the thread.  Sets SOLVEERROR
 *	of IS to 0; the dense and band solves have no failure of their own,
 *	a sparse one that cannot be made (no factors, no record for N
 *	equations) sets it to 1, which the step routine treats as a failed
 *	corrector.
 *
 *----------------------------------------------------------------------
 */

void
kivran::solveIterationMatrix(IntegratorState *is, double *ITERMATRIX,
	int *PIVOTS, double *RHS)
{
    const kivran::DVec p{ITERMATRIX};
    const kivran::IVec piv{PIVOTS};
    const int n = is->NEQCUR;
    const int job = 0;
    is->SOLVEERROR = 0;

    if (kivran::isSparseKind(is->ITERKIND)) {
	OdesolvSparse *sp = kivran::sparse::current();
	if (sp == nullptr || sp->n != n || !kivran::sparse::solve(sp, RHS)) {
	    is->SOLVEERROR = 1;
	}
    } else if (kivran::isBandKind(is->ITERKIND)) {
	const int ml = PIVOTS[0];
	const int mu = PIVOTS[1];
	const int lead = 2 * ml + mu + 1;
	OdesolvDgbsl(p.at(kMatrixStart), &lead, &n, &ml, &mu,
		piv.at(kPivotStart), RHS, &job);
    } else {
	OdesolvDgesl(p.at(kMatrixStart), &n, &n, piv.at(kPivotStart),
		RHS, &job);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDsolsy --
 *
 *	The solve of kivran::solveIterationMatrix on the calling thread's
 *	integrator block.  SPARE is not read.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDsolsy(double *ITERMATRIX, int *PIVOTS, double *RHS, double *SPARE)
{
    (void)SPARE;
    kivran::solveIterationMatrix(kivran::currentIntegratorState(), ITERMATRIX,
	    PIVOTS, RHS);
    return 0;
}
