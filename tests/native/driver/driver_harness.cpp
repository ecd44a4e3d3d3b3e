/*
 * driver_harness.cpp --
 *
 *	The models and the Driver object of the driver tests (see
 *	driver_harness.h).
 */

#include "driver_harness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tcl.h>

namespace driver_test {

namespace {

// Supplies the right-hand sides, Jacobians and root functions that the tests hand to the solver,
// and the Driver that owns the arrays of a call. The solver passes callbacks no user pointer, so
// Driver::call gives it the address of model.neq and modelOf turns that address back into the
// Model; this works only while neq is the first member. Callbacks take their parameters from the
// Model and count their calls in it. Driver::call refreshes the pointers to RWORK and the
// integrator block first, because noteF uses them to recognise Jacobian evaluations.
Model *
modelOf(int *neq)
{
    return reinterpret_cast<Model *>(neq);
}

/* Bookkeeping shared by every right-hand side. */
void
noteF(Model *m, const double *t, const double *ydot)
{
    m->fCalls += 1;
    // Keeps the T of the second evaluation only; later ones leave it alone.
    if (m->fCalls == 2) {
	m->firstStepT = *t;
    }
    m->maxFT = std::max(m->maxFT, *t);
    /* Difference-quotient Jacobians evaluate F into the correction
     * area; the step routine evaluates it into SAVEDF. */
    if (m->is != nullptr && m->is->OFFCORRACC > 0
	    && ydot == m->rwork + (m->is->OFFCORRACC - 1)) {
	// OFFCORRACC is a 1-based position, hence the subtraction above; the test for a positive value
	// keeps an unset offset from forming an address before the array.
	m->jacFCalls += 1;
    }
    // Zero or less disables the throw. With 3, the third evaluation throws after it has been
    // counted and its ydot filled, and so does each later one.
    if (m->throwAfter > 0 && m->fCalls >= m->throwAfter) {
	throw CallbackAbort{};
    }
}

/* Element (row, col), 1-based, of a full or band Jacobian argument. */
double &
jacEntry(double *pd, int ld, int mu, bool band, int row, int col)
{
    // With mu = 2, element (3, 4) lies in band row 3 - 4 + 2 + 1 = 2, while the diagonal is in row
    // mu + 1.
    const int r = band ? row - col + mu + 1 : row;
    return pd[(r - 1) + static_cast<long>(col - 1) * ld];
}

}   /* namespace */

void
fDecay(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *neq; ++i) {
	ydot[i] = m->p[0] * y[i];
    }
    noteF(m, t, ydot);
}

void
fDecayBreaks(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *neq; ++i) {
	// Past p[1] the derivative no longer depends on y but is the constant p[2].
	ydot[i] = (*t > m->p[1]) ? m->p[2] : m->p[0] * y[i];
    }
    noteF(m, t, ydot);
}

void
fStiffCos(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *neq; ++i) {
	// y = cos(t) solves this for any p[0], since the first term then vanishes; a large negative
	// p[0] makes the problem stiff without changing that solution.
	ydot[i] = m->p[0] * (y[i] - std::cos(*t)) - std::sin(*t);
    }
    noteF(m, t, ydot);
}

void
fOscillator(int *neq, double *t, double *y, double *ydot)
{
    ydot[0] = y[1];
    ydot[1] = -y[0];
    noteF(modelOf(neq), t, ydot);
}

void
fRobertson(int *neq, double *t, double *y, double *ydot)
{
    ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
    ydot[2] = 3.0e7 * y[1] * y[1];
    // Taken from the other two, which therefore have to be set first; the three derivatives add up
    // to zero apart from rounding, so the sum of y is conserved.
    ydot[1] = -ydot[0] - ydot[2];
    noteF(modelOf(neq), t, ydot);
}

void
fVanDerPol(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    ydot[0] = y[1];
    ydot[1] = m->p[0] * (1.0 - y[0] * y[0]) * y[1] - y[0];
    noteF(m, t, ydot);
}

/*
 * 1-D Brusselator, M = neq/2 interior nodes, components interleaved
 * (u1, v1, u2, v2, ...), A = 1, B = 3, diffusion p0 = alpha/dx^2, Dirichlet
 * values u = 1, v = 3 at both ends.
 */
void
fBrusselator(int *neq, double *t, double *y, double *ydot)
{
    Model *m = modelOf(neq);
    const int nodes = *neq / 2;
    const double a = 1.0, b = 3.0, c = m->p[0];
    for (int i = 0; i < nodes; ++i) {
	const double u = y[2 * i], v = y[2 * i + 1];
	const double ul = (i > 0) ? y[2 * i - 2] : 1.0;
	const double vl = (i > 0) ? y[2 * i - 1] : 3.0;
	const double ur = (i + 1 < nodes) ? y[2 * i + 2] : 1.0;
	const double vr = (i + 1 < nodes) ? y[2 * i + 3] : 3.0;
	// The uniform state u = 1, v = 3 is stationary: 1 + 3 - 4 = 0 here and 3 - 3 = 0 below, so a
	// run has to start away from it to show any motion.
	ydot[2 * i] = a + u * u * v - (b + 1.0) * u + c * (ul - 2.0 * u + ur);
	ydot[2 * i + 1] = b * u - u * u * v + c * (vl - 2.0 * v + vr);
    }
    noteF(m, t, ydot);
}

