/*
 * problems.cpp --
 *
 *	Right-hand sides and analytic Jacobians of the comparison problems
 *	(see problems.h): the Robertson kinetics to two end points, van der
 *	Pol with mu = 1000, a 1-D Brusselator on 500 grid points with a
 *	banded Jacobian, the Arenstorf orbit and the Pleiades seven-body
 *	problem.
 */

#include "problems.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

/*
 * ------------------------------------------------------------------------
 * Robertson's chemical kinetics: three species, rate constants 0.04, 1e4
 * and 3e7, the classic stiff test.  y(0) = (1, 0, 0).
 * ------------------------------------------------------------------------
 */

void
robertsonRhs(double, const double *y, double *ydot)
{
    const double slow = 0.04 * y[0];
    const double mid = 1.0e4 * y[1] * y[2];
    const double fast = 3.0e7 * y[1] * y[1];
    ydot[0] = -slow + mid;
    ydot[1] = slow - mid - fast;
    ydot[2] = fast;
}

void
robertsonJac(double, const double *y, const JacobianSink &jac)
{
    jac.set(0, 0, -0.04);
    jac.set(0, 1, 1.0e4 * y[2]);
    jac.set(0, 2, 1.0e4 * y[1]);
    jac.set(1, 0, 0.04);
    jac.set(1, 1, -1.0e4 * y[2] - 6.0e7 * y[1]);
    jac.set(1, 2, -1.0e4 * y[1]);
    jac.set(2, 1, 6.0e7 * y[1]);
}

/*
 * ------------------------------------------------------------------------
 * Van der Pol's oscillator y1'' = mu (1 - y1^2) y1' - y1 with mu = 1000,
 * unscaled, as a first-order system; y(0) = (2, 0).  The period is about
 * (3 - 2 ln 2) mu = 1614, so t = 3000 lies on a slow branch, away from the
 * fast jumps.
 * ------------------------------------------------------------------------
 */

constexpr double kVdpMu = 1000.0;

void
vanDerPolRhs(double, const double *y, double *ydot)
{
    ydot[0] = y[1];
    ydot[1] = kVdpMu * (1.0 - y[0] * y[0]) * y[1] - y[0];
}

void
vanDerPolJac(double, const double *y, const JacobianSink &jac)
{
    jac.set(0, 1, 1.0);
    jac.set(1, 0, -2.0 * kVdpMu * y[0] * y[1] - 1.0);
    jac.set(1, 1, kVdpMu * (1.0 - y[0] * y[0]));
}

/*
 * ------------------------------------------------------------------------
 * The 1-D Brusselator reaction-diffusion system on (0, 1):
 *	u' = 1 + u^2 v - 4u + alpha u_xx,   v' = 3u - u^2 v + alpha v_xx,
 * alpha = 1/50, N = 500 interior points x_i = i/(N+1), Dirichlet values
 * u = 1, v = 3 at both ends, u(0) = 1 + sin(2 pi x), v(0) = 3, t in
 * [0, 10].  The unknowns are interleaved (u1, v1, u2, v2, ...), so the
 * Jacobian is banded with two diagonals below and above the main one.
 * ------------------------------------------------------------------------
 */

constexpr double kBrussAlpha = 1.0 / 50.0;

template <int Points>
constexpr double
brusselatorCoupling()
{
    return kBrussAlpha * (Points + 1.0) * (Points + 1.0);
}

template <int Points>
void
brusselatorRhs(double, const double *y, double *ydot)
{
    const double c = brusselatorCoupling<Points>();
    for (int i = 0; i < Points; ++i) {
	const double u = y[2 * i];
	const double v = y[2 * i + 1];
	const double uLeft = i > 0 ? y[2 * i - 2] : 1.0;
	const double vLeft = i > 0 ? y[2 * i - 1] : 3.0;
	const double uRight = i < Points - 1 ? y[2 * i + 2] : 1.0;
	const double vRight = i < Points - 1 ? y[2 * i + 3] : 3.0;
	const double uuv = u * u * v;
	ydot[2 * i] = 1.0 + uuv - 4.0 * u + c * (uLeft - 2.0 * u + uRight);
	ydot[2 * i + 1] = 3.0 * u - uuv + c * (vLeft - 2.0 * v + vRight);
    }
}

