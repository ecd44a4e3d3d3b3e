/*
 * weighted_max.h --
 *
 *	The running maximum shared by the weighted norms.  A maximum taken by
 *	comparison alone would skip a NaN term and let a broken error
 *	estimate or matrix pass as small, so a NaN term makes the maximum NaN
 *	and ends the scan.  Infinities need no care: they win every
 *	comparison.
 */

#ifndef KIVRAN_WEIGHTED_MAX_H
#define KIVRAN_WEIGHTED_MAX_H

#include <cmath>

namespace kivran {

/* Folds term into *result; false once the maximum is NaN (stop there). */
inline bool
foldMax(double &result, double term)
{
    if (std::isnan(term)) {
	result = term;
	return false;
    }
    if (term > result) {
	result = term;
    }
    return true;
}

}   /* namespace kivran */

#endif /* KIVRAN_WEIGHTED_MAX_H */
