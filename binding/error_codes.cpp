/*
 * error_codes.cpp --
 *
 *	The machine-readable errorCode of every failure of the package's
 *	commands (::kivran::odesolv, a solver's command, ::kivran::jacobian,
 *	::kivran::trajectory) that is not a failed model expression (those
 *	keep the errorCode the expression raised): a list starting with
 *	KIVRAN and a word naming the cause, so that scripts can "try ... trap
 *	{KIVRAN MXSTEP}" instead of parsing message texts.  The words are
 *	defined here only.
 */

#include "binding/solver.h"

namespace kivran {

const char *const errorPrefix = "KIVRAN";

/*
 *----------------------------------------------------------------------
 *
 * CauseWord --
 *
 *	The word after KIVRAN for a cause found by the command layer.
 *
 *----------------------------------------------------------------------
 */

const char *
CauseWord(ErrorCause cause)
{
    switch (cause) {
    case ErrorCause::Usage:
	return "USAGE";
    case ErrorCause::Option:
	return "OPTION";
    case ErrorCause::Subcommand:
	return "SUBCOMMAND";
    case ErrorCause::Value:
	return "VALUE";
    case ErrorCause::Model:
	return "MODEL";
    case ErrorCause::Name:
	return "NAME";
    case ErrorCause::Memory:
	return "MEMORY";
    case ErrorCause::Variable:
	return "VARIABLE";
    case ErrorCause::Recursive:
	return "RECURSIVE";
    case ErrorCause::NoValue:
	return "NOVALUE";
    case ErrorCause::Jacobian:
	return "JACOBIAN";
    case ErrorCause::Budget:
	return "MAXSTEPS";
    }
    return "UNKNOWN";
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * DriverWord --
 *
 *	The word after KIVRAN for a failure the driver returned as ISTATE.
 *	ACCURACY stands for both returns of too much accuracy: after steps
 *	(ISTATE -2) and at the start of a problem (ISTATE -3, which the
 *	caller tells apart from other rejected input).
 *
 *----------------------------------------------------------------------
 */

const char *
DriverWord(int istate, bool accuracy)
{
    switch (istate) {
    case ODESOLV_ISTATE_EXCESS_WORK:
	return "MXSTEP";
    case ODESOLV_ISTATE_EXCESS_ACCURACY:
	return "ACCURACY";
    case ODESOLV_ISTATE_ILLEGAL_INPUT:
	return accuracy ? "ACCURACY" : "INPUT";
    case ODESOLV_ISTATE_ERROR_TEST:
	return "ERRORTEST";
    case ODESOLV_ISTATE_CONVERGENCE:
	return "CONVERGENCE";
    case ODESOLV_ISTATE_ZERO_WEIGHT:
	return "ZEROWEIGHT";
    case ODESOLV_ISTATE_WORK_SHORT:
	return "WORKSPACE";
    default:
	return "DRIVER";
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CodeList --
 *
 *	A new list {KIVRAN word}, to which a caller may append details.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CodeList(const char *word)
{
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(errorPrefix, -1));
    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word, -1));
    return code;
}

}   /* namespace */

const char *const jacobianShapeWord = "SHAPE";

/*
 *----------------------------------------------------------------------
 *
 * SetErrorCause --
 *
 *	Sets the errorCode to {KIVRAN word} or, with DETAIL (such as the
 *	name of the variable concerned), {KIVRAN word detail}.  The message
 *	is left as it is.
 *
 *----------------------------------------------------------------------
 */

void
SetErrorCause(Tcl_Interp *interp, ErrorCause cause, Tcl_Obj *detail)
{
    Tcl_Obj *code = CodeList(CauseWord(cause));
    if (detail != nullptr) {
	Tcl_ListObjAppendElement(nullptr, code, detail);
    }
    Tcl_SetObjErrorCode(interp, code);
}

/*
 *----------------------------------------------------------------------
 *
 * ErrorWithCause --
 *
 *	SetErrorCause, then TCL_ERROR, for a failure's return statement.
 *
 *----------------------------------------------------------------------
 */

int
ErrorWithCause(Tcl_Interp *interp, ErrorCause cause, Tcl_Obj *detail)
{
    SetErrorCause(interp, cause, detail);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * SetDriverErrorCode --
 *
 *	Sets the errorCode for a driver failure: {KIVRAN word istate}.
 *	ACCURACY says that an ISTATE -3 return was the refusal of too much
 *	accuracy at the start of a problem.
 *
 *----------------------------------------------------------------------
 */

void
SetDriverErrorCode(Tcl_Interp *interp, int istate, bool accuracy)
{
    Tcl_Obj *code = CodeList(DriverWord(istate, accuracy));
    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewIntObj(istate));
    Tcl_SetObjErrorCode(interp, code);
}

}   /* namespace kivran */