void
fConstant(int *neq, double *t, double *, double *ydot)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *neq; ++i) {
	ydot[i] = m->p[0];
    }
    noteF(m, t, ydot);
}

void
fInfinite(int *neq, double *t, double *, double *ydot)
{
    for (int i = 0; i < *neq; ++i) {
	ydot[i] = std::numeric_limits<double>::infinity();
    }
    noteF(modelOf(neq), t, ydot);
}

void
fJump(int *neq, double *t, double *, double *ydot)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *neq; ++i) {
	// p[2] holds a 0-based component number stored as a double. The jump includes T = p[1] itself,
	// unlike the break in fDecayBreaks.
	ydot[i] = (*t >= m->p[1] && i == static_cast<int>(m->p[2])) ? m->p[0]
		: 0.0;
    }
    noteF(m, t, ydot);
}

void
jacRobertson(int *neq, double *, double *y, int *, int *, double *pd,
	int *nrowpd)
{
    const int ld = *nrowpd;
    auto at = [&](int r, int c) -> double & {
	return pd[(r - 1) + (c - 1) * ld];
    };
    // Elements (3, 1) and (3, 3) are zero and are not stored, which relies on PD arriving cleared.
    // Each column adds up to zero, matching the conserved sum in fRobertson.
    at(1, 1) = -0.04;
    at(1, 2) = 1.0e4 * y[2];
    at(1, 3) = 1.0e4 * y[1];
    at(2, 1) = 0.04;
    at(2, 2) = -1.0e4 * y[2] - 6.0e7 * y[1];
    at(2, 3) = -1.0e4 * y[1];
    at(3, 2) = 6.0e7 * y[1];
    modelOf(neq)->jacCalls += 1;
}

void
jacVanDerPol(int *neq, double *, double *y, int *, int *, double *pd,
	int *nrowpd)
{
    Model *m = modelOf(neq);
    const int ld = *nrowpd;
    const double mu = m->p[0];
    pd[0 + 0 * ld] = 0.0;
    pd[0 + 1 * ld] = 1.0;
    pd[1 + 0 * ld] = -2.0 * mu * y[0] * y[1] - 1.0;
    pd[1 + 1 * ld] = mu * (1.0 - y[0] * y[0]);
    m->jacCalls += 1;
}

void
jacStiffCos(int *neq, double *, double *, int *, int *mu, double *pd,
	int *nrowpd)
{
    Model *m = modelOf(neq);
    const bool band = (*nrowpd != *neq) || (*mu != 0);
    for (int i = 1; i <= *neq; ++i) {
	// The components are not coupled, so only the diagonal is stored.
	jacEntry(pd, *nrowpd, *mu, band, i, i) = m->p[0];
    }
    m->jacCalls += 1;
}

void
jacBrusselator(int *neq, double *, double *y, int *ml, int *mu, double *pd,
	int *nrowpd)
{
    Model *m = modelOf(neq);
    const bool band = (*ml != 0 || *mu != 0);
    const int ld = *nrowpd, up = *mu;
    const int nodes = *neq / 2;
    const double b = 3.0, c = m->p[0];
    for (int i = 0; i < nodes; ++i) {
	const double u = y[2 * i], v = y[2 * i + 1];
	// Node i = 1 has its u in row 3 and its v in row 4.
	const int ru = 2 * i + 1, rv = 2 * i + 2;	/* 1-based rows */
	jacEntry(pd, ld, up, band, ru, ru) = 2.0 * u * v - (b + 1.0) - 2.0 * c;
	jacEntry(pd, ld, up, band, ru, rv) = u * u;
	jacEntry(pd, ld, up, band, rv, ru) = b - 2.0 * u * v;
	jacEntry(pd, ld, up, band, rv, rv) = -u * u - 2.0 * c;
	if (i > 0) {
	    // Interleaving puts the same component of the neighbouring node two columns away, so a
	    // band Jacobian needs ML and MU of at least 2. The end nodes have fixed neighbours, which
	    // add no entry.
	    jacEntry(pd, ld, up, band, ru, ru - 2) = c;
	    jacEntry(pd, ld, up, band, rv, rv - 2) = c;
	}
	if (i + 1 < nodes) {
	    jacEntry(pd, ld, up, band, ru, ru + 2) = c;
	    jacEntry(pd, ld, up, band, rv, rv + 2) = c;
	}
    }
    m->jacCalls += 1;
}

void
gLevel(int *neq, double *, double *y, int *ng, double *gout)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *ng; ++i) {
	// With more root functions than components the index wraps round, so several functions share a
	// component.
	gout[i] = y[i % *neq] - m->rootLevel;
    }
    m->gCalls += 1;
}

