/*
 * builtins.h --
 *
 *	The built-in math functions that model expressions may call natively:
 *	their names, argument counts and C implementations, and the check
 *	that a name still means the interpreter's own function in the
 *	namespace where an expression is evaluated.
 *
 *	Tcl resolves a function name f in an expression as the command
 *	tcl::mathfunc::f, relative to the current namespace and its namespace
 *	path, and a script may define or redefine such a command at any time.
 *	A name counts as the built-in only when the command it resolves to
 *	has the same implementation as the command of that name in a fresh
 *	interpreter (the same command procedure and client data; for min and
 *	max, which the interpreter's script library defines as procedures,
 *	the same arguments and body, and the commands that body calls, as its
 *	namespace resolves them, the fresh interpreter's) and has no
 *	execution trace.
 */

#ifndef KIVRAN_MODEL_BUILTINS_H
#define KIVRAN_MODEL_BUILTINS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <tcl.h>

#include "model/expr.h"

namespace kivran {
namespace model {

/* How a built-in computes its value from double arguments. */
enum class FuncKind : std::uint8_t {
    Unary,			/* fn1(a) */
    Binary,			/* fn2(a, b) */
    Identity,			/* double(a): a */
    Minimum,			/* min(a, ...): the first smallest */
    Maximum			/* max(a, ...): the first largest */
};

/* Tcl's type of a call's value (see ResultType in expr.h). */
enum class TypeRule : std::uint8_t {
    Double,			/* always a double */
    OfArguments			/* an argument itself: its type when all
				 * arguments have the same, else Mixed */
};

/*
 * The derivative rule of a built-in (differentiate.cpp).  The
 * differentiator switches on it without a default case, so a function
 * whose rule is missing there does not compile.
 */
enum class DerivRule : std::uint8_t {
    Abs, Acos, Asin, Atan, Atan2,
    PiecewiseConstant,		/* ceil, floor: 0 wherever it exists */
    Cos, Cosh,
    Identity,			/* double(u): u' */
    Exp, Fmod, Hypot, Log, Log10,
    Maximum, Minimum,		/* the derivative of the argument chosen */
    Power,			/* pow(u, v), as u ** v */
    Sin, Sinh, Sqrt, Tan, Tanh
};

/* Who defines the function's command in ::tcl::mathfunc. */
enum class FuncOrigin : std::uint8_t {
    Tcl,			/* the interpreter itself (or its library) */
    Package			/* this package, where Tcl has none: its
				 * command is PackageFunctionCmd */
};

/*
 * One row per function, in the order of enum Func (checked at compile
 * time): everything the parser, the evaluator, the differentiator, the
 * printer and the reference check know of it.
 */
struct BuiltinInfo {
    Func func;			/* the row's own function */
    const char *name;		/* name in ::tcl::mathfunc */
    FuncKind kind;
    int minArgs, maxArgs;	/* maxArgs -1: no limit */
    double (*fn1)(double);	/* Unary */
    double (*fn2)(double, double);	/* Binary */
    TypeRule type;
    DerivRule derivative;
    FuncOrigin origin;
};

/* One bit per function. */
using FuncMask = std::uint32_t;
static_assert(static_cast<int>(Func::Count) <= 32, "a bit per function");

inline FuncMask
MaskOf(Func func)
{
    return FuncMask{1} << static_cast<int>(func);
}

const BuiltinInfo &Builtin(Func func);

/* The built-ins called anywhere in a parsed (possibly refused) expression. */
FuncMask CalledFunctions(const Expr &expr);

/* The function called name (length bytes), or false if none is built in. */
bool LookupBuiltin(const char *name, std::size_t length, Func *func);

/*
 * The functions among `used` that the current namespace of interp does
 * not resolve to the interpreter's built-in: expressions calling them are
 * evaluated by Tcl.
 */
FuncMask ForeignFunctions(Tcl_Interp *interp, FuncMask used);

/*
 * Creates the command ::tcl::mathfunc::name of every function the package
 * provides (FuncOrigin::Package) that the interpreter lacks.
 */
void DefinePackageFunctions(Tcl_Interp *interp);

/*
 * The command of a package-provided function, its client data the
 * function's row: converts each argument as Tcl's own math functions do
 * and returns the C routine's value.
 */
int PackageFunctionCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Commands this layer itself runs in a script's interpreter. */
enum class CoreCommand : std::uint8_t {
    Trace,			/* ::trace */
    InfoArgs,			/* ::tcl::info::args (info args) */
    InfoBody			/* ::tcl::info::body (info body) */
};

/*
 * Runs the command with the arguments given (after its name), in the
 * current namespace and variable scope, by the implementation a fresh
 * interpreter has: a script's rename, wrapper or execution trace of the
 * command never sees the call.  The result is left in the interpreter,
 * whose state the caller saves.
 */
int CallCoreCommand(Tcl_Interp *interp, CoreCommand command,
	std::initializer_list<Tcl_Obj *> args);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_BUILTINS_H */
