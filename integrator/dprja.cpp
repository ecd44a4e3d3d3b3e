/*
 * dprja.cpp --
 *
 *	The Newton iteration matrix P = I - H*l0*J of the stiff corrector,
 *	J = df/dy at the predicted point: formed from the user's Jacobian or
 *	from difference quotients of f, in full or band storage, measured
 *	for the stiffness test, and factored in place.
 *
 *	Storage in ITERMATRIX (1-based): position 1 holds the relative
 *	increment sqrt(unit roundoff) of the difference quotients; the
 *	matrix starts at position 3.  Full kinds: N by N, leading dimension
 *	N.  Band kinds: LD = 2*ML + MU + 1 rows by N, element (i, j) at row
 *	i - j + ML + MU + 1 of column j; the top ML rows are fill-in space
 *	for the factorisation, so JAC and the norm see the array from row
 *	ML + 1 on.  PIVOTS(1), PIVOTS(2) hold ML and MU; the pivot indices
 *	go to PIVOTS(21) on.  Sparse kinds: the matrix, its factors and the
 *	column groups are in the sparse record (sparse.h); ITERMATRIX holds
 *	only the increment factor.
 *
 *	A difference quotient perturbs y(j) by the larger of s*|y(j)|
 *	(s = sqrt(unit roundoff), about half the digits) and m times the
 *	error weight of component j, with m = 1000*|H|*u*N*||f||, so that
 *	components near zero still get an increment that is significant
 *	relative to their tolerance.  In the band kind, columns that are
 *	MB = ML + MU + 1 apart touch disjoint rows, so one evaluation of f
 *	serves a whole group of them; in the sparse kind the groups are
 *	those of the record's colouring of the pattern.
 *
 *	A matrix with an entry that is not finite is never factored: LU
 *	would spread the Inf or NaN into every solve, and the Newton
 *	iteration would then either hand NaN to f or "converge" to a wrong
 *	solution.  When the user's Jacobian has such an entry (a pole of a
 *	symbolic derivative, an overflow), the matrix is formed again from
 *	difference quotients of the same storage kind; when that is not
 *	finite either, the formation fails and the step routine retries with
 *	a smaller step.
 */

#include <cmath>

#include "integrator/blocks.h"
#include "integrator/constants.h"
#include "integrator/dstoda_internal.h"
#include "integrator/jacobian_kind.h"
#include "integrator/routines.h"
#include "integrator/sparse.h"
#include "kivran/views.hpp"

