/*
 * messages.cpp --
 *
 *	The message texts of the command layer's own errors, the words and
 *	texts of the failures the model compiler returns, and the
 *	machine-readable errorCode of every failure of the package's
 *	commands that is not a failed model expression (those keep the
 *	errorCode the expression raised): a list starting with KIVRAN and a
 *	word naming the cause, so that scripts can "try ... trap {KIVRAN
 *	MXSTEP}" instead of parsing message texts (see messages.h).  Each
 *	table follows its enum, which the compiler checks.
 */

#include <cstddef>

#include "binding/messages.h"
#include "binding/solver.h"
#include "model/jacobian.h"
#include "model/sensitivity.h"

namespace kivran {

const char *const errorPrefix = "KIVRAN";
const char *const jacobianShapeWord = "SHAPE";
const char *const sensitivityParametersWord = "PARAMETERS";

namespace {

/* The word after KIVRAN of each cause found by the command layer. */
struct CauseText {
    ErrorCause cause;
    const char *word;
};

constexpr CauseText causeWords[] = {
    {ErrorCause::Usage, "USAGE"},
    {ErrorCause::Option, "OPTION"},
    {ErrorCause::Subcommand, "SUBCOMMAND"},
    {ErrorCause::Value, "VALUE"},
    {ErrorCause::Model, "MODEL"},
    {ErrorCause::Name, "NAME"},
    {ErrorCause::Memory, "MEMORY"},
    {ErrorCause::Variable, "VARIABLE"},
    {ErrorCause::Recursive, "RECURSIVE"},
    {ErrorCause::NoValue, "NOVALUE"},
    {ErrorCause::Jacobian, "JACOBIAN"},
    {ErrorCause::Budget, "MAXSTEPS"},
    {ErrorCause::Sensitivity, "SENSITIVITY"},
};

/*
 * A message: its pieces, with a value between two pieces; a message with
 * one value is before, the value, after.  Missing pieces are empty.
 */
struct MessageText {
    Message message;
    const char *pieces[MESSAGE_VALUES + 1];
};

constexpr MessageText messageTexts[] = {
    {Message::MissingValue, "value for \"", "\" missing"},
    {Message::NotASolver, "\"", "\" is not a solver made by ::kivran::odesolv"},
    {Message::NoOutputTimes, "no output times", ""},
    {Message::TimesNotMonotonic, "output times must be strictly increasing"
	    " or strictly decreasing", ""},
    {Message::TimesBehind, "output times must lead away from the current"
	    " point, but start behind it", ""},
    {Message::BadDirection, "-direction must give -1, 0 or 1 for each root"
	    " function of the solver, but got \"", "\""},
    {Message::BadTerminalIndex, "bad root function index \"", "\" in"
	    " -terminal: must be an index from 0 into the solver's root"
	    " functions"},
    {Message::BadMaxsteps, "bad -maxsteps \"",
	    "\": must be a positive integer"},
    {Message::NotFinite, "bad ", " \"", "\": must be a finite number"},
    {Message::PastTstop, "output times must not pass -tstop", ""},
    {Message::StateNamedTwice, "state variable \"",
	    "\" is named twice in the model"},
    {Message::IndVarIsState, "independent variable \"",
	    "\" is also a state variable"},
    {Message::RootsVarIsState, "roots variable \"",
	    "\" is also a state variable"},
    {Message::RootsVarIsIndVar, "roots variable \"",
	    "\" is also the independent variable"},
    {Message::EventsVarIsState, "events variable \"",
	    "\" is also a state variable"},
    {Message::EventsVarIsIndVar, "events variable \"",
	    "\" is also the independent variable"},
    {Message::EventsVarIsRootsVar, "events variable \"",
	    "\" is also the roots variable"},
    {Message::WorkArrays, "cannot allocate work arrays for ", " equations"},
    {Message::NoValue, "expression \"", "\" produced no value: break,"
	    " continue, return or an empty error inside it"},
    {Message::StepBudget, "-maxsteps budget of ", " steps used up at t = ",
	    ", before the output time "},
    {Message::InDerivative, "\n    (in the derivative of \"", "\")"},
    {Message::InRootFunction, "\n    (in root function ", ", \"", "\")"},
    {Message::InJacobianEntry, "\n    (in the Jacobian entry of the"
	    " derivative of \"", "\" with respect to \"", "\")"},
};

/* Why the parser refused an expression, and the word of its code. */
struct RefusalText {
    model::Refusal refusal;
    const char *reason;
    const char *word;
};

constexpr RefusalText refusalTexts[] = {
    {model::Refusal::None, "syntax error or unsupported operator", "SYNTAX"},
    {model::Refusal::Empty, "missing operand or empty expression", "SYNTAX"},
    {model::Refusal::Syntax, "syntax error or unsupported operator",
	    "SYNTAX"},
    {model::Refusal::CommandSubstitution, "command substitution", "SUBST"},
    {model::Refusal::UnknownFunction, "unknown function or one that is not"
	    " the built-in here", "FUNCTION"},
    {model::Refusal::FunctionArity, "wrong number of arguments to a"
	    " function", "FUNCTION"},
    {model::Refusal::ConstantError, "a constant part fails to evaluate",
	    "CONSTANT"},
    {model::Refusal::ConstantNotNumber, "a constant that is not a finite"
	    " number", "CONSTANT"},
    {model::Refusal::BigInteger, "an integer too large to compute with"
	    " exactly", "CONSTANT"},
    {model::Refusal::IntegerArithmetic, "integer arithmetic that depends on"
	    " the state", "OPERATOR"},
    {model::Refusal::TooDeep, "nested too deeply", "SYNTAX"},
};

/* The other problems of a differentiation, in the order of DiffProblem. */
struct ProblemText {
    model::DiffProblem problem;
    const char *reason;		/* Refused: from refusalTexts */
    const char *word;
};

constexpr ProblemText diffTexts[] = {
    {model::DiffProblem::Refused, nullptr, nullptr},
    {model::DiffProblem::Alias, "a variable that may be a state variable"
	    " under another name", "VARIABLE"},
    {model::DiffProblem::NotBuiltIn, "is not the built-in one", "FUNCTION"},
    {model::DiffProblem::NoText, "a derivative has no exact text (a constant"
	    " that is not finite, or a variable name)", "CONSTANT"},
};

/*
 * A sensitivity request's problem: the message is head, the name
 * concerned, middle, and where the failure has one, the other name and
 * tail; word is the last word of its code.
 */
struct SensitivityText {
    model::SensitivityProblem problem;
    const char *word;
    const char *head;
    const char *middle;
    const char *tail;
};

constexpr SensitivityText sensitivityTexts[] = {
    {model::SensitivityProblem::None, "NONE", "", "", ""},
    {model::SensitivityProblem::Repeated, "REPEATED", "parameter \"",
	    "\" is given more than once", ""},
    {model::SensitivityProblem::Unused, "UNUSED", "\"",
	    "\" is neither a state variable nor read by the model: its"
	    " sensitivities would be identically zero", ""},
    {model::SensitivityProblem::IndependentVariable, "INDVAR", "\"",
	    "\" is the independent variable, not a parameter", ""},
    {model::SensitivityProblem::Alias, "ALIAS", "parameter \"",
	    "\" may be read by the model under another name, \"", "\""},
    {model::SensitivityProblem::ArrayClash, "ARRAY", "array name \"",
	    "\" clashes with the model's variable \"", "\""},
    {model::SensitivityProblem::Differentiation, "DIFFERENTIATE", "", "",
	    ""},
};

/* Row k of table names value k of its enum, for every k. */
template <typename Row, std::size_t N, typename Key>
constexpr bool
InOrder(const Row (&table)[N], Key Row::*key, Key last)
{
    for (std::size_t k = 0; k < N; k++) {
	if (static_cast<std::size_t>(table[k].*key) != k) {
	    return false;
	}
    }
    return static_cast<std::size_t>(last) + 1 == N;
}

static_assert(InOrder(causeWords, &CauseText::cause,
	ErrorCause::Sensitivity),
	"one word per cause, in the order of ErrorCause");
static_assert(InOrder(messageTexts, &MessageText::message,
	static_cast<Message>(static_cast<int>(Message::Count) - 1)),
	"one text per message, in the order of Message");
static_assert(InOrder(refusalTexts, &RefusalText::refusal,
	model::Refusal::TooDeep),
	"one text per refusal, in the order of Refusal");
static_assert(InOrder(diffTexts, &ProblemText::problem,
	model::DiffProblem::NoText),
	"one text per problem, in the order of DiffProblem");
static_assert(InOrder(sensitivityTexts, &SensitivityText::problem,
	model::SensitivityProblem::Differentiation),
	"one text per problem, in the order of SensitivityProblem");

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

const char *
CauseWord(ErrorCause cause)
{
    return causeWords[static_cast<int>(cause)].word;
}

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

Tcl_Obj *
MessageObj(Message message, std::initializer_list<const char *> values)
{
    const MessageText &text = messageTexts[static_cast<int>(message)];
    Tcl_Obj *obj = Tcl_NewObj();
    std::size_t k = 0;
    for (const char *value : values) {
	if (k == MESSAGE_VALUES) {
	    break;
	}
	Tcl_AppendStringsToObj(obj, text.pieces[k] ? text.pieces[k] : "",
		value ? value : "", static_cast<char *>(nullptr));
	k++;
    }
    for (; k <= MESSAGE_VALUES; k++) {
	if (text.pieces[k] != nullptr) {
	    Tcl_AppendToObj(obj, text.pieces[k], -1);
	}
    }
    return obj;
}

Tcl_Obj *
MessageObj(Message message, const char *value)
{
    return MessageObj(message, {value});
}

void
SetMessage(Tcl_Interp *interp, Message message, const char *value)
{
    Tcl_SetObjResult(interp, MessageObj(message, value));
}

const char *
RefusalReason(model::Refusal refusal)
{
    return refusalTexts[static_cast<int>(refusal)].reason;
}

/*
 *----------------------------------------------------------------------
 *
 * SetDifferentiationError --
 *
 *	See messages.h.
 *
 *----------------------------------------------------------------------
 */

void
SetDifferentiationError(Tcl_Interp *interp,
	const model::JacobianFailure &failure, const char *command)
{
    const ProblemText &problem = diffTexts[static_cast<int>(failure.problem)];
    const RefusalText &refusal = refusalTexts[static_cast<int>(
	    failure.refusal)];
    bool refused = failure.problem == model::DiffProblem::Refused;
    Tcl_Obj *message = Tcl_NewStringObj("cannot differentiate \"", -1);
    Tcl_AppendStringsToObj(message, Tcl_GetString(failure.expression),
	    "\": ", static_cast<char *>(nullptr));
    if (failure.function != nullptr) {
	Tcl_AppendStringsToObj(message, "function \"", failure.function,
		"\" ", static_cast<char *>(nullptr));
    }
    Tcl_AppendToObj(message, refused ? refusal.reason : problem.reason, -1);
    Tcl_SetObjResult(interp, message);
    Tcl_SetErrorCode(interp, errorPrefix, command,
	    refused ? refusal.word : problem.word,
	    static_cast<char *>(nullptr));
}

void
SetJacobianError(Tcl_Interp *interp, const model::JacobianFailure &failure)
{
    SetDifferentiationError(interp, failure,
	    CauseWord(ErrorCause::Jacobian));
}

/*
 *----------------------------------------------------------------------
 *
 * SetSensitivityError --
 *
 *	See messages.h: a differentiation's failure as such, the others
 *	with the name concerned in the code.
 *
 *----------------------------------------------------------------------
 */

void
SetSensitivityError(Tcl_Interp *interp,
	const model::SensitivityFailure &failure)
{
    if (failure.problem == model::SensitivityProblem::Differentiation) {
	SetDifferentiationError(interp, failure.refusal, CauseWord(ErrorCause::Sensitivity));
	return;
    }
    const SensitivityText &text = sensitivityTexts[static_cast<int>(
	    failure.problem)];
    Tcl_Obj *message = Tcl_NewStringObj(text.head, -1);
    Tcl_AppendStringsToObj(message, failure.name.c_str(), text.middle,
	    static_cast<char *>(nullptr));
    if (!failure.other.empty()) {
	Tcl_AppendStringsToObj(message, failure.other.c_str(), text.tail,
		static_cast<char *>(nullptr));
    }
    Tcl_SetObjResult(interp, message);
    Tcl_SetErrorCode(interp, errorPrefix, CauseWord(ErrorCause::Sensitivity), text.word,
	    failure.name.c_str(), static_cast<char *>(nullptr));
}

}   /* namespace kivran */
