/*
 * operators.h --
 *
 *	One row per operator of the parsed form (expr.h): the token the
 *	parser reads, the text the printer writes, Tcl's precedence and
 *	grouping, and how the program evaluates it.  The parser, the printer
 *	and the program compiler take these facts from here only, as Tcl's
 *	own expression compiler keeps them in tables indexed by lexeme.
 *
 *	Precedence, weakest first (Tcl's grammar; unary operators bind
 *	tighter than **, so -2**2 is 4):
 *	    ?:  ||  &&  == !=  < <= > >=  + -  * / %  **  unary - + !
 */

#ifndef KIVRAN_MODEL_OPERATORS_H
#define KIVRAN_MODEL_OPERATORS_H

#include <cstdint>

#include "model/expr.h"
#include "model/program.h"
#include "model/unit.h"

namespace kivran {
namespace model {

/* Binding strength, weakest first; consecutive numbers. */
enum Precedence : int {
    PREC_COND = 1,
    PREC_OR, PREC_AND, PREC_EQUALITY, PREC_COMPARE, PREC_ADD, PREC_MUL,
    PREC_POW, PREC_UNARY, PREC_PRIMARY
};

/* How an operator's operands are written around it. */
enum class Form : std::uint8_t {
    Leaf,			/* no operands: constant, variable */
    Prefix,			/* op a */
    Infix,			/* a op b */
    Ternary,			/* a ? b : c */
    Call			/* name(a, ...) */
};

/* Which side an infix operator groups to (a op b op c). */
enum class Assoc : std::uint8_t { None, Left, Right };

/* How the program evaluates the operator (program.cpp). */
enum class Eval : std::uint8_t {
    Push,			/* the leaf's value: `code` */
    Operand,			/* the operand itself, nothing more */
    OnTop,			/* the operand, then `code` on the top */
    Binary,			/* both operands, then `code` */
    BinaryLeaf,			/* same, or withConst / withState when the
				 * right operand is a constant / state */
    ShortCircuit,		/* left, `code` jump, right, `code` jump */
    Branch,			/* condition, `code` jump, one branch */
    Call			/* by the function's kind (builtins.h) */
};

struct OpInfo {
    Op op;			/* the row's own operator */
    Form form;
    const char *token;		/* as the parser reads it, or null */
    const char *text;		/* as the printer writes it */
    int precedence;
    Assoc assoc;
    Eval eval;
    Code code;			/* the instruction (see Eval) */
    Code withConst, withState;	/* BinaryLeaf's one-instruction forms */
    UnitCode unit;		/* the register instruction (unit.h) of a
				 * leaf but Const, OnTop, Binary and
				 * BinaryLeaf; Move else */
    /*
     * Tcl computes it differently for integer and double operands: the
     * compiler refuses it unless its value is a Double (see Refusal).
     */
    bool arithmetic;
};

/* Number of operators: Call is the last of enum Op. */
constexpr int kOpCount = static_cast<int>(Op::Call) + 1;

const OpInfo &OpFacts(Op op);

/*
 * The token of the second part of ?:, and %, which the parser reads at
 * the level of * and / but which has no operator in the form: a % of
 * constants is folded by Tcl, any other is integer arithmetic.
 */
constexpr const char *kCondElse = ":";
constexpr const char *kModuloToken = "%";

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_OPERATORS_H */
