/*
 * droots.cpp --
 *
 *	Location of the first root, counted from X0, of a set of functions
 *	on the interval from X0 to X1, by the Illinois variant of the secant
 *	method, in reverse communication: whenever a value of the functions
 *	at a new point is needed the routine returns that point, and the
 *	caller evaluates the functions there and calls again.
 *
 *	At each stage one function drives the secant step: among those that
 *	change sign across the bracket, the one whose linear interpolant
 *	crosses zero nearest the left end.  The plain secant method can keep
 *	one end fixed for ever on a convex function; the Illinois rule halves
 *	the weight of a retained end value each time the same end survives
 *	again, which restores superlinear convergence.
 *
 *	Every trial point lies strictly inside the current bracket, so every
 *	update narrows it.  The secant estimate is moved away from an end it
 *	nearly touches, and replaced by the midpoint when it is not strictly
 *	inside at all (as when the bracket is already narrower than the
 *	resolution, or an infinite function value makes it NaN).  A bracket
 *	that has no double strictly inside it is as narrow as it can get and
 *	counts as a located root.
 *
 *	A function that is exactly zero at X0 has no sign there: it can
 *	neither change sign nor become zero in the interval, and is passed
 *	over (the caller leaves such a zero at X0 after a root at which the
 *	function stays zero).
 */

#include <cmath>

#include "blocks.h"
#include "routines.h"
#include "kivran/views.hpp"

