/*
 * stubs_init.cpp --
 *
 *	Binds the stubs table of the static archive under test to an
 *	interpreter of the test process.  Compiled with USE_TCL_STUBS, unlike
 *	the rest of the test support, which calls the Tcl library directly.
 */

#include <tcl.h>

#include "tcl_env.h"

namespace kivran_test {

bool
initStubs(Tcl_Interp *interp)
{
    return Tcl_InitStubs(interp, "8.4", 0) != nullptr;
}

}   /* namespace kivran_test */
