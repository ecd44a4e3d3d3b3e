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
#include "model/builtins.h"

namespace kivran {
namespace {

/*
 * The shared literals, in the order of enum Literal.  Error results and
 * status keys are these very objects, so no recurring string is ever
 * rebuilt.
 */
struct LiteralEntry {
    Literal position;
    const char *text;
};

constexpr LiteralEntry literals[] = {
    {LIT_EMPTY, ""},
    {LIT_ATOL_SHAPE, "-atol must specify either a scalar or a list with one "
	    "element per variable"},
    {LIT_RECURSIVE, "cannot invoke a solver recursively"},
    {LIT_HCUR, "hcur"},
    {LIT_HU, "hu"},
    {LIT_IMXER, "imxer"},
    {LIT_ISTATE, "istate"},
    {LIT_JACOBIAN_SHAPE, "jacobian must have same number of rows and "
	    "columns as there are variables"},
    {LIT_MODEL_PAIRS, "list of variables and derivatives must have an even "
	    "number of elements"},
    {LIT_SYMDIFF_JACOBIAN, "::math::symdiff::jacobian"},
    {LIT_MCUR, "mcur"},
    {LIT_MUSED, "mused"},
    {LIT_NFE, "nfe"},
    {LIT_NGE, "nge"},
    {LIT_NJE, "nje"},
    {LIT_NQCUR, "nqcur"},
    {LIT_NQU, "nqu"},
    {LIT_NST, "nst"},
    {LIT_T, "t"},
    {LIT_TCUR, "tcur"},
    {LIT_TOLSF, "tolsf"},
    {LIT_TSW, "tsw"},
};

constexpr bool
LiteralsInOrder()
{
    for (int k = 0; k < LIT_COUNT; k++) {
	if (literals[k].position != k) {
	    return false;
	}
    }
    return true;
}

static_assert(sizeof(literals) / sizeof(literals[0]) == LIT_COUNT,
	"one literal per position");
static_assert(LiteralsInOrder(), "the literals follow enum Literal");

/*
 *----------------------------------------------------------------------
 *
 * FindSymdiff --
 *
 *	Looks once for the package math::symdiff (1.0 or a later compatible
 *	version), whose jacobian command then gives the Jacobians of solvers
 *	created without -jacobian; without it the built-in differentiator
 *	does.  A failed lookup leaves no message behind.
 *
 *----------------------------------------------------------------------
 */

void
FindSymdiff(Tcl_Interp *interp, ConstantData *constantData)
{
    if (Tcl_PkgRequireEx(interp, "math::symdiff", "1.0", 0, nullptr)
	    != nullptr) {
	constantData->haveSymdiff = 1;
    } else {
	constantData->haveSymdiff = 0;
	Tcl_ResetResult(interp);
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * LiteralText --
 *
 *	The text of a shared literal, for a command that holds no package
 *	record (::kivran::jacobian) and so makes its message object anew.
 *
 *----------------------------------------------------------------------
 */

const char *
LiteralText(Literal position)
{
    return literals[position].text;
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteConstantData --
 *
 *	Releases the package record once its last holder (the creation
 *	command or a solver) has let go: drops the record's reference to
 *	each literal object, then frees the pointer array and the record.
 *
 *----------------------------------------------------------------------
 */

void
DeleteConstantData(ConstantData *constantData)
{
    for (int i = 0; i < LIT_COUNT; i++) {
	Tcl_DecrRefCount(constantData->literalObjs[i]);
    }
    FreeBytes(constantData->literalObjs);
    FreeBytes(constantData);
}

}   /* namespace kivran */

/*
 *----------------------------------------------------------------------
 *
 * Kivran_Init --
 *
 *	Entry point called by the interpreter's loader, once per interpreter.
 *	Returns TCL_OK, or TCL_ERROR with the message of the stubs binding or
 *	of the package provide in the result (nothing allocated then).  The
 *	absence of a symbolic differentiator is not an error.
 *
 *----------------------------------------------------------------------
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
	constantData->literalObjs[i] = Tcl_NewStringObj(literals[i].text, -1);
	Tcl_IncrRefCount(constantData->literalObjs[i]);
    }
    constantData->haveSymdiff = 0;

    model::DefinePackageFunctions(interp);
    Tcl_CreateObjCommand(interp, "::kivran::odesolv", OdesolvObjCmd,
	    constantData, OdesolvDeleteObjCmd);
    Tcl_CreateObjCommand(interp, "::kivran::jacobian", JacobianObjCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::kivran::linalg", LinalgObjCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::kivran::sensitivity", SensitivityObjCmd,
	    nullptr, nullptr);
    /* Its error returns carry the rows reached in the return options. */
    if (Tcl_PkgPresentEx(interp, "Tcl", "8.5", 0, nullptr) != nullptr) {
	Tcl_CreateObjCommand(interp, "::kivran::trajectory",
		TrajectoryObjCmd, nullptr, nullptr);
    }
    Tcl_ResetResult(interp);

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
