/*
 * stubs_init.cpp --
 *
 *	Binds the stubs table of the static archive to the benchmark's
 *	interpreter.  The only file of the benchmark compiled with
 *	USE_TCL_STUBS: the rest calls the Tcl library directly.
 */

#include <tcl.h>

namespace bench {

bool
initKivranStubs(Tcl_Interp *interp)
{
    return Tcl_InitStubs(interp, "8.4", 0) != nullptr;
}

}   /* namespace bench */
