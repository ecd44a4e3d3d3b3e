/*
 * Tests of the root search: driven to completion by a small reverse-
 * communication loop over known functions, in both directions, with
 * several functions, exact zeros, no roots, and the brackets that must
 * still end in a bounded number of calls (narrower than the resolution,
 * infinite end values, no double strictly inside).
 */

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/tcl_env.h"

namespace {

using kivran_test::BoundBlocks;

const double kInf = std::numeric_limits<double>::infinity();

using Functions = std::function<void(double x, std::vector<double> &g)>;

struct SearchResult {
    int flag = 0;
    double x = 0.0, x0 = 0.0, x1 = 0.0;
    std::vector<int> rootFlags;
    std::vector<double> gTrial;
    int calls = 0;
    bool trialsInside = true;	/* every trial strictly inside its bracket */
    std::vector<double> trials;
};

/*
 * Runs one search of ng functions from x0 to x1: evaluates the ends, then
 * calls the routine until it stops asking for values or maxCalls calls
 * have been made.
 */
SearchResult
search(const Functions &g, int ng, double x0, double x1, double tol,
	int maxCalls = 200)
{
    SearchResult r;
    std::vector<double> gl(static_cast<std::size_t>(ng));
    std::vector<double> gr(static_cast<std::size_t>(ng));
    std::vector<double> gt(static_cast<std::size_t>(ng), -77.0);
    r.rootFlags.assign(static_cast<std::size_t>(ng), 7);
    g(x0, gl);
    g(x1, gr);
    double x = -55.0;
    int flag = 0;
    while (r.calls < maxCalls) {
	double lo = std::fmin(x0, x1), hi = std::fmax(x0, x1);
	OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl.data(), gr.data(),
		gt.data(), &x, r.rootFlags.data());
	++r.calls;
	/* The bracket only ever narrows. */
	EXPECT_LE(lo, std::fmin(x0, x1));
	EXPECT_GE(hi, std::fmax(x0, x1));
	if (flag != 1) {
	    break;
	}
	r.trials.push_back(x);
	if (!(std::fmin(x0, x1) < x && x < std::fmax(x0, x1))) {
	    r.trialsInside = false;
	}
	g(x, gt);
    }
    r.flag = flag;
    r.x = x;
    r.x0 = x0;
    r.x1 = x1;
    r.gTrial = gt;
    return r;
}

Functions
single(std::function<double(double)> f)
{
    return [f](double x, std::vector<double> &g) { g[0] = f(x); };
}

/* ----------------------------------------------------------------------
 * Roots found.
 * ---------------------------------------------------------------------- */

struct RootCase {
    const char *name;
    std::function<double(double)> f;
    double x0, x1, tol;
    double root;
    int maxCalls;
};

TEST(Droots, KnownRootsInBothDirections)
{
    const RootCase cases[] = {
	{"x^2 - 2 forward", [](double x) { return x * x - 2.0; }, 1.0, 2.0,
		1e-12, std::sqrt(2.0), 30},
	{"x^2 - 2 backward", [](double x) { return x * x - 2.0; }, 2.0, 1.0,
		1e-12, std::sqrt(2.0), 30},
	{"convex exp(x) - 2 forward", [](double x) { return std::exp(x) - 2.0; },
		-3.0, 5.0, 1e-10, std::log(2.0), 40},
	{"cubic backward", [](double x) { return x * x * x - 0.125; }, 4.0,
		-1.0, 1e-9, 0.5, 60},
	{"steep near the left end", [](double x) { return std::atan(1e4 * (x - 0.1)); },
		0.0, 10.0, 1e-8, 0.1, 80},
	{"root near the left end moves the trial inside",
		[](double x) { return x - 1e-9; }, 0.0, 1.0, 1e-6, 1e-9, 40},
    };
    for (const RootCase &c : cases) {
	SCOPED_TRACE(c.name);
	BoundBlocks b;
	SearchResult r = search(single(c.f), 1, c.x0, c.x1, c.tol, c.maxCalls);
	ASSERT_EQ(2, r.flag) << "after " << r.calls << " calls";
	EXPECT_TRUE(r.trialsInside);
	EXPECT_EQ(r.x1, r.x);
	EXPECT_EQ(1, r.rootFlags[0]);
	/*
	 * Reported at the right end of a bracket no wider than ROOTTOL, or
	 * at a trial point where the function is exactly zero.
	 */
	EXPECT_TRUE(std::fabs(r.x1 - r.x0) <= c.tol || c.f(r.x) == 0.0)
		<< r.x0 << " " << r.x1;
	EXPECT_LE(std::fmin(r.x0, r.x1), c.root * (1 + 1e-15) + 1e-300);
	EXPECT_GE(std::fmax(r.x0, r.x1), c.root * (1 - 1e-15) - 1e-300);
	/* The sign change has already happened at X. */
	EXPECT_NE(std::signbit(c.f(c.x0)), std::signbit(c.f(r.x)));
	EXPECT_EQ(c.f(r.x), r.gTrial[0]);
    }
}

