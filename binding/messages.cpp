/*
 * messages.cpp --
 *
 *	The message texts of the command layer's own errors, and the words
 *	and texts of the failures the model compiler returns (see
 *	messages.h).  Each table follows its enum, which the compiler
 *	checks; the words after KIVRAN of the other causes are in
 *	error_codes.cpp.
 */

#include <cstddef>

#include "binding/messages.h"
#include "binding/solver.h"
#include "model/jacobian.h"
#include "model/sensitivity.h"

namespace kivran {

const char *const kSensitivityWord = "SENSITIVITY";

namespace {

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

}   /* namespace */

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
	SetDifferentiationError(interp, failure.refusal, kSensitivityWord);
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
    Tcl_SetErrorCode(interp, errorPrefix, kSensitivityWord, text.word,
	    failure.name.c_str(), static_cast<char *>(nullptr));
}

}   /* namespace kivran */
