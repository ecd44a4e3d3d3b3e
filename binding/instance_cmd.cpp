/*
 * instance_cmd.cpp --
 *
 *	The command of one solver, ::kivran::solver<address>: dispatch of its
 *	subcommands continue, run and status, the status report built from
 *	the stored ISTATE and the driver's optional outputs, and the release
 *	of the solver when its command goes away.
 */

#include "binding/alloc.h"
#include "binding/solver.h"
#include "kivran/views.hpp"
#include "tclutil/keywords.h"
#include "tclutil/obj_ref.h"

namespace kivran {
namespace {

constexpr tclutil::Keyword<Subcommand> commandNames[] = {
    {"continue", Subcommand::Continue},
    {"run", Subcommand::Run},
    {"status", Subcommand::Status},
    {nullptr, {}}
};
static_assert(tclutil::KeywordsInOrder(commandNames),
	"subcommands in the order of Subcommand");

/*
 *----------------------------------------------------------------------
 *
 * ProgressOutputs --
 *
 *	The values status reports from the driver's optional outputs.  A
 *	driver return writes them into RWORK and IWORK; a call abandoned by
 *	a failed evaluation (ISTATE -99) never got that far, so for it they
 *	are read from the state blocks, which show where that call had got
 *	to: the steps and evaluations it completed and its step data.
 *
 *----------------------------------------------------------------------
 */

struct ProgressOutputs {
    double hu, hcur, tcur, tsw;
    int nge, nst, nfe, nje, nqu, nqcur, mused, mcur;
};

ProgressOutputs
ReadProgressOutputs(const SolverInst *instance)
{
    if (instance->istate == ISTATE_ABANDONED) {
	const IntegratorState *is = instance->integratorState;
	const SwitchingState *ss = instance->switchingState;
	return {is->HU, is->H, is->TCUR, ss->TSW, instance->rootState->NGE,
		is->NST, is->NFE, is->NJE, is->NQU, is->NQCUR, ss->MUSED,
		is->METHOD};
    }
    CDVec rwork{instance->rwork};
    CIVec iwork{instance->iwork};
    return {rwork(ODESOLV_RW_HU), rwork(ODESOLV_RW_HCUR),
	    rwork(ODESOLV_RW_TCUR), rwork(ODESOLV_RW_TSW),
	    iwork(ODESOLV_IW_NGE), iwork(ODESOLV_IW_NST), iwork(ODESOLV_IW_NFE),
	    iwork(ODESOLV_IW_NJE), iwork(ODESOLV_IW_NQU),
	    iwork(ODESOLV_IW_NQCUR), iwork(ODESOLV_IW_MUSED),
	    iwork(ODESOLV_IW_MCUR)};
}

/*
 *----------------------------------------------------------------------
 *
 * StatusReport --
 *
 *	Builds the status list: key and value pairs from the stored ISTATE
 *	and the optional outputs (see ProgressOutputs), the keys being the
 *	shared literal objects themselves.  TOLSF is meaningful only after a
 *	too-much-accuracy return (ISTATE -2, or -3 when found at the start)
 *	and IMXER only after repeated error-test or convergence failures
 *	(ISTATE -4 or -5), so those pairs appear only then.  Reads nothing
 *	else and changes nothing.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
StatusReport(const SolverInst *instance)
{
    Tcl_Obj *const *keys = instance->constantData->literalObjs;
    CDVec rwork{instance->rwork};
    CIVec iwork{instance->iwork};
    int istate = instance->istate;
    const ProgressOutputs out = ReadProgressOutputs(instance);
    Tcl_Obj *report = Tcl_NewObj();

    /* The list is new and unshared, so appending cannot fail. */
    auto addInt = [&](Literal key, int value) {
	Tcl_ListObjAppendElement(nullptr, report, keys[key]);
	Tcl_ListObjAppendElement(nullptr, report, Tcl_NewIntObj(value));
    };
    auto addDouble = [&](Literal key, double value) {
	Tcl_ListObjAppendElement(nullptr, report, keys[key]);
	Tcl_ListObjAppendElement(nullptr, report, Tcl_NewDoubleObj(value));
    };