namespace {

using kivran::CDMat;
using kivran::DMat;
using kivran::DVec;

using kivran::kMatrixStart;
using kivran::kPivotStart;

/* The arguments and state the formation works with. */
struct Formation {
    IntegratorState *is;
    SwitchingState *ss;
    int *neqArg;
    DVec y;
    const double *nordsieck;	/* column 1 = Y at entry */
    int ld;			/* its leading dimension */
    const double *ewt;
    DVec fScratch;
    DVec savedF;
    DVec iterMatrix;
    kivran::IVec pivots;
    OdesolvDerivProc *f;
    OdesolvJacProc *jac;
    OdesolvSparse *sparse;	/* the bound record (kinds 6 and 7) */
    int n;
    double hl0;			/* H*LZERO */
};

/* m of the difference quotients: 1000*|H|*u*N*||SAVEDF||, 1 if zero. */
double
minimumIncrementScale(const Formation &m)
{
    const IntegratorState *is = m.is;
    const double fn = OdesolvDmmorm(&m.n, m.savedF.base, m.ewt);
    double scale = 1000.0 * std::fabs(is->H) * is->UNITROUND * m.n * fn;
    if (scale == 0.0) {
	scale = 1.0;
    }
    return scale;
}

/* The increment for component j with value v. */
inline double
increment(double s, double v, double scale, double ewtInv)
{
    const double relative = s * std::fabs(v);
    const double absolute = scale / ewtInv;
    return (relative >= absolute) ? relative : absolute;
}

void
clearEntries(DVec a, int count)
{
    for (int k = 1; k <= count; ++k) {
	a(k) = 0.0;
    }
}

void
scaleEntries(DVec a, int count, double factor)
{
    for (int k = 1; k <= count; ++k) {
	a(k) *= factor;
    }
}

/* Kind 1: JAC into the cleared full array, times -(H*l0). */
void
fullFromJacobian(Formation &m)
{
    const int count = m.n * m.n;
    DVec p{m.iterMatrix.at(kMatrixStart)};
    clearEntries(p, count);
    double t = m.is->TCUR;
    int zero1 = 0, zero2 = 0, lead = m.n;
    m.jac(m.neqArg, &t, m.y.base, &zero1, &zero2, p.base, &lead);
    scaleEntries(p, count, -m.hl0);
}

/* Kind 2: column j from f at Y + r*e(j), one evaluation per column. */
void
fullFromDifferences(Formation &m)
{
    const double s = m.iterMatrix(1);
    const double scale = minimumIncrementScale(m);
    const DMat p{m.iterMatrix.at(kMatrixStart), m.n};
    for (int j = 1; j <= m.n; ++j) {
	const double v = m.y(j);
	const double r = increment(s, v, scale, m.ewt[j - 1]);
	m.y(j) = v + r;
	const double c = -m.hl0 / r;
	double t = m.is->TCUR;
	m.f(m.neqArg, &t, m.y.base, m.fScratch.base);
	for (int i = 1; i <= m.n; ++i) {
	    p(i, j) = (m.fScratch(i) - m.savedF(i)) * c;
	}
	m.y(j) = v;
    }
    kivran::bumpCounter(m.is->NFE, m.n);
}

/* True when every element of the full array -(H*l0)*J is finite. */
bool
fullIsFinite(const Formation &m)
{
    const DVec p{m.iterMatrix.at(kMatrixStart)};
    const int count = m.n * m.n;
    for (int k = 1; k <= count; ++k) {
	if (!std::isfinite(p(k))) {
	    return false;
	}
    }
    return true;
}

/*
 * Full kinds: the norm of J, then P := I + (-(H*l0)*J), factored.  A
 * matrix that is not finite is neither measured nor factored: JACERROR.
 */
void
finishFull(Formation &m)
{
    IntegratorState *is = m.is;
    if (!fullIsFinite(m)) {
	is->JACERROR = 1;
	return;
    }
    double *pBase = m.iterMatrix.at(kMatrixStart);
    m.ss->JACNORM = OdesolvDfnorm(&m.n, pBase, m.ewt) / std::fabs(m.hl0);
    const DMat p{pBase, m.n};
    for (int i = 1; i <= m.n; ++i) {
	p(i, i) += 1.0;
    }
    int info = 0;
    OdesolvDgefa(pBase, &m.n, &m.n, m.pivots.at(kPivotStart), &info);
    if (info != 0) {
	is->JACERROR = 1;
    }
}

struct Band {
    int ml, mu, mb, lead;
};

Band
bandOf(const Formation &m)
{
    Band b;
    b.ml = m.pivots(1);
    b.mu = m.pivots(2);
    b.mb = b.ml + b.mu + 1;
    b.lead = 2 * b.ml + b.mu + 1;
    return b;
}

/* Kind 4: JAC into the band rows of the cleared array, times -(H*l0). */
void
bandFromJacobian(Formation &m, Band b)
{
    const int count = b.lead * m.n;
    DVec p{m.iterMatrix.at(kMatrixStart)};
    clearEntries(p, count);
    double t = m.is->TCUR;
    int ml = b.ml, mu = b.mu, lead = b.lead;
    m.jac(m.neqArg, &t, m.y.base, &ml, &mu,
	    m.iterMatrix.at(kMatrixStart + b.ml), &lead);
    scaleEntries(p, count, -m.hl0);
}

/*
 * Kind 5: columns j, j + MB, j + 2*MB, ... perturbed together, one
 * evaluation of f per group; each column's rows are those of its band.
 * The unperturbed values are restored from column 1 of the Nordsieck
 * array, which equals Y.
 */
void
bandFromDifferences(Formation &m, Band b)
{
    const double s = m.iterMatrix(1);
    const double scale = minimumIncrementScale(m);
    const DMat band{m.iterMatrix.at(kMatrixStart), b.lead};
    const CDMat z{m.nordsieck, m.ld};
    const int groups = (b.mb < m.n) ? b.mb : m.n;
    for (int j = 1; j <= groups; ++j) {
	for (int i = j; i <= m.n; i += b.mb) {
	    m.y(i) += increment(s, m.y(i), scale, m.ewt[i - 1]);
	}
	double t = m.is->TCUR;
	m.f(m.neqArg, &t, m.y.base, m.fScratch.base);
	for (int k = j; k <= m.n; k += b.mb) {
	    m.y(k) = z(k, 1);
	    const double r = increment(s, m.y(k), scale, m.ewt[k - 1]);
	    const double c = -m.hl0 / r;
	    const int first = (k - b.mu > 1) ? k - b.mu : 1;
	    const int last = (k + b.ml < m.n) ? k + b.ml : m.n;
	    for (int i = first; i <= last; ++i) {
		band(i - k + b.mb, k) = (m.fScratch(i) - m.savedF(i)) * c;
	    }
	}
    }
    kivran::bumpCounter(m.is->NFE, groups);
}

/*
 * True when every element of the matrix in the band array is finite: the
 * rows max(k - MU, 1) .. min(k + ML, N) of each column k, the positions
 * that kind 5 writes (the others hold what earlier factorisations left).
 */
bool
bandIsFinite(const Formation &m, Band b)
{
    const CDMat band{m.iterMatrix.at(kMatrixStart), b.lead};
    for (int k = 1; k <= m.n; ++k) {
	const int first = (k - b.mu > 1) ? k - b.mu : 1;
	const int last = (k + b.ml < m.n) ? k + b.ml : m.n;
	for (int i = first; i <= last; ++i) {
	    if (!std::isfinite(band(i - k + b.mb, k))) {
		return false;
	    }
	}
    }
    return true;
}

/*
 * Band kinds: the norm of J over the band, P := I + (-(H*l0)*J),
 * factored.  A matrix that is not finite is neither measured nor
 * factored: JACERROR.
 */
void
finishBand(Formation &m, Band b)
{
    IntegratorState *is = m.is;
    if (!bandIsFinite(m, b)) {
	is->JACERROR = 1;
	return;
    }
    m.ss->JACNORM = OdesolvDbnorm(&m.n, m.iterMatrix.at(kMatrixStart + b.ml),
	    &b.lead, &b.ml, &b.mu, m.ewt) / std::fabs(m.hl0);
    const DMat band{m.iterMatrix.at(kMatrixStart), b.lead};
    for (int i = 1; i <= m.n; ++i) {
	band(b.mb, i) += 1.0;
    }
    int info = 0;
    OdesolvDgbfa(m.iterMatrix.at(kMatrixStart), &b.lead, &m.n, &b.ml, &b.mu,
	    m.pivots.at(kPivotStart), &info);
    if (info != 0) {
	is->JACERROR = 1;
    }
}

/*
 * Kind 6: JAC writes the values of the caller's pattern into the record's
 * zeroed output array; they go to their places in the iteration matrix,
 * times -(H*l0), and the diagonal entries the caller's pattern lacks are
 * 0.
 */
void
sparseFromJacobian(Formation &m)
{
    OdesolvSparse *sp = m.sparse;
    double *out = sp->jacOut.data();
    double *values = sp->values.data();
    const int *given = sp->givenPos.data();
    for (int k = 0; k < sp->nnzGiven; ++k) {
	out[k] = 0.0;
    }
    for (int k = 0; k < sp->nnz; ++k) {
	values[k] = 0.0;
    }
    double t = m.is->TCUR;
    int zero1 = 0, zero2 = 0, lead = sp->nnzGiven;
    m.jac(m.neqArg, &t, m.y.base, &zero1, &zero2, out, &lead);
    for (int k = 0; k < sp->nnzGiven; ++k) {
	values[given[k]] = out[k] * -m.hl0;
    }
}

/*
 * Kind 7: the columns of each group perturbed together, one evaluation
 * of f per group; each column's entries are the rows of its pattern,
 * which no other column of the group shares.  The unperturbed values are
 * restored from column 1 of the Nordsieck array, which equals Y.
 */
void
sparseFromDifferences(Formation &m)
{
    OdesolvSparse *sp = m.sparse;
    const double s = m.iterMatrix(1);
    const double scale = minimumIncrementScale(m);
    const CDMat z{m.nordsieck, m.ld};
    const int *colPtr = sp->colPtr.data(), *rowInd = sp->rowInd.data();
    const int *groupPtr = sp->groupPtr.data();
    const int *groupCols = sp->groupCols.data();
    double *values = sp->values.data();
    const double *fs = m.fScratch.base, *f0 = m.savedF.base;
    for (int g = 0; g < sp->groups; ++g) {
	for (int q = groupPtr[g]; q < groupPtr[g + 1]; ++q) {
	    const int j = groupCols[q] + 1;
	    m.y(j) += increment(s, m.y(j), scale, m.ewt[j - 1]);
	}
	double t = m.is->TCUR;
	m.f(m.neqArg, &t, m.y.base, m.fScratch.base);
	for (int q = groupPtr[g]; q < groupPtr[g + 1]; ++q) {
	    const int j = groupCols[q] + 1;
	    m.y(j) = z(j, 1);
	    const double r = increment(s, m.y(j), scale, m.ewt[j - 1]);
	    const double c = -m.hl0 / r;
	    for (int p = colPtr[j - 1]; p < colPtr[j]; ++p) {
		values[p] = (fs[rowInd[p]] - f0[rowInd[p]]) * c;
	    }
	}
    }
    kivran::bumpCounter(m.is->NFE, sp->groups);
}

/*
 * The record bound for this thread must be for N equations; the driver
 * refuses to start or continue otherwise, so this only guards direct
 * callers of the matrix routine.  JACERROR when it is not.
 */
bool
sparseReady(Formation &m)
{
    if (m.sparse == nullptr || m.sparse->n != m.n) {
	m.is->JACERROR = 1;
	return false;
    }
    return true;
}

bool
sparseIsFinite(const Formation &m)
{
    const double *values = m.sparse->values.data();
    for (int k = 0; k < m.sparse->nnz; ++k) {
	if (!std::isfinite(values[k])) {
	    return false;
	}
    }
    return true;
}

/*
 * Sparse kinds: the norm of J over the pattern, P := I + (-(H*l0)*J),
 * factored by the sparse solver.  A matrix that is not finite is neither
 * measured nor factored, and a singular one cannot be factored: JACERROR.
 */
void
finishSparse(Formation &m)
{
    IntegratorState *is = m.is;
    OdesolvSparse *sp = m.sparse;
    if (!sparseIsFinite(m)) {
	is->JACERROR = 1;
	return;
    }
    m.ss->JACNORM = kivran::sparse::weightedNorm(sp, m.ewt)
	    / std::fabs(m.hl0);
    double *values = sp->values.data();
    const int *diag = sp->diagPos.data();
    for (int j = 0; j < m.n; ++j) {
	values[diag[j]] += 1.0;
    }
    if (!kivran::sparse::factor(sp)) {
	is->JACERROR = 1;
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * kivran::formIterationMatrix --
 *
 *	Forms and factors P = I - H*LZERO*J at the point (TCUR, Y), Y equal
 *	to column 1 of the Nordsieck array and SAVEDF = f(TCUR, Y).  The
 *	kind is ITERKIND: 1 full from JAC, 2 full from N difference
 *	quotients, 4 band from JAC, 5 band from grouped difference
 *	quotients, 6 sparse from JAC, 7 sparse from grouped difference
 *	quotients (the sparse kinds in the record bound to the thread's
 *	sparse slot).  FSCRATCH is N doubles of scratch.  Y is unchanged on
 *	return.
 *
 *	A user Jacobian (kinds 1, 4 and 6) with an entry that is not finite,
 *	after scaling by H*LZERO, is replaced by difference quotients of
 *	the same storage; NJE still counts one formation.
 *
 *	State: NJE += 1; NFE += the evaluations of f; JACCURRENT := 1;
 *	JACNORM := weighted norm of J; JACERROR := 0, or 1 when P is
 *	singular (an exactly zero pivot; the factors are then unusable),
 *	when the matrix is still not finite (JACNORM then unchanged), when
 *	ITERKIND names no matrix kind, or for a sparse kind when no record
 *	for N equations is bound; in IS and SS.
 *
 *----------------------------------------------------------------------
 */

void
kivran::formIterationMatrix(IntegratorState *is, SwitchingState *ss,
	int *NEQ, double *Y, double *NORDSIECK, int *YHLEAD, double *EWT,
	double *FSCRATCH, double *SAVEDF, double *ITERMATRIX, int *PIVOTS,
	OdesolvDerivProc *F, OdesolvJacProc *JAC)
{
    Formation m{};
    m.is = is;
    m.ss = ss;

    m.neqArg = NEQ;
    m.y = DVec{Y};
    m.nordsieck = NORDSIECK;
    m.ld = *YHLEAD;
    m.ewt = EWT;
    m.fScratch = DVec{FSCRATCH};
    m.savedF = DVec{SAVEDF};
    m.iterMatrix = DVec{ITERMATRIX};
    m.pivots = kivran::IVec{PIVOTS};
    m.f = F;
    m.jac = JAC;
    m.n = is->NEQCUR;
    m.hl0 = is->H * is->LZERO;
    m.sparse = kivran::isSparseKind(is->ITERKIND)
	    ? kivran::sparse::current() : nullptr;

    kivran::bumpCounter(is->NJE, 1);
    is->JACERROR = 0;
    is->JACCURRENT = 1;

    switch (is->ITERKIND) {
    case ODESOLV_JT_FULL_USER:
	fullFromJacobian(m);
	if (!fullIsFinite(m)) {
	    fullFromDifferences(m);
	}
	finishFull(m);
	break;
    case ODESOLV_JT_FULL_DQ:
	fullFromDifferences(m);
	finishFull(m);
	break;
    case ODESOLV_JT_BAND_USER: {
	const Band b = bandOf(m);
	bandFromJacobian(m, b);
	if (!bandIsFinite(m, b)) {
	    bandFromDifferences(m, b);
	}
	finishBand(m, b);
	break;
    }
    case ODESOLV_JT_BAND_DQ: {
	const Band b = bandOf(m);
	bandFromDifferences(m, b);
	finishBand(m, b);
	break;
    }
    case ODESOLV_JT_SPARSE_USER:
	if (!sparseReady(m)) {
	    break;
	}
	sparseFromJacobian(m);
	if (!sparseIsFinite(m)) {
	    sparseFromDifferences(m);
	}
	finishSparse(m);
	break;
    case ODESOLV_JT_SPARSE_DQ:
	if (!sparseReady(m)) {
	    break;
	}
	sparseFromDifferences(m);
	finishSparse(m);
	break;
    default:
	/* No matrix kind: nothing usable can be formed. */
	is->JACERROR = 1;
	break;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDprja --
 *
 *	Forms and factors the iteration matrix on the calling thread's
 *	blocks; see kivran::formIterationMatrix.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDprja(int *NEQ, double *Y, double *NORDSIECK, int *YHLEAD,
	double *EWT, double *FSCRATCH, double *SAVEDF, double *ITERMATRIX,
	int *PIVOTS, OdesolvDerivProc *F, OdesolvJacProc *JAC)
{
    IntegratorState *is = kivran::currentIntegratorState();
    SwitchingState *ss = kivran::currentSwitchingState();
    kivran::formIterationMatrix(is, ss, NEQ, Y, NORDSIECK, YHLEAD, EWT,
	    FSCRATCH, SAVEDF, ITERMATRIX, PIVOTS, F, JAC);
    return 0;
}