TEST(Droots, TrialsKeepHalfTheResolutionFromTheEnds)
{
    /* Secant estimate 1e-9 from X0: moved a tenth of the bracket inside. */
    BoundBlocks b;
    SearchResult r = search(single([](double x) { return x - 1e-9; }), 1,
	    0.0, 1.0, 1e-6);
    ASSERT_FALSE(r.trials.empty());
    EXPECT_DOUBLE_EQ(0.1, r.trials[0]);
    /* While the bracket is wider than ROOTTOL, trials stay tol/2 inside. */
    double x0 = 0.0, x1 = 1.0;
    for (double t : r.trials) {
	if (std::fabs(x1 - x0) > 1e-6) {
	    EXPECT_GE(std::fabs(t - x0), 0.5e-6 * (1 - 1e-12)) << t;
	    EXPECT_GE(std::fabs(x1 - t), 0.5e-6 * (1 - 1e-12)) << t;
	}
	if (t - 1e-9 >= 0.0) {
	    x1 = t;
	} else {
	    x0 = t;
	}
    }
}

/*
 * A search over several functions, and what it must end with: SEARCHFLAG,
 * for a root (flag 2) its place, the functions flagged and the one that
 * drove the search last (ROOTCOMP); for no root (flag 4) a single call.
 */
struct SearchCase {
    const char *name;
    Functions g;
    int ng;
    double x0, x1;
    int flag;
    double root;
    std::vector<int> flags;
    int rootComp;
};

void
expectSearch(const SearchCase &c)
{
    SCOPED_TRACE(c.name);
    BoundBlocks b;
    SearchResult r = search(c.g, c.ng, c.x0, c.x1, 1e-9);
    ASSERT_EQ(c.flag, r.flag);
    if (c.flag == 4) {
	EXPECT_EQ(1, r.calls);
	EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(c.ng), 7),
		r.rootFlags);
	return;
    }
    EXPECT_NEAR(c.root, r.x, 1e-9);
    EXPECT_EQ(c.flags, r.rootFlags);
    EXPECT_EQ(c.rootComp, b.rs.ROOTCOMP);
}

TEST(Droots, NearestRootDrivesAndCoincidentRootsAreBothFlagged)
{
    const Functions two = [](double x, std::vector<double> &g) {
	g[0] = x - 0.6;
	g[1] = x - 0.3;
    };
    const SearchCase cases[] = {
	{"roots at 0.6 and 0.3, forward", two, 2, 0.0, 1.0, 2, 0.3, {0, 1},
		2},
	{"roots at 0.6 and 0.3, backward: 0.6 is nearer X0", two, 2, 1.0,
		0.0, 2, 0.6, {1, 0}, 1},
	/* Equal secant estimates: the lower index drives. */
	{"the same root twice, three functions",
		[](double x, std::vector<double> &g) {
		    g[0] = 1.0 + x;		/* no sign change */
		    g[1] = 3.0 * (x - 0.35);
		    g[2] = 0.35 - x;
		}, 3, 0.0, 1.0, 2, 0.35, {0, 1, 1}, 2},
    };
    for (const SearchCase &c : cases) {
	expectSearch(c);
    }
}

TEST(Droots, ExactZeroAtTheTrialPointEndsTheSearch)
{
    BoundBlocks b;
    int ng = 1, flag = 0, rootFlags = 7;
    double tol = 1e-6, x0 = 0.0, x1 = 1.0, x = 0.0;
    double gl = -0.25, gr = 0.75, gt = 0.0;
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, &gl, &gr, &gt, &x, &rootFlags);
    ASSERT_EQ(1, flag);
    EXPECT_EQ(0.25, x);
    gt = x - 0.25;
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, &gl, &gr, &gt, &x, &rootFlags);
    EXPECT_EQ(2, flag);
    EXPECT_EQ(0.25, x);
    EXPECT_EQ(0.25, x1);
    EXPECT_EQ(0.0, x0);
    EXPECT_EQ(1, rootFlags);
}

