/* Placeholder package entry; replaced by the command layer. */
#include "kivran/odesolv.h"

int
Kivran_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvideEx(interp, "Kivran", "1.0", nullptr);
}