    addInt(LIT_ISTATE, istate);
    addDouble(LIT_HU, out.hu);
    addDouble(LIT_HCUR, out.hcur);
    addDouble(LIT_TCUR, out.tcur);
    if (istate == ODESOLV_ISTATE_EXCESS_ACCURACY
	    || istate == ODESOLV_ISTATE_ILLEGAL_INPUT) {
	addDouble(LIT_TOLSF, rwork(ODESOLV_RW_TOLSF));
    }
    addDouble(LIT_TSW, out.tsw);
    addInt(LIT_NGE, out.nge);
    addInt(LIT_NST, out.nst);
    addInt(LIT_NFE, out.nfe);
    addInt(LIT_NJE, out.nje);
    addInt(LIT_NQU, out.nqu);
    addInt(LIT_NQCUR, out.nqcur);
    if (istate == ODESOLV_ISTATE_ERROR_TEST
	    || istate == ODESOLV_ISTATE_CONVERGENCE) {
	addInt(LIT_IMXER, iwork(ODESOLV_IW_IMXER));
    }
    addInt(LIT_MUSED, out.mused);
    addInt(LIT_MCUR, out.mcur);
    return report;
}

/*
 *----------------------------------------------------------------------
 *
 * StatusCmd --
 *
 *	solver status: takes no further word.  Returns TCL_OK with the
 *	report as the result, or TCL_ERROR with the usage message.
 *
 *----------------------------------------------------------------------
 */

int
StatusCmd(const SolverInst *instance, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 2, objv, "");
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    Tcl_SetObjResult(interp, StatusReport(instance));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Dispatch --
 *
 *	Carries out one recognised subcommand; run and continue belong to
 *	the run procedure, which adjusts ISTATE for the one it was given.
 *
 *----------------------------------------------------------------------
 */

int
Dispatch(SolverInst *instance, Tcl_Interp *interp, Subcommand subcommand,
	int objc, Tcl_Obj *const objv[])
{
    switch (subcommand) {
    case Subcommand::Continue:
    case Subcommand::Run:
	return SolverInstRunCmd(instance, interp, subcommand, objc, objv);
    case Subcommand::Status:
	return StatusCmd(instance, interp, objc, objv);
    }
    Tcl_Panic("command switch in SolverInstCmd fell through");
    return TCL_ERROR;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * SolverInstCmd --
 *
 *	Object command of a solver: "solver command ?args?".  Returns TCL_OK
 *	or TCL_ERROR with the result set.  The instance is preserved while
 *	the subcommand runs, so that deleting the solver's command from a
 *	script the subcommand evaluates (a model expression, a variable
 *	trace) only defers the release until the subcommand has returned.
 *
 *----------------------------------------------------------------------
 */

int
SolverInstCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    SolverInst *instance = static_cast<SolverInst *>(clientData);

    if (objc <= 1) {
	Tcl_WrongNumArgs(interp, 1, objv, "command ?args?");
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    Subcommand subcommand = Subcommand::Status;
    if (tclutil::GetKeyword(interp, objv[1], commandNames, "command",
	    &subcommand) != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Subcommand);
    }

    tclutil::Preserved preserved(instance);
    return Dispatch(instance, interp, subcommand, objc, objv);
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstDeleteCmd --
 *
 *	Deletion callback of a solver's command: the instance is released at
 *	once, or, while a subcommand of it is in progress, when that
 *	subcommand lets go of it.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstDeleteCmd(void *clientData)
{
    Tcl_EventuallyFree(clientData, SolverInstDelete);
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstDelete --
 *
 *	Releases a solver and everything it owns: its object references, its
 *	arrays and state blocks, its hold on the package record (freeing the
 *	record with the last hold), its ATOL array and the record itself.
 *	Also used for a solver whose creation failed part way, so every
 *	field may still be null.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstDelete(char *block)
{
    SolverInst *instance = reinterpret_cast<SolverInst *>(block);

    Tcl_Obj *const held[] = {
	instance->model, instance->jacobian, instance->rootsVarName,
	instance->rootFunctions, instance->indVarName
    };
    for (Tcl_Obj *obj : held) {
	if (obj != nullptr) {
	    Tcl_DecrRefCount(obj);
	}
    }

    void *const owned[] = {
	instance->rootFlags, instance->y, instance->rwork, instance->iwork,
	instance->integratorState, instance->switchingState,
	instance->rootState
    };
    for (void *storage : owned) {
	FreeBytes(storage);
    }

    ConstantData *constantData = instance->constantData;
    if (--constantData->refCount == 0) {
	DeleteConstantData(constantData);
    }

    delete instance->compiled;
    delete instance->linalg;
    FreeBytes(instance->atol);
    FreeBytes(instance);
}

}   /* namespace kivran */