namespace {

using kivran::DVec;
using kivran::IVec;

constexpr double kZero = 0.0;
constexpr double kHalf = 0.5;
constexpr double kTenth = 0.1;
constexpr double kFive = 5.0;

/* Values of SEARCHFLAG. */
enum class Search : int {
    Evaluate = ODESOLV_SEARCH_EVALUATE,	/* evaluate at X, call again */
    RootFound = ODESOLV_SEARCH_ROOT,	/* root at X, within ROOTTOL */
    ZeroAtEnd = ODESOLV_SEARCH_ZERO_AT_END,	/* no sign change, a zero at X1 */
    NoRoot = ODESOLV_SEARCH_NO_ROOT	/* neither */
};

/* Everything one call works on: the caller's scalars as locals. */
struct SearchCall {
    int ng;
    double rootTol;
    double x0, x1, x;
    Search flag;
    DVec gLeft, gRight, gTrial;
    IVec rootFlags;
    RootState *rs;
};

/* The driving function chosen over one right-hand vector. */
struct Selection {
    int index;		/* 0 when no function changes sign */
    bool zero;		/* some right-hand value is exactly 0 */
};

/* +1 for v >= 0 (including -0.0), -1 otherwise. */
double
signOf(double v)
{
    const double one = 1.0;
    return OdesolvD_sign(&one, &v);
}

void
copyVector(int n, const double *from, double *to)
{
    const int one = 1;
    OdesolvDcopy(&n, from, &one, to, &one);
}

/*
 * Among the functions whose sign differs between gLeft and r, the one
 * with the largest |r/(r - gLeft)|: the fraction of the bracket, measured
 * back from the right end, at which its secant line crosses zero, so the
 * largest is the crossing nearest the left end.  A NaN fraction (from an
 * infinite value) is taken too; ties keep the lower index.  A fraction
 * that comes out exactly 0 (an infinite left value, or a quotient that
 * underflows) still marks a sign change, so it is taken when no other
 * function has been chosen: otherwise the root would be missed.  A
 * function exactly zero at the left end is passed over.
 */

Selection
selectDriver(int ng, DVec gLeft, DVec r)
{
    Selection sel{0, false};
    double ratio = kZero;
    for (int i = 1; i <= ng; ++i) {
	if (gLeft(i) == kZero) {
	    continue;
	}
	if (std::fabs(r(i)) > kZero) {
	    if (signOf(gLeft(i)) != signOf(r(i))) {
		double t2 = std::fabs(r(i) / (r(i) - gLeft(i)));
		if (!(t2 <= ratio) || sel.index == 0) {
		    ratio = t2;
		    sel.index = i;
		}
	    }
	} else if (r(i) == kZero) {
	    sel.zero = true;
	}
    }
    return sel;
}

/* True when x lies strictly between a and b, in either order. */
bool
strictlyInside(double x, double a, double b)
{
    return (a < b) ? (a < x && x < b) : (b < x && x < a);
}

/* The midpoint of a and b, without overflow for ends of opposite sign. */
double
midpoint(double a, double b)
{
    double d = b - a;
    if (std::isfinite(d)) {
	return a + kHalf * d;
    }
    return kHalf * a + kHalf * b;
}

/*
 * Ends the search at X1, the right end of the final bracket: every
 * function that is zero there or has changed sign across the bracket is
 * flagged, except one that was zero at the left end already.
 */

void
reportRoot(SearchCall &sc)
{
    sc.flag = Search::RootFound;
    sc.x = sc.x1;
    copyVector(sc.ng, sc.gRight.base, sc.gTrial.base);
    for (int i = 1; i <= sc.ng; ++i) {
	bool hit = sc.gLeft(i) != kZero && ((sc.gRight(i) == kZero)
		|| (signOf(sc.gLeft(i)) != signOf(sc.gRight(i))));
	sc.rootFlags(i) = hit ? 1 : 0;
    }
}

/*
 * The next trial point: the weighted secant estimate of the driving
 * function, kept at least half of ROOTTOL from either end (S = 0.5/F
 * places it exactly there while the bracket is at most five times ROOTTOL
 * wide, a tenth of the bracket inside when wider), and the midpoint when
 * it is still not strictly inside the bracket.  A bracket without a
 * double strictly inside it ends the search instead.
 */

void
nextTrial(SearchCall &sc)
{
    RootState *rs = sc.rs;
    const int j = rs->ROOTCOMP;
    const double x0 = sc.x0, x1 = sc.x1, tol = sc.rootTol;

    double x2 = x1 - (x1 - x0) * sc.gRight(j)
	    / (sc.gRight(j) - rs->SECANTALPHA * sc.gLeft(j));
    if (std::fabs(x2 - x0) < kHalf * tol) {
	double f = std::fabs(x1 - x0) / tol;
	double step = (f <= kFive) ? kHalf / f : kTenth;
	x2 = x0 + step * (x1 - x0);
    }
    if (std::fabs(x1 - x2) < kHalf * tol) {
	double f = std::fabs(x1 - x0) / tol;
	double step = (f <= kFive) ? kHalf / f : kTenth;
	x2 = x1 - step * (x1 - x0);
    }
    if (!strictlyInside(x2, x0, x1)) {
	x2 = midpoint(x0, x1);
	if (!strictlyInside(x2, x0, x1)) {
	    reportRoot(sc);
	    return;
	}
    }
    rs->ROOTTRIAL = x2;
    sc.x = x2;
    sc.flag = Search::Evaluate;
}

/*
 * First call of a search: is there a sign change between the ends at
 * all?  If so, start the secant iteration; if not, report a zero at X1
 * or no root.
 */

void
startSearch(SearchCall &sc)
{
    RootState *rs = sc.rs;
    Selection sel = selectDriver(sc.ng, sc.gLeft, sc.gRight);
    rs->ROOTCOMP = sel.index;
    if (sel.index == 0) {
	sc.x = sc.x1;
	copyVector(sc.ng, sc.gRight.base, sc.gTrial.base);
	if (!sel.zero) {
	    sc.flag = Search::NoRoot;
	    return;
	}
	for (int i = 1; i <= sc.ng; ++i) {
	    bool hit = sc.gRight(i) == kZero && sc.gLeft(i) != kZero;
	    sc.rootFlags(i) = hit ? 1 : 0;
	}
	sc.flag = Search::ZeroAtEnd;
	return;
    }
    rs->ROOTLASTEND = 1;
    rs->SECANTALPHA = 1.0;
    nextTrial(sc);
}

/*
 * Later call: GTRIAL holds the functions at the last trial point.  Move
 * the end of the bracket on the same side of the first sign change, stop
 * when a function vanishes exactly at the trial point or the bracket is
 * no wider than ROOTTOL, and otherwise adjust the Illinois weight and
 * choose the next trial point.
 */

void
continueSearch(SearchCall &sc)
{
    RootState *rs = sc.rs;
    Selection sel = selectDriver(sc.ng, sc.gLeft, sc.gTrial);
    if (sel.index != 0) {
	rs->ROOTCOMP = sel.index;
    }
    const int prevEnd = rs->ROOTLASTEND;
    bool found = false;

    if (sel.index != 0) {
	/* A sign change between X0 and the trial point. */
	sc.x1 = rs->ROOTTRIAL;
	copyVector(sc.ng, sc.gTrial.base, sc.gRight.base);
	rs->ROOTLASTEND = 1;
    } else if (sel.zero) {
	/* No sign change to its left, but an exact zero there. */
	sc.x1 = rs->ROOTTRIAL;
	copyVector(sc.ng, sc.gTrial.base, sc.gRight.base);
	found = true;
    } else {
	copyVector(sc.ng, sc.gTrial.base, sc.gLeft.base);
	sc.x0 = rs->ROOTTRIAL;
	rs->ROOTLASTEND = 0;
    }
    if (std::fabs(sc.x1 - sc.x0) <= sc.rootTol) {
	found = true;
    }
    if (found) {
	reportRoot(sc);
	return;
    }

    /*
     * The same end moved twice in a row: the value at the other end has
     * been retained again, so its relative weight in the secant formula
     * is halved.  Right end moved, left value retained: halve the weight
     * of the left value.  Left end moved, right value retained: double
     * the weight of the left value, which halves that of the right.
     */
    if (prevEnd == rs->ROOTLASTEND) {
	rs->SECANTALPHA *= (rs->ROOTLASTEND == 1) ? kHalf : 2.0;
    } else {
	rs->SECANTALPHA = 1.0;
    }
    nextTrial(sc);
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * kivran::searchRoots --
 *
 *	One stage of the root search over NG functions between X0 and X1
 *	(either order), with the values GLEFT at X0 and GRIGHT at X1.  Call
 *	first with SEARCHFLAG 0; while it returns 1, evaluate the functions
 *	at X into GTRIAL and call again.  Returns SEARCHFLAG 2 with the root
 *	at X = X1 of the final bracket (located to within ROOTTOL) and
 *	ROOTFLAGS marking the functions with a root there; 3 when no
 *	function changes sign but some is exactly 0 at X = X1 (ROOTFLAGS
 *	marks those); 4 when there is no root (X = X1, ROOTFLAGS untouched).
 *	On 2, 3 and 4 GTRIAL holds the values at X.  X0, X1, GLEFT and
 *	GRIGHT narrow in place.  Reads and writes SECANTALPHA, ROOTTRIAL,
 *	ROOTCOMP and ROOTLASTEND of RS.
 *
 *----------------------------------------------------------------------
 */

void
kivran::searchRoots(RootState *rs, const int *NG, const double *ROOTTOL,
	int *SEARCHFLAG, double *X0, double *X1, double *GLEFT,
	double *GRIGHT, double *GTRIAL, double *X, int *ROOTFLAGS)
{
    SearchCall sc{*NG, *ROOTTOL, *X0, *X1, *X, Search::Evaluate,
	    DVec{GLEFT}, DVec{GRIGHT}, DVec{GTRIAL}, IVec{ROOTFLAGS}, rs};
    const bool later = (*SEARCHFLAG == static_cast<int>(Search::Evaluate));

    if (later) {
	continueSearch(sc);
    } else {
	startSearch(sc);
    }

    *X0 = sc.x0;
    *X1 = sc.x1;
    *X = sc.x;
    *SEARCHFLAG = static_cast<int>(sc.flag);
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDroots --
 *
 *	One stage of the root search of kivran::searchRoots on the calling
 *	thread's root block.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDroots(const int *NG, const double *ROOTTOL, int *SEARCHFLAG,
	double *X0, double *X1, double *GLEFT, double *GRIGHT,
	double *GTRIAL, double *X, int *ROOTFLAGS)
{
    kivran::searchRoots(kivran::currentRootState(), NG, ROOTTOL, SEARCHFLAG,
	    X0, X1, GLEFT, GRIGHT, GTRIAL, X, ROOTFLAGS);
    return 0;
}