TEST(Droots, ZeroWithoutSignChangeAtTheTrialPointIsReportedThere)
{
    /*
     * g1 changes sign near 0.8 and drives; g2 = (x - 0.5)^2-like touches 0
     * at a trial point without a sign change to its left.
     */
    BoundBlocks b;
    int ng = 2, flag = 0;
    int rootFlags[2] = {7, 7};
    double tol = 1e-6, x0 = 0.0, x1 = 1.0, x = 0.0;
    double gl[2] = {-0.8, 1.0}, gr[2] = {0.2, 1.0}, gt[2];
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl, gr, gt, &x, rootFlags);
    ASSERT_EQ(1, flag);
    EXPECT_EQ(0.8, x);
    gt[0] = 0.5;	/* pretend: sign already changed */
    gt[1] = 0.0;
    /* A sign change takes precedence over the zero: X1 moves, no end. */
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl, gr, gt, &x, rootFlags);
    ASSERT_EQ(1, flag);
    EXPECT_EQ(0.8, x1);
    double trial = x;
    gt[0] = -0.1;	/* no sign change left of the trial point ... */
    gt[1] = -0.0;	/* ... but an exact zero there */
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl, gr, gt, &x, rootFlags);
    EXPECT_EQ(2, flag);
    EXPECT_EQ(trial, x);
    EXPECT_EQ(trial, x1);
    EXPECT_EQ(0, rootFlags[0]);
    EXPECT_EQ(1, rootFlags[1]);
}

/* ----------------------------------------------------------------------
 * No sign change.
 * ---------------------------------------------------------------------- */

TEST(Droots, NoSignChangeNoZero)
{
    BoundBlocks b;
    int ng = 2, flag = 0;
    int rootFlags[2] = {7, 7};
    double tol = 1e-6, x0 = 0.0, x1 = 2.0, x = -1.0;
    double gl[2] = {1.0, -1.0}, gr[2] = {2.0, -3.0}, gt[2] = {9.0, 9.0};
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl, gr, gt, &x, rootFlags);
    EXPECT_EQ(4, flag);
    EXPECT_EQ(2.0, x);
    EXPECT_EQ(2.0, gt[0]);
    EXPECT_EQ(-3.0, gt[1]);
    EXPECT_EQ(7, rootFlags[0]);
    EXPECT_EQ(7, rootFlags[1]);
}

TEST(Droots, ZeroAtTheRightEndOnly)
{
    BoundBlocks b;
    int ng = 3, flag = 0;
    int rootFlags[3] = {7, 7, 7};
    double tol = 1e-6, x0 = 1.0, x1 = 0.5, x = -1.0;
    double gl[3] = {1.0, -1.0, 2.0}, gr[3] = {0.0, -2.0, -0.0};
    double gt[3] = {9.0, 9.0, 9.0};
    OdesolvDroots(&ng, &tol, &flag, &x0, &x1, gl, gr, gt, &x, rootFlags);
    EXPECT_EQ(3, flag);
    EXPECT_EQ(0.5, x);
    EXPECT_EQ(1, rootFlags[0]);
    EXPECT_EQ(0, rootFlags[1]);
    EXPECT_EQ(1, rootFlags[2]);
    EXPECT_EQ(-2.0, gt[1]);
}

/*
 * A function exactly zero at X0 (left there by a root at which it stays
 * zero) has no sign there: staying zero, or leaving zero in either
 * direction, is no root of it, and it never drives the search.  Its old
 * handling reported it at X1 again on every search.
 */
Functions
withFirst(double (*first)(double), double (*other)(double))
{
    return [first, other](double x, std::vector<double> &g) {
	g[0] = first(x);
	g[1] = other(x);
    };
}

double zero(double) { return 0.0; }
double up(double x) { return x; }
double down(double x) { return -x; }
double noRoot(double x) { return 1.0 + x; }
double crossing(double x) { return x - 0.3; }

TEST(Droots, FunctionZeroAtTheLeftEndIsPassedOver)
{
    const SearchCase cases[] = {
	{"stays zero", withFirst(zero, noRoot), 2, 0.0, 1.0, 4, 0.0, {}, 0},
	{"leaves zero upwards", withFirst(up, noRoot), 2, 0.0, 1.0, 4, 0.0,
		{}, 0},
	{"leaves zero downwards", withFirst(down, noRoot), 2, 0.0, 1.0, 4,
		0.0, {}, 0},
	{"stays zero, the other crosses", withFirst(zero, crossing), 2, 0.0,
		1.0, 2, 0.3, {0, 1}, 2},
	{"leaves zero, the other crosses", withFirst(down, crossing), 2, 0.0,
		1.0, 2, 0.3, {0, 1}, 2},
    };
    for (const SearchCase &c : cases) {
	expectSearch(c);
    }
}

/* ----------------------------------------------------------------------
 * Brackets that must still end.
 * ---------------------------------------------------------------------- */

