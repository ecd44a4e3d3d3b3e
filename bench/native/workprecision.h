/*
 * workprecision.h --
 *
 *	Work-precision comparison: each solver's runs at several tolerances
 *	give points (achieved correct digits, time).  Solvers are compared at
 *	equal achieved digits, not at equal nominal tolerance, by
 *	interpolating log(time) along each solver's efficient front.
 */

#ifndef KIVRAN_BENCH_WORKPRECISION_H
#define KIVRAN_BENCH_WORKPRECISION_H

#include <vector>

namespace bench {

struct WorkPoint {
    double digits;
    double seconds;
};

/*
 * The efficient front of a set of points: those for which no other point
 * reaches at least as many digits in less time, sorted by digits (and so
 * by time).
 */
std::vector<WorkPoint> efficientFront(std::vector<WorkPoint> points);

/*
 * Time needed for `digits` correct digits on a front, interpolating
 * log(time) linearly in digits between neighbouring points.  Below the
 * front's range it is the time of the cheapest point (which gives at least
 * that many digits); above it, negative: not reached.
 */
double timeAtDigits(const std::vector<WorkPoint> &front, double digits);

}   /* namespace bench */

#endif /* KIVRAN_BENCH_WORKPRECISION_H */
