/*
 * program.h --
 *
 *	The native form the callbacks run: a parsed expression (expr.h)
 *	flattened into a list of stack instructions over doubles, and the
 *	evaluator.  Every value the evaluator produces is finite: the first
 *	operation whose result is infinite or NaN stops the evaluation and
 *	sends the expression to Tcl, which gives its exact value (infinity)
 *	or its exact error message (a domain error, "exponentiation of zero
 *	by negative power", an operand that is no number).  Values of Tcl's
 *	integer type (comparisons, integer constants) are carried as exact
 *	doubles, never -0.
 */

#ifndef KIVRAN_MODEL_PROGRAM_H
#define KIVRAN_MODEL_PROGRAM_H

#include <cstdint>
#include <vector>

#include "model/builtins.h"
#include "model/expr.h"

namespace kivran {
namespace model {

/* Instructions; "push" and "pop" refer to the evaluation stack. */
enum class Code : std::uint8_t {
    Const,			/* push value */
    State,			/* push y[arg] */
    IndVar,			/* push t */
    Var,			/* push vars[arg] */
    Neg,			/* negate the top */
    Add, Sub, Mul, Div, Pow,	/* pop b, a; push a op b */
    AddC, SubC, MulC, DivC,	/* top = top op value */
    AddY, SubY, MulY, DivY,	/* top = top op y[arg] */
    Lt, Le, Gt, Ge, Eq, Ne,	/* pop b, a; push 1 or 0 */
    Not,			/* top = top == 0 */
    Call1,			/* top = fn1(top) */
    Call2,			/* pop b, a; push fn2(a, b) */
    Min, Max,			/* pop arg values; push the first least or
				 * greatest */
    JumpIfZero,			/* pop; if 0 continue at arg */
    JumpIfNonzero,		/* pop; if not 0 continue at arg */
    Jump			/* continue at arg */
};

struct Instr {
    Code code;
    std::int32_t arg;
    union {
	double value;
	double (*fn1)(double);
	double (*fn2)(double, double);
    };
};

/* Deepest evaluation stack a program may need. */
constexpr int kMaxStack = 256;

struct Program {
    std::vector<Instr> code;
    FuncMask funcs = 0;		/* built-ins called */
};

/*
 * Flattens expr into *program; Var instructions take their slot from
 * varSlots (indexed by the Var node's index).  Returns false when the
 * program would need more than kMaxStack entries.
 */
bool CompileProgram(const Expr &expr, const std::vector<std::int32_t> &varSlots,
	Program *program);

/* Outcome of one native evaluation. */
enum class EvalOutcome { Value, Fallback };

/*
 * Evaluates program at state y, independent variable t and other
 * variables vars.  Value: *value holds the result, bit for bit what Tcl
 * computes.  Fallback: some intermediate value was not finite; Tcl must
 * evaluate the expression.
 */
EvalOutcome Evaluate(const Program &program, const double *y, double t,
	const double *vars, double *value);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_PROGRAM_H */
