/*
 * kernels.h --
 *
 *	The numerical kernels of the Kivran library: strided vector
 *	operations, unit roundoff, sign and power helpers, and dense and
 *	banded LU factorisation with partial pivoting.  They use no Tcl, so
 *	this header needs none.  Every argument is passed by address unless
 *	said otherwise; matrices are column-major with an explicit leading
 *	dimension, and pivot indices are 1-based.
 */

#ifndef KIVRAN_KERNELS_H
#define KIVRAN_KERNELS_H

#include "kivran/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * ------------------------------------------------------------------------
 * Numerical kernels.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT int OdesolvDaxpy(const int *N, const double *DA,
	const double *DX, const int *INCX, double *DY, const int *INCY);
KIVRAN_EXPORT int OdesolvDcopy(const int *N, const double *DX,
	const int *INCX, double *DY, const int *INCY);
KIVRAN_EXPORT double OdesolvDdot(const int *N, const double *DX,
	const int *INCX, const double *DY, const int *INCY);
KIVRAN_EXPORT int OdesolvDScal(const int *N, const double *DA, double *DX,
	const int *INCX);
KIVRAN_EXPORT int OdesolvIdamax(const int *N, const double *DX,
	const int *INCX);
KIVRAN_EXPORT double OdesolvDumach(void);
KIVRAN_EXPORT int OdesolvDumsum(const double *A, const double *B, double *C);
KIVRAN_EXPORT double OdesolvD_sign(const double *A, const double *B);
KIVRAN_EXPORT double OdesolvPow_dd(const double *A, const double *B);
KIVRAN_EXPORT double OdesolvPow_di(const double *A, const int *N);

KIVRAN_EXPORT int OdesolvDgefa(double *A, const int *LDA, const int *N,
	int *PIVOTIDX, int *INFO);
KIVRAN_EXPORT int OdesolvDgesl(const double *A, const int *LDA, const int *N,
	const int *PIVOTIDX, double *B, const int *JOB);
KIVRAN_EXPORT int OdesolvDgbfa(double *BANDMAT, const int *LDA, const int *N,
	const int *ML, const int *MU, int *PIVOTIDX, int *INFO);
KIVRAN_EXPORT int OdesolvDgbsl(const double *BANDMAT, const int *LDA,
	const int *N, const int *ML, const int *MU, const int *PIVOTIDX,
	double *B, const int *JOB);

#ifdef __cplusplus
}   /* extern "C" */
#endif

#endif /* KIVRAN_KERNELS_H */