void
gAbove(int *neq, double *, double *y, int *ng, double *gout)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *ng; ++i) {
	// Gives exactly 0 at or below the level and 1 above it, so g is zero over a whole stretch and
	// never negative.
	gout[i] = (y[i % *neq] > m->rootLevel) ? 1.0 : 0.0;
    }
    m->gCalls += 1;
}

void
gZero(int *neq, double *, double *, int *ng, double *gout)
{
    for (int i = 0; i < *ng; ++i) {
	gout[i] = 0.0;
    }
    modelOf(neq)->gCalls += 1;
}

void
gTime(int *neq, double *t, double *, int *ng, double *gout)
{
    Model *m = modelOf(neq);
    for (int i = 0; i < *ng; ++i) {
	gout[i] = *t - m->rootLevel;
    }
    m->gCalls += 1;
}

void
gFirstComponent(int *neq, double *, double *y, int *ng, double *gout)
{
    for (int i = 0; i < *ng; ++i) {
	gout[i] = y[0];
    }
    modelOf(neq)->gCalls += 1;
}

std::string
tclDouble(double v)
{
    Tcl_Obj *obj = Tcl_NewDoubleObj(v);
    // A new object has no reference; taking one lets the release below free it, once the text has
    // been copied into s.
    Tcl_IncrRefCount(obj);
    std::string s = Tcl_GetString(obj);
    Tcl_DecrRefCount(obj);
    return s;
}

std::string
valueLine(std::initializer_list<long> ints, std::initializer_list<double> reals)
{
    std::string s = "        In the above message,";
    int k = 1;
    for (long v : ints) {
	s += " I" + std::to_string(k++) + " = " + std::to_string(v);
    }
    // Reals are numbered from 1 again: one integer 7 and one real 1.5 give "I1 = 7 R1 = 1.5".
    k = 1;
    for (double v : reals) {
	s += " R" + std::to_string(k++) + " = " + tclDouble(v);
    }
    return s + "\n";
}

int
fullRworkLength(int neq, int ng)
{
    // The larger need of the two methods: for neq 10 and ng 2, 186 against 218.
    return std::max(20 + 3 * ng + 16 * neq, 22 + 3 * ng + 9 * neq + neq * neq);
}

int
bandRworkLength(int neq, int ng, int ml, int mu)
{
    // For neq 10, ng 0, ml 1 and mu 2 this is the larger of 180 and 22 + 14 * 10 = 162.
    return std::max(20 + 3 * ng + 16 * neq,
	    22 + 3 * ng + (2 * ml + mu + 10) * neq);
}

Driver::Driver(OdesolvDerivProc *fIn, int neq, int jtIn, int ngIn,
	OdesolvRootProc *gIn)
    : y(static_cast<std::size_t>(neq), 0.0), rtol{1e-6}, atol{1e-6},
      rootFlags(static_cast<std::size_t>(std::max(ngIn, 1)), -1),
      jt(jtIn), ng(ngIn), f(fIn), g(gIn)
{
    model.neq = neq;
    model.gFunctions = ngIn;
    // Lets the first evaluation set the maximum even when T is negative.
    model.maxFT = -std::numeric_limits<double>::infinity();
    // Sized for a full Jacobian whatever jt is; a test that wants other lengths calls setLengths
    // afterwards.
    setLengths(fullRworkLength(neq, ngIn), 20 + neq);
}

void
Driver::setLengths(int lrwNew, int liwNew)
{
    lrw = lrwNew;
    liw = liwNew;
    // Allocates more than the solver is told of. Refilling also wipes the earlier contents, so
    // optional inputs have to be set after this call.
    rwork.assign(static_cast<std::size_t>(lrw + kPadding), 0.0);
    std::fill(rwork.begin() + lrw, rwork.end(), kSentinel);
    // Keeps at least 20 entries even for a smaller liw, so the first 20 positions exist when a
    // test passes too short a length.
    iwork.assign(static_cast<std::size_t>(std::max(liw, 20) + kPadding), 0);
}

void
Driver::call()
{
    // Set on every call, because setLengths may have moved the array since the last one.
    model.rwork = rwork.data();
    model.is = &blocks.is;
    OdesolvDlsodar(f, &model.neq, y.data(), &t, &tout, &itol, rtol.data(),
	    atol.data(), &itask, &istate, &iopt, rwork.data(), &lrw,
	    iwork.data(), &liw, jac, &jt, g, &ng, rootFlags.data());
}

double
Driver::nordsieck(int i, int j) const
{
    const IntegratorState &is = blocks.is;
    // Both indices are 1-based: with the array at 21 and a column length of 3, element (2, 3) is
    // rwork[20 + 1 + 6]. The block has to be filled by a call first.
    return rwork[static_cast<std::size_t>(is.OFFNORDSIECK - 1 + (i - 1)
	    + (j - 1) * is.YHLEAD)];
}

bool
Driver::paddingIntact() const
{
    // Looks only at the entries behind lrw, which the solver has no right to change.
    for (std::size_t k = static_cast<std::size_t>(lrw); k < rwork.size(); ++k) {
	if (rwork[k] != kSentinel) {
	    return false;
	}
    }
    return true;
}

}   /* namespace driver_test */