template <int Points>
void
brusselatorJac(double, const double *y, const JacobianSink &jac)
{
    const double c = brusselatorCoupling<Points>();
    for (int i = 0; i < Points; ++i) {
	const int iu = 2 * i;
	const int iv = 2 * i + 1;
	const double u = y[iu];
	const double v = y[iv];
	jac.set(iu, iu, 2.0 * u * v - 4.0 - 2.0 * c);
	jac.set(iu, iv, u * u);
	jac.set(iv, iu, 3.0 - 2.0 * u * v);
	jac.set(iv, iv, -u * u - 2.0 * c);
	if (i > 0) {
	    jac.set(iu, iu - 2, c);
	    jac.set(iv, iv - 2, c);
	}
	if (i < Points - 1) {
	    jac.set(iu, iu + 2, c);
	    jac.set(iv, iv + 2, c);
	}
    }
}

std::vector<double>
brusselatorStart(int points)
{
    const double pi = std::acos(-1.0);
    std::vector<double> y(2 * static_cast<std::size_t>(points));
    for (std::size_t i = 0; 2 * i < y.size(); ++i) {
	const double x = (static_cast<double>(i) + 1.0) / (points + 1.0);
	y[2 * i] = 1.0 + std::sin(2.0 * pi * x);
	y[2 * i + 1] = 3.0;
    }
    return y;
}

constexpr int kBrussPoints = 500;

/*
 * ------------------------------------------------------------------------
 * The Arenstorf orbit of the restricted three-body problem (a satellite
 * between earth and moon, in rotating coordinates), over one period.
 * y = (x, y, x', y'); D1 and D2 are the cubed distances to the two bodies.
 * ------------------------------------------------------------------------
 */

constexpr double kMoon = 0.012277471;
constexpr double kEarth = 1.0 - kMoon;
constexpr double kArenstorfPeriod = 17.0652165601579625588917206249;

void
arenstorfRhs(double, const double *y, double *ydot)
{
    const double a1 = y[0] + kMoon;
    const double a2 = y[0] - kEarth;
    const double r1sq = a1 * a1 + y[1] * y[1];
    const double r2sq = a2 * a2 + y[1] * y[1];
    const double d1 = r1sq * std::sqrt(r1sq);
    const double d2 = r2sq * std::sqrt(r2sq);
    ydot[0] = y[2];
    ydot[1] = y[3];
    ydot[2] = y[0] + 2.0 * y[3] - kEarth * a1 / d1 - kMoon * a2 / d2;
    ydot[3] = y[1] - 2.0 * y[2] - kEarth * y[1] / d1 - kMoon * y[1] / d2;
}

/*
 * The gravitational terms -k (p - c)/r^3 have the derivative
 * -k (I/r^3 - 3 (p - c)(p - c)^T / r^5) with respect to the position p.
 */
void
arenstorfJac(double, const double *y, const JacobianSink &jac)
{
    const double a1 = y[0] + kMoon;
    const double a2 = y[0] - kEarth;
    const double y2 = y[1];
    const double r1sq = a1 * a1 + y2 * y2;
    const double r2sq = a2 * a2 + y2 * y2;
    const double inv3a = 1.0 / (r1sq * std::sqrt(r1sq));
    const double inv3b = 1.0 / (r2sq * std::sqrt(r2sq));
    const double inv5a = inv3a / r1sq;
    const double inv5b = inv3b / r2sq;
    jac.set(0, 2, 1.0);
    jac.set(1, 3, 1.0);
    jac.set(2, 0, 1.0 - kEarth * (inv3a - 3.0 * a1 * a1 * inv5a)
	    - kMoon * (inv3b - 3.0 * a2 * a2 * inv5b));
    jac.set(2, 1, 3.0 * y2 * (kEarth * a1 * inv5a + kMoon * a2 * inv5b));
    jac.set(2, 3, 2.0);
    jac.set(3, 0, 3.0 * y2 * (kEarth * a1 * inv5a + kMoon * a2 * inv5b));
    jac.set(3, 1, 1.0 - kEarth * (inv3a - 3.0 * y2 * y2 * inv5a)
	    - kMoon * (inv3b - 3.0 * y2 * y2 * inv5b));
    jac.set(3, 2, -2.0);
}

