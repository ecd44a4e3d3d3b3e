/*
 * stride.h --
 *
 *	The storage walk of the strided vector kernels.
 */

#ifndef KIVRAN_STRIDE_H
#define KIVRAN_STRIDE_H

#include <cstddef>

namespace kivran {

/*
 * Storage offset of logical element 1 of a walk of n elements by inc: a
 * negative increment walks the storage from its far end back to element 1.
 */
inline std::ptrdiff_t
firstOffset(int n, int inc)
{
    return (inc < 0) ? static_cast<std::ptrdiff_t>(1 - n) * inc : 0;
}

}   /* namespace kivran */

#endif /* KIVRAN_STRIDE_H */
