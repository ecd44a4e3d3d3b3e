/*
 * jacobian_kind.h --
 *
 *	The storage kind each Jacobian type (JT, and the ITERKIND that a
 *	switch to the BDF method takes from it) selects: full, band or
 *	sparse.  One home for the questions the driver, the layout and the
 *	matrix routines ask of a JT value.
 */

#ifndef KIVRAN_JACOBIAN_KIND_H
#define KIVRAN_JACOBIAN_KIND_H

#include "kivran/integrator.h"

namespace kivran {

inline bool
isFullKind(int jt)
{
    return jt == ODESOLV_JT_FULL_USER || jt == ODESOLV_JT_FULL_DQ;
}

inline bool
isBandKind(int jt)
{
    return jt == ODESOLV_JT_BAND_USER || jt == ODESOLV_JT_BAND_DQ;
}

inline bool
isSparseKind(int jt)
{
    return jt == ODESOLV_JT_SPARSE_USER || jt == ODESOLV_JT_SPARSE_DQ;
}

/* A JT value the driver accepts. */
inline bool
isMatrixKind(int jt)
{
    return isFullKind(jt) || isBandKind(jt) || isSparseKind(jt);
}

}   /* namespace kivran */

#endif /* KIVRAN_JACOBIAN_KIND_H */
