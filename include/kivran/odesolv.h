/*
 * odesolv.h --
 *
 *	The whole public interface of the Kivran integrator, as one header:
 *
 *	  kivran/integrator.h	 the C interface: codes, callbacks, state
 *				 blocks and their keys, the package entry,
 *				 the driver and the routines under it, the
 *				 message recorder (needs <tcl.h>)
 *	  kivran/kernels.h	 the numerical kernels (no Tcl)
 *	  kivran/scoped_binding.hpp the C++ scoped binding of the thread
 *				 slots (C++ only)
 *	  kivran/export.h	 the export mark of all of them
 *
 *	Include this one, or only the parts a program needs.
 */

#ifndef KIVRAN_ODESOLV_H
#define KIVRAN_ODESOLV_H

#include "kivran/integrator.h"
#include "kivran/kernels.h"

#ifdef __cplusplus
#include "kivran/scoped_binding.hpp"
#endif

#endif /* KIVRAN_ODESOLV_H */