TEST(Droots, BracketNarrowerThanHalfTheResolution)
{
    for (double dir : {1.0, -1.0}) {
	SCOPED_TRACE(dir > 0 ? "forward" : "backward");
	BoundBlocks b;
	double x0 = 0.0, x1 = dir * 1e-7;
	auto f = [dir](double x) { return dir * (x - dir * 4e-8); };
	SearchResult r = search(single(f), 1, x0, x1, 1e-6, 10);
	ASSERT_EQ(2, r.flag);
	EXPECT_LE(r.calls, 3);
	EXPECT_TRUE(r.trialsInside);
	EXPECT_GT(std::fabs(r.x), 0.0);
	EXPECT_LE(std::fabs(r.x), 1e-7);
	EXPECT_EQ(1, r.rootFlags[0]);
    }
}

TEST(Droots, InfiniteValueAtAnEnd)
{
    struct Case {
	const char *name;
	double x0, x1, tol;
	int maxCalls;
    };
    /* g = x - 0.5, but infinite at x = 1 (of the sign it approaches). */
    const Case cases[] = {
	{"infinity at the right end", 0.0, 1.0, 1e-9, 100},
	{"negative infinity at the right end, backward", 1.0, 0.0, 1e-9,
		100},
	{"infinity at the right end, zero resolution", 0.0, 1.0, 0.0, 2200},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	BoundBlocks b;
	bool backward = c.x1 < c.x0;
	auto f = [backward](double x) {
	    if (backward) {
		return x == 0.0 ? -kInf : x - 0.5;
	    }
	    return x == 1.0 ? kInf : x - 0.5;
	};
	SearchResult r = search(single(f), 1, c.x0, c.x1, c.tol, c.maxCalls);
	ASSERT_EQ(2, r.flag) << "after " << r.calls << " calls";
	EXPECT_TRUE(r.trialsInside);
	EXPECT_LE(std::fmin(r.x0, r.x1), 0.5);
	EXPECT_GE(std::fmax(r.x0, r.x1), 0.5);
	EXPECT_NEAR(0.5, r.x, c.tol + 1e-15);
	EXPECT_EQ(1, r.rootFlags[0]);
    }
}

TEST(Droots, BracketOfTwoAdjacentDoubles)
{
    for (double dir : {1.0, -1.0}) {
	SCOPED_TRACE(dir > 0 ? "forward" : "backward");
	BoundBlocks b;
	double x0 = 1.0, x1 = std::nextafter(1.0, 1.0 + dir);
	/* Zero resolution: only running out of doubles can end it. */
	int ng = 1, flag = 0, rootFlags = 7;
	double tol = 0.0, x = 0.0;
	double gl = -1.0, gr = 1.0, gt = 0.0;
	OdesolvDroots(&ng, &tol, &flag, &x0, &x1, &gl, &gr, &gt, &x,
		&rootFlags);
	EXPECT_EQ(2, flag);
	EXPECT_EQ(std::nextafter(1.0, 1.0 + dir), x);
	EXPECT_EQ(1.0, x0);
	EXPECT_EQ(1.0, gt);
	EXPECT_EQ(1, rootFlags);
    }
}

TEST(Droots, ZeroResolutionEndsOnAdjacentDoubles)
{
    BoundBlocks b;
    SearchResult r = search(single([](double x) { return x - 1.0 / 3.0; }),
	    1, 0.0, 1.0, 0.0, 2200);
    ASSERT_EQ(2, r.flag) << "after " << r.calls << " calls";
    EXPECT_TRUE(r.trialsInside);
    EXPECT_EQ(std::nextafter(r.x0, 2.0), r.x1);
    EXPECT_LE(r.x0, 1.0 / 3.0);
    EXPECT_GE(r.x1, 1.0 / 3.0);
}

}   /* namespace */

namespace {

/*
 * A sign change whose secant fraction comes out exactly 0 (an infinite
 * left value, or a quotient that underflows) is still a root to find.
 */
TEST(Droots, SignChangeWithZeroSecantFractionIsFound)
{
    struct Case {
	const char *name;
	double leftValue;	/* g at x0 = 0; elsewhere g = x - 0.5 */
    };
    const Case cases[] = {
	{"infinite left value", -kInf},
	{"huge left value, tiny fraction", -1e300},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	BoundBlocks b;
	const double left = c.leftValue;
	auto f = [left](double x) { return x == 0.0 ? left : x - 0.5; };
	SearchResult r = search(single(f), 1, 0.0, 1.0, 1e-9, 3000);
	ASSERT_EQ(2, r.flag) << "after " << r.calls << " calls";
	EXPECT_TRUE(r.trialsInside);
	EXPECT_LE(r.x0, 0.5);
	EXPECT_GE(r.x1, 0.5);
	EXPECT_NEAR(0.5, r.x, 1e-9);
	EXPECT_EQ(1, r.rootFlags[0]);
    }
}

}   /* namespace */
