/*
 * messages.h --
 *
 *	Every message text of the command layer's own errors, and the
 *	words of its error codes, have their one home in messages.cpp;
 *	this is how the commands name them.  A message is a text before a
 *	value and a text after it ("state variable \"" name "\" is named
 *	twice in the model"); the failures the model compiler returns as
 *	typed records (differentiation, sensitivities) are turned into
 *	messages and codes here as well, so the model layer formats no Tcl
 *	error itself.  (The shared literal objects of package.cpp hold the
 *	messages that recur on every run.)
 */

#ifndef KIVRAN_BINDING_MESSAGES_H
#define KIVRAN_BINDING_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <tcl.h>

namespace kivran {

namespace model {
enum class Refusal : std::uint8_t;
struct JacobianFailure;
struct SensitivityFailure;
}

/*
 * Causes named by the errorCode of a failure of the package's commands;
 * the word of each is its first word after KIVRAN.  Only a failed model
 * expression keeps the errorCode it raised.
 */
enum class ErrorCause : std::uint8_t {
    Usage,			/* wrong number of arguments */
    Option,			/* unknown option, or an option without value */
    Subcommand,			/* unknown subcommand of a solver */
    Value,			/* an argument of the wrong kind or range */
    Model,			/* a model that is no list of pairs */
    Name,			/* a model name that clashes with another */
    Memory,			/* work arrays too large to allocate */
    Variable,			/* a variable cannot be read or written */
    Recursive,			/* nested use of a solver in use */
    NoValue,			/* an expression that ended without a value */
    Jacobian,			/* a Jacobian of the wrong shape, or one that
				 * ::kivran::jacobian cannot build */
    Budget,			/* a trajectory took its -maxsteps steps */
    Sensitivity			/* ::kivran::sensitivity's failures */
};

void SetErrorCause(Tcl_Interp *interp, ErrorCause cause,
	Tcl_Obj *detail = nullptr);
/* SetErrorCause, then TCL_ERROR: for the returns of failures. */
int ErrorWithCause(Tcl_Interp *interp, ErrorCause cause,
	Tcl_Obj *detail = nullptr);
/* The first word of every errorCode of the package, and the next. */
extern const char *const errorPrefix;
const char *CauseWord(ErrorCause cause);
/* The detail of the Jacobian's shape error: {KIVRAN JACOBIAN SHAPE}. */
extern const char *const jacobianShapeWord;
/* The errorCode of a driver failure: {KIVRAN word istate}. */
void SetDriverErrorCode(Tcl_Interp *interp, int istate, bool accuracy);

/* The messages, in the order of their table (checked there). */
enum class Message : std::uint8_t {
    MissingValue,		/* value for "-option" missing */
    NotASolver,			/* "word" is not a solver made by ... */
    NoOutputTimes,		/* no output times */
    TimesNotMonotonic,		/* output times must be strictly ... */
    TimesBehind,		/* output times must lead away from ... */
    BadDirection,		/* -direction must give -1, 0 or 1 ... */
    BadTerminalIndex,		/* bad root function index "k" in ... */
    BadMaxsteps,		/* bad -maxsteps "v": must be ... */
    NotFinite,			/* bad output time "Inf": must be ... */
    PastTstop,			/* output times must not pass -tstop */
    StateNamedTwice,		/* state variable "x" is named twice ... */
    IndVarIsState,		/* independent variable "t" is also ... */
    RootsVarIsState,		/* roots variable "r" is also a state ... */
    RootsVarIsIndVar,		/* roots variable "r" is also the ... */
    EventsVarIsState,		/* events variable "x" is also a state ... */
    EventsVarIsIndVar,		/* events variable "t" is also the ... */
    EventsVarIsRootsVar,	/* events variable "r" is also the roots ... */
    WorkArrays,			/* cannot allocate work arrays for N ... */
    NoValue,			/* expression "e" produced no value ... */
    StepBudget,			/* -maxsteps budget of N steps used up ... */
    InDerivative,		/* errorInfo: (in the derivative of "x") */
    InRootFunction,		/* errorInfo: (in root function k, "g") */
    InJacobianEntry,		/* errorInfo: (in the Jacobian entry ...) */
    Count
};

/* Most values a message has. */
constexpr std::size_t MESSAGE_VALUES = 3;

/* A new object holding the message with value (may be null) inserted. */
Tcl_Obj *MessageObj(Message message, const char *value = nullptr);

/*
 * A new object holding the message with its values inserted in order
 * (at most MESSAGE_VALUES).
 */
Tcl_Obj *MessageObj(Message message, std::initializer_list<const char *> values);

/* The message as the interpreter result. */
void SetMessage(Tcl_Interp *interp, Message message,
	const char *value = nullptr);

/*
 * The result and error code for a failed differentiation of a model:
 *	cannot differentiate "expr": ?function "f" ?reason
 * with the error code {KIVRAN command word}, command being JACOBIAN for
 * ::kivran::jacobian.
 */
void SetDifferentiationError(Tcl_Interp *interp,
	const model::JacobianFailure &failure, const char *command);

/* Why the parser refused an expression, as the messages say it. */
const char *RefusalReason(model::Refusal refusal);

/* ::kivran::jacobian's error: {KIVRAN JACOBIAN word}. */
void SetJacobianError(Tcl_Interp *interp,
	const model::JacobianFailure &failure);

/* ::kivran::sensitivity's error: {KIVRAN SENSITIVITY word ...}. */
void SetSensitivityError(Tcl_Interp *interp,
	const model::SensitivityFailure &failure);

/*
 * The word after KIVRAN SENSITIVITY of a malformed parameter list:
 * {KIVRAN SENSITIVITY PARAMETERS}.
 */
extern const char *const sensitivityParametersWord;

}   /* namespace kivran */

#endif /* KIVRAN_BINDING_MESSAGES_H */
