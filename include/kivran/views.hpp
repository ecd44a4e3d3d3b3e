/*
 * views.hpp --
 *
 *	Small non-owning views that address caller arrays by the 1-based
 *	positions the integrator's descriptions use, without ever forming a
 *	pointer before the first element.  A view is a pointer (and, for a
 *	matrix, a leading dimension); copying one is free.  The kernels,
 *	the integrator and the Tcl command layer all address RWORK, IWORK,
 *	y and Jacobians through them, and so may a C++ caller.
 */

#ifndef KIVRAN_VIEWS_HPP
#define KIVRAN_VIEWS_HPP

#include <cstddef>

namespace kivran {

/* Vector view: v(i) is element i, i = 1..n. */
template <typename T>
struct Vec1 {
    T *base;
    T &operator()(int i) const { return base[i - 1]; }
    /* Address of element i, for passing a tail of the vector on. */
    T *at(int i) const { return base + (i - 1); }
};

/* Column-major matrix view with leading dimension ld: m(i, j). */
template <typename T>
struct Mat1 {
    T *base;
    int ld;
    T &operator()(int i, int j) const
    {
	return base[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld];
    }
    T *at(int i, int j) const
    {
	return base + ((i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld);
    }
    /* Column j as a vector view. */
    Vec1<T> col(int j) const { return Vec1<T>{at(1, j)}; }
};

using DVec = Vec1<double>;
using CDVec = Vec1<const double>;
using IVec = Vec1<int>;
using CIVec = Vec1<const int>;
using DMat = Mat1<double>;
using CDMat = Mat1<const double>;

}   /* namespace kivran */

#endif /* KIVRAN_VIEWS_HPP */
