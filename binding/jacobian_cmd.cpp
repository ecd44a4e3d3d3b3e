/*
 * jacobian_cmd.cpp --
 *
 *	::kivran::jacobian model, which returns the Jacobian that the
 *	built-in differentiator finds for a model (a list of name-expression
 *	pairs, as ::kivran::odesolv takes it in one word), in the shape that
 *	-jacobian takes, for scripts to inspect, print, edit and pass on.
 *	Also the built-in Jacobian of a solver created without -jacobian.
 */

#include "binding/messages.h"
#include "binding/solver.h"
#include "model/jacobian.h"
#include "tclutil/obj_ref.h"

namespace kivran {

/*
 *----------------------------------------------------------------------
 *
 * JacobianObjCmd --
 *
 *	::kivran::jacobian model.  Returns TCL_OK with the rows as the
 *	result, or TCL_ERROR: the usage message ({KIVRAN USAGE}), the list
 *	message of a malformed model or the literal of an odd or empty one
 *	({KIVRAN MODEL}), a state variable named twice ({KIVRAN NAME
 *	name}), or the differentiator's refusal naming the expression
 *	({KIVRAN JACOBIAN cause}).  It needs no package record: it lives
 *	apart from the solvers and their shared literals.
 *
 *----------------------------------------------------------------------
 */

int
JacobianObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "model");
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    /* The model's list must outlive its elements' use. */
    tclutil::ObjRef held(objv[1]);
    Tcl_Obj *modelObj = held.get();
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    int code = Tcl_ListObjGetElements(interp, modelObj, &count, &elems);
    if (code == TCL_OK && (count == 0 || count % 2 != 0)) {
	Tcl_SetObjResult(interp,
		Tcl_NewStringObj(LiteralText(LIT_MODEL_PAIRS), -1));
	code = TCL_ERROR;
    }
    if (code != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Model);
    }
    const Tcl_Size twice = RepeatedStateName(count, elems);
    if (twice >= 0) {
	return NameClash(interp, Message::StateNamedTwice,
		Tcl_GetString(elems[twice]));
    }
    model::JacobianFailure failure;
    Tcl_Obj *rows = model::BuildJacobian(interp, count / 2, elems,
	    LiteralText(LIT_T), &failure);
    if (rows == nullptr) {
	SetJacobianError(interp, failure);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, rows);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * BuiltInJacobian --
 *
 *	The Jacobian of a new solver's model by the built-in differentiator,
 *	kept sparse (a new record the caller owns), with the functions its
 *	entries rely on in *functions, or null when it refuses an
 *	expression: the solver then forms Jacobians by difference quotients,
 *	and nothing is reported.  The model is a valid list of 2*neq
 *	elements (checked at creation).
 *
 *----------------------------------------------------------------------
 */

model::SparseJacobian *
BuiltInJacobian(Tcl_Interp *interp, Tcl_Obj *modelObj, Tcl_Obj *indVarName,
	model::FuncMask *functions)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, modelObj, &count, &elems) != TCL_OK) {
	return nullptr;
    }
    model::JacobianFailure failure;
    model::SparseJacobian *entries = new model::SparseJacobian;
    if (!model::BuildSparseJacobian(interp, count / 2, elems,
	    Tcl_GetString(indVarName), entries, &failure, functions)) {
	delete entries;
	return nullptr;
    }
    return entries;
}

}   /* namespace kivran */
