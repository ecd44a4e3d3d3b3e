/*
 * workprecision.cpp --
 *
 *	Efficient fronts and interpolation of time at a given accuracy (see
 *	workprecision.h).
 */

#include "workprecision.h"

#include <algorithm>
#include <cmath>

namespace bench {

std::vector<WorkPoint>
efficientFront(std::vector<WorkPoint> points)
{
    /* Sweep from the most accurate point down, keeping a point only when
     * it is faster than every more accurate one. */
    std::sort(points.begin(), points.end(),
	    [](const WorkPoint &a, const WorkPoint &b) {
		if (a.digits != b.digits) {
		    return a.digits > b.digits;
		}
		return a.seconds < b.seconds;
	    });
    std::vector<WorkPoint> front;
    for (const WorkPoint &p : points) {
	if (front.empty() || p.seconds < front.back().seconds) {
	    front.push_back(p);
	}
    }
    std::reverse(front.begin(), front.end());
    return front;
}

double
timeAtDigits(const std::vector<WorkPoint> &front, double digits)
{
    if (front.empty() || digits > front.back().digits) {
	return -1.0;
    }
    if (digits <= front.front().digits) {
	/* Its cheapest run already gives at least this many digits. */
	return front.front().seconds;
    }
    for (size_t k = 1; k < front.size(); ++k) {
	const WorkPoint &lo = front[k - 1];
	const WorkPoint &hi = front[k];
	if (digits <= hi.digits) {
	    const double span = hi.digits - lo.digits;
	    const double w = span > 0.0 ? (digits - lo.digits) / span : 1.0;
	    return std::exp((1.0 - w) * std::log(lo.seconds)
		    + w * std::log(hi.seconds));
	}
    }
    return front.back().seconds;	/* a front of one point */
}

}   /* namespace bench */
