/*
 * lu_support.h --
 *
 *	Shared by the dense and banded LU tests: the matrix-vector product
 *	that checks a solution, straight from the definition.
 */

#ifndef KIVRAN_TEST_LU_SUPPORT_H
#define KIVRAN_TEST_LU_SUPPORT_H

#include <cstddef>
#include <vector>

namespace kivran_test {

/*
 * A*x (trans false) or trans(A)*x for an n by n matrix a with a.n and a
 * 1-based a(i, j).
 */
template <typename Matrix>
std::vector<double>
multiply(const Matrix &a, const std::vector<double> &x, bool trans)
{
    std::vector<double> y(static_cast<std::size_t>(a.n), 0.0);
    for (int i = 1; i <= a.n; ++i) {
	double s = 0.0;
	for (int j = 1; j <= a.n; ++j) {
	    s += (trans ? a(j, i) : a(i, j)) * x[static_cast<std::size_t>(j) - 1];
	}
	y[static_cast<std::size_t>(i) - 1] = s;
    }
    return y;
}

}   /* namespace kivran_test */

#endif
