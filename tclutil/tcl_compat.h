/*
 * tcl_compat.h --
 *
 *	What the code needs of newer Tcl headers when built against older
 *	ones: the length type, which Tcl 9 widens.
 */

#ifndef KIVRAN_TCLUTIL_TCL_COMPAT_H
#define KIVRAN_TCLUTIL_TCL_COMPAT_H

#include <tcl.h>

#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#endif

#endif /* KIVRAN_TCLUTIL_TCL_COMPAT_H */