/*
 * ------------------------------------------------------------------------
 * The Pleiades: seven stars in the plane, masses m_j = j, gravitational
 * constant 1, t in [0, 3], with close encounters.  y holds the seven x
 * positions, the seven y positions, then the seven x and y velocities:
 * 28 equations.
 * ------------------------------------------------------------------------
 */

constexpr int kStars = 7;

void
pleiadesRhs(double, const double *y, double *ydot)
{
    const double *px = y;
    const double *py = y + kStars;
    for (int i = 0; i < kStars; ++i) {
	ydot[i] = y[2 * kStars + i];
	ydot[kStars + i] = y[3 * kStars + i];
	double ax = 0.0;
	double ay = 0.0;
	for (int j = 0; j < kStars; ++j) {
	    if (j == i) {
		continue;
	    }
	    const double dx = px[j] - px[i];
	    const double dy = py[j] - py[i];
	    const double rsq = dx * dx + dy * dy;
	    const double w = (j + 1.0) / (rsq * std::sqrt(rsq));
	    ax += w * dx;
	    ay += w * dy;
	}
	ydot[2 * kStars + i] = ax;
	ydot[3 * kStars + i] = ay;
    }
}

void
pleiadesJac(double, const double *y, const JacobianSink &jac)
{
    const double *px = y;
    const double *py = y + kStars;
    for (int i = 0; i < kStars; ++i) {
	const int rowX = 2 * kStars + i;
	const int rowY = 3 * kStars + i;
	jac.set(i, 2 * kStars + i, 1.0);
	jac.set(kStars + i, 3 * kStars + i, 1.0);
	double selfXX = 0.0, selfXY = 0.0, selfYY = 0.0;
	for (int j = 0; j < kStars; ++j) {
	    if (j == i) {
		continue;
	    }
	    const double dx = px[j] - px[i];
	    const double dy = py[j] - py[i];
	    const double rsq = dx * dx + dy * dy;
	    const double inv3 = (j + 1.0) / (rsq * std::sqrt(rsq));
	    const double inv5 = 3.0 * inv3 / rsq;
	    const double xx = inv3 - inv5 * dx * dx;
	    const double xy = -inv5 * dx * dy;
	    const double yy = inv3 - inv5 * dy * dy;
	    jac.set(rowX, j, xx);
	    jac.set(rowX, kStars + j, xy);
	    jac.set(rowY, j, xy);
	    jac.set(rowY, kStars + j, yy);
	    selfXX -= xx;
	    selfXY -= xy;
	    selfYY -= yy;
	}
	jac.set(rowX, i, selfXX);
	jac.set(rowX, kStars + i, selfXY);
	jac.set(rowY, i, selfXY);
	jac.set(rowY, kStars + i, selfYY);
    }
}

std::vector<double>
pleiadesStart()
{
    const double x[kStars] = {3.0, 3.0, -1.0, -3.0, 2.0, -2.0, 2.0};
    const double y[kStars] = {3.0, -3.0, 2.0, 0.0, 0.0, -4.0, 4.0};
    const double vx[kStars] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.75, -1.5};
    const double vy[kStars] = {0.0, 0.0, 0.0, -1.25, 1.0, 0.0, 0.0};
    std::vector<double> start(4 * kStars);
    for (std::size_t i = 0; i < kStars; ++i) {
	start[i] = x[i];
	start[kStars + i] = y[i];
	start[2 * kStars + i] = vx[i];
	start[3 * kStars + i] = vy[i];
    }
    return start;
}

