/*
 * fuzz_support.cpp --
 *
 *	Interpreter set-up and failure reports for the fuzz harnesses (see
 *	fuzz_support.h).  Calls the Tcl library directly; the package in the
 *	static archive binds its own stubs table in Kivran_Init.
 */

#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kivran/odesolv.h"

namespace kivran_fuzz {

void
initTclLibrary()
{
    static bool done = false;
    if (!done) {
	Tcl_FindExecutable(nullptr);
	done = true;
    }
}

Tcl_Interp *
newKivranInterp(bool withLibrary)
{
    initTclLibrary();
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (withLibrary && Tcl_Init(interp) != TCL_OK) {
	fail("Tcl_Init: %s", Tcl_GetStringResult(interp));
    }
    if (Kivran_Init(interp) != TCL_OK) {
	fail("Kivran_Init: %s", Tcl_GetStringResult(interp));
    }
    return interp;
}

int
solverCount(Tcl_Interp *interp)
{
    if (Tcl_Eval(interp, "llength [info commands ::kivran::solver*]")
	    != TCL_OK) {
	fail("info commands: %s", Tcl_GetStringResult(interp));
    }
    int count = 0;
    Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &count);
    return count;
}

void
mustEval(Tcl_Interp *interp, const char *script)
{
    if (Tcl_Eval(interp, script) != TCL_OK) {
	fail("harness script failed: %s\n  script: %s",
		Tcl_GetStringResult(interp), script);
    }
}

void
fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("kivran fuzz: expectation broken: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}

}   /* namespace kivran_fuzz */
