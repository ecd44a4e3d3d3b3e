/*
 * sensitivity_cmd.cpp --
 *
 *	::kivran::sensitivity model parameters ?-array arrayName?, which
 *	returns the model augmented by its forward sensitivity equations
 *	(see model/sensitivity.h), as a model that ::kivran::odesolv and
 *	::kivran::trajectory integrate like any other.
 */

#include <string>
#include <vector>

#include "binding/messages.h"
#include "binding/solver.h"
#include "model/sensitivity.h"
#include "tclutil/keywords.h"
#include "tclutil/obj_ref.h"

namespace kivran {
namespace {

/* Options, in table order. */
enum class SensitivityOption { Array };

constexpr tclutil::Keyword<SensitivityOption> optionNames[] = {
    {"-array", SensitivityOption::Array}, {nullptr, {}}
};
static_assert(tclutil::KeywordsInOrder(optionNames),
	"options in the order of SensitivityOption");

/* Name of the sensitivities' array when -array is not given. */
const char *const defaultArray = "S";

/* Sets the error code {KIVRAN SENSITIVITY word}. */
int
Refuse(Tcl_Interp *interp, const char *word)
{
    Tcl_SetErrorCode(interp, errorPrefix, CauseWord(ErrorCause::Sensitivity),
	    word, static_cast<char *>(nullptr));
    return TCL_ERROR;
}

/* The same with the word of a cause. */
int
Refuse(Tcl_Interp *interp, ErrorCause cause)
{
    return Refuse(interp, CauseWord(cause));
}

/* Arguments after the checks. */
struct SensitivityArgs {
    Tcl_Size count = 0;		/* elements of the model list */
    Tcl_Obj **elems = nullptr;
    std::vector<std::string> parameters;
    std::string arrayName = defaultArray;
};

/*
 *----------------------------------------------------------------------
 *
 * ParseArgs --
 *
 *	Checks the words of the command (the model and parameters held by
 *	the caller meanwhile).  TCL_OK with *args filled in, or TCL_ERROR
 *	with the message and error code set.
 *
 *----------------------------------------------------------------------
 */

int
ParseArgs(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	SensitivityArgs *args)
{
    for (int i = 3; i < objc; i += 2) {
	SensitivityOption option = SensitivityOption::Array;
	if (tclutil::GetKeyword(interp, objv[i], optionNames, "option",
		&option) != TCL_OK) {
	    return Refuse(interp, ErrorCause::Option);
	}
	if (i + 1 == objc) {
	    SetMessage(interp, Message::MissingValue,
		    tclutil::KeywordName(optionNames, option));
	    return Refuse(interp, ErrorCause::Option);
	}
	switch (option) {
	case SensitivityOption::Array:
	    args->arrayName = Tcl_GetString(objv[i + 1]);
	    break;
	}
    }
    if (Tcl_ListObjGetElements(interp, objv[1], &args->count, &args->elems)
	    != TCL_OK) {
	return Refuse(interp, ErrorCause::Model);
    }
    if (args->count == 0 || args->count % 2 != 0) {
	Tcl_SetObjResult(interp,
		Tcl_NewStringObj(LiteralText(LIT_MODEL_PAIRS), -1));
	return Refuse(interp, ErrorCause::Model);
    }
    const Tcl_Size twice = RepeatedStateName(args->count, args->elems);
    if (twice >= 0) {
	const char *name = Tcl_GetString(args->elems[twice]);
	SetMessage(interp, Message::StateNamedTwice, name);
	Tcl_SetErrorCode(interp, errorPrefix,
		CauseWord(ErrorCause::Sensitivity), CauseWord(ErrorCause::Name),
		name, static_cast<char *>(nullptr));
	return TCL_ERROR;
    }
    Tcl_Size np = 0;
    Tcl_Obj **names = nullptr;
    if (Tcl_ListObjGetElements(interp, objv[2], &np, &names) != TCL_OK) {
	return Refuse(interp, sensitivityParametersWord);
    }
    for (Tcl_Size q = 0; q < np; q++) {
	args->parameters.emplace_back(Tcl_GetString(names[q]));
    }
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * SensitivityObjCmd --
 *
 *	::kivran::sensitivity model parameters ?-array arrayName?.
 *	Returns TCL_OK with the augmented model as the result, or
 *	TCL_ERROR with an error code {KIVRAN SENSITIVITY word ...}: the
 *	usage message, a malformed model or parameter list, a state
 *	variable named twice, a bad option,
 *	a repeated or unused parameter, a clashing array name, or the
 *	differentiator's refusal naming the expression.  Sets no variable.
 *
 *----------------------------------------------------------------------
 */

int
SensitivityObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc < 3 || objc > 5) {
	Tcl_WrongNumArgs(interp, 1, objv, "model parameters ?-array arrayName?");
	return Refuse(interp, ErrorCause::Usage);
    }
    /* The lists' element arrays belong to objects a shimmer could free. */
    tclutil::ObjRef modelHold(objv[1]);
    SensitivityArgs args;
    int code = ParseArgs(interp, objc, objv, &args);
    if (code == TCL_OK) {
	model::SensitivityFailure failure;
	Tcl_Obj *augmented = model::BuildSensitivities(interp, args.count / 2,
		args.elems, LiteralText(LIT_T), args.parameters,
		args.arrayName, &failure);
	if (augmented != nullptr) {
	    Tcl_SetObjResult(interp, augmented);
	} else {
	    SetSensitivityError(interp, failure);
	    code = TCL_ERROR;
	}
    }
    return code;
}

}   /* namespace kivran */