std::vector<Problem>
makeProblems()
{
    std::vector<Problem> list;

    /* Robertson: y2 stays below 4e-5, so its absolute tolerance is scaled
     * down far enough for the relative error of y2 to be controlled too. */
    const std::vector<double> robAtol = {1.0e-6, 1.0e-10, 1.0e-6};
    list.push_back({"robertson40", "Robertson kinetics, t = 0 .. 40", 3,
	    0.0, 40.0, {1.0, 0.0, 0.0}, robAtol, true, false, 0, 0, 1.0e-30,
	    1.0e-6, robertsonRhs, robertsonJac});
    list.push_back({"robertson1e5", "Robertson kinetics, t = 0 .. 1e5", 3,
	    0.0, 1.0e5, {1.0, 0.0, 0.0}, robAtol, true, false, 0, 0, 1.0e-30,
	    1.0e-6, robertsonRhs, robertsonJac});
    list.push_back({"vanderpol", "van der Pol, mu = 1000, t = 0 .. 3000", 2,
	    0.0, 3000.0, {2.0, 0.0}, {1.0, 1.0}, true, false, 0, 0, 1.0,
	    1.0e-6, vanDerPolRhs, vanDerPolJac});
    list.push_back({"brusselator",
	    "1-D Brusselator, 500 points (1000 equations, band 2+2), "
	    "t = 0 .. 10",
	    2 * kBrussPoints, 0.0, 10.0, brusselatorStart(kBrussPoints),
	    std::vector<double>(2 * kBrussPoints, 1.0), true, true, 2, 2, 1.0,
	    1.0e-6, brusselatorRhs<kBrussPoints>,
	    brusselatorJac<kBrussPoints>});
    list.push_back({"arenstorf", "Arenstorf orbit, one period (4 equations)",
	    4, 0.0, kArenstorfPeriod,
	    {0.994, 0.0, 0.0, -2.00158510637908252240537862224},
	    std::vector<double>(4, 1.0), false, false, 0, 0, 1.0, 1.0e-4,
	    arenstorfRhs, arenstorfJac});
    list.push_back({"pleiades", "Pleiades, 7 bodies (28 equations), t = 0 .. 3",
	    4 * kStars, 0.0, 3.0, pleiadesStart(),
	    std::vector<double>(4 * kStars, 1.0), false, false, 0, 0, 1.0,
	    1.0e-4, pleiadesRhs, pleiadesJac});
    return list;
}

}   /* namespace */

Problem
brusselator100()
{
    constexpr int points = 50;
    return {"brusselator100", "1-D Brusselator, 50 points (100 equations), "
	    "t = 0 .. 10", 2 * points, 0.0, 10.0, brusselatorStart(points),
	    std::vector<double>(2 * points, 1.0), true, false, 0, 0, 1.0,
	    1.0e-6, brusselatorRhs<points>, brusselatorJac<points>};
}

const std::vector<Problem> &
allProblems()
{
    static const std::vector<Problem> problems = makeProblems();
    return problems;
}

double
relativeError(const Problem &problem, const double *y, const double *ref)
{
    double worst = 0.0;
    for (int i = 0; i < problem.neq; ++i) {
	const double scale = std::max(std::fabs(ref[i]), problem.errorFloor);
	const double err = std::fabs(y[i] - ref[i]) / scale;
	if (std::isnan(err)) {
	    return err;
	}
	worst = std::max(worst, err);
    }
    return worst;
}

double
correctDigits(double relError)
{
    if (std::isnan(relError)) {
	return 0.0;
    }
    if (relError <= 1.0e-16) {
	return 16.0;
    }
    return std::max(0.0, -std::log10(relError));
}

}   /* namespace bench */
