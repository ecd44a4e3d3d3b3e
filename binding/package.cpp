/*
 * package.cpp --
 *
 *	Package entry of Kivran: binds the stubs table, provides the package,
 *	builds the per-interpreter record of shared literal objects, registers
 *	::kivran::odesolv and looks once for a symbolic differentiator.  Also
 *	the release of that record when its last holder lets go.
 */

#include "binding/alloc.h"
#include "binding/solver.h"

namespace kivran {
namespace {

/*
 * The shared literals, in the order of enum Literal.  Error results and
 * status keys are these very objects, so no recurring string is ever
 * rebuilt.
 */
const char *const literals[] = {
    "",
    "-atol must specify either a scalar or a list with one element per variable",
    "cannot invoke a solver recursively",
    "hcur",
    "hu",
    "imxer",
    "istate",
    "jacobian must have same number of rows and columns as there are variables",
    "list of variables and derivatives must have an even number of elements",
    "::math::symdiff::jacobian",
    "mcur",
    "mused",
    "nfe",
    "nge",
    "nje",
    "nqcur",
    "nqu",
    "nst",
    "t",
    "tcur",
    "tolsf",
    "tsw",
    nullptr
};

static_assert(sizeof(literals) / sizeof(literals[0]) == LIT_COUNT + 1,
	"one literal per position, then the terminating null");

/* tcllib's differentiator, used when no package math::symdiff exists. */
const char *const tcllibSymdiffPackage = "math::calculus::symdiff";
const char *const tcllibSymdiffJacobian = "::math::calculus::symdiff::jacobian";

/*
 * FindSymdiff --
 *
 *	Looks for a symbolic differentiator: first the package math::symdiff
 *	(1.0 or a later compatible version), then tcllib's
 *	math::calculus::symdiff, whose jacobian command takes and returns the
 *	same shapes.  Sets haveSymdiff and symdiffCmd of the record for the
 *	one found; a failed lookup leaves no message behind.
 */

void
FindSymdiff(Tcl_Interp *interp, ConstantData *constantData)
{
    constantData->haveSymdiff = 0;
    constantData->symdiffCmd = nullptr;

    Tcl_Obj *command = nullptr;
    if (Tcl_PkgRequireEx(interp, "math::symdiff", "1.0", 0, nullptr)
	    != nullptr) {
	command = constantData->literalObjs[LIT_SYMDIFF_JACOBIAN];
    } else {
	Tcl_ResetResult(interp);
	if (Tcl_PkgRequireEx(interp, tcllibSymdiffPackage, "1.0", 0, nullptr)
		!= nullptr) {
	    command = Tcl_NewStringObj(tcllibSymdiffJacobian, -1);
	} else {
	    Tcl_ResetResult(interp);
	}
    }
    if (command != nullptr) {
	Tcl_IncrRefCount(command);
	constantData->symdiffCmd = command;
	constantData->haveSymdiff = 1;
    }
}

}   /* namespace */

/*
 * DeleteConstantData --
 *
 *	Releases the package record once its last holder (the creation
 *	command or a solver) has let go: drops the record's reference to
 *	each literal object and to the differentiator's command word, then
 *	frees the pointer array and the record.
 */

void
DeleteConstantData(ConstantData *constantData)
{
    for (int i = 0; i < LIT_COUNT; i++) {
	Tcl_DecrRefCount(constantData->literalObjs[i]);
    }
    if (constantData->symdiffCmd != nullptr) {
	Tcl_DecrRefCount(constantData->symdiffCmd);
    }
    FreeBytes(constantData->literalObjs);
    FreeBytes(constantData);
}

}   /* namespace kivran */

/*
 * Kivran_Init --
 *
 *	Entry point called by the interpreter's loader, once per interpreter.
 *	Returns TCL_OK, or TCL_ERROR with the message of the stubs binding or
 *	of the package provide in the result (nothing allocated then).  The
 *	absence of a symbolic differentiator is not an error.
 */

int
Kivran_Init(Tcl_Interp *interp)
{
    using namespace kivran;

    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvideEx(interp, "Kivran", KIVRAN_VERSION, nullptr)
	    != TCL_OK) {
	return TCL_ERROR;
    }

    ConstantData *constantData = static_cast<ConstantData *>(
	    AllocBytes(sizeof(ConstantData)));
    constantData->refCount = 1;
    constantData->literalObjs = static_cast<Tcl_Obj **>(
	    AllocBytes(LIT_COUNT * sizeof(Tcl_Obj *)));
    for (int i = 0; i < LIT_COUNT; i++) {
	constantData->literalObjs[i] = Tcl_NewStringObj(literals[i], -1);
	Tcl_IncrRefCount(constantData->literalObjs[i]);
    }
    constantData->haveSymdiff = 0;
    constantData->symdiffCmd = nullptr;

    Tcl_CreateObjCommand(interp, "::kivran::odesolv", OdesolvObjCmd,
	    constantData, OdesolvDeleteObjCmd);

    /*
     * Loading a package runs arbitrary script, which might delete
     * ::kivran::odesolv again: hold the record meanwhile.
     */
    constantData->refCount++;
    FindSymdiff(interp, constantData);
    if (--constantData->refCount == 0) {
	DeleteConstantData(constantData);
    }
    return TCL_OK;
}
