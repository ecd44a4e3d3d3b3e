/*
 * operators.cpp --
 *
 *	The operator table (see operators.h), its order checked at compile
 *	time against enum Op.
 */

#include "model/operators.h"

namespace kivran {
namespace model {
namespace {

/* Rows without a one-instruction form pass their code as both. */
constexpr OpInfo
Row(Op op, Form form, const char *token, const char *text, int precedence,
	Assoc assoc, Eval eval, Code code, UnitCode unit = UnitCode::Move,
	bool arithmetic = false)
{
    // Fields are filled by position, with the one code repeated for the plain, constant and state
    // forms. Plus, And, Or, Cond and Call leave unit at its default Move, which Const also passes,
    // so Move alone does not identify an operator.
    return {op, form, token, text, precedence, assoc, eval, code, code, code,
	    unit, arithmetic};
}

constexpr OpInfo
LeafRow(Op op, Code code, UnitCode unit)
{
    return Row(op, Form::Leaf, nullptr, "", PREC_PRIMARY, Assoc::None,
	    Eval::Push, code, unit);
}

// Serves the six comparisons, whose arithmetic flag stays false. Pow needs Row itself, being right
// associative and arithmetic, as do && and ||, which are evaluated by short circuit.
constexpr OpInfo
InfixRow(Op op, const char *token, const char *text, int precedence,
	Code code, UnitCode unit)
{
    return Row(op, Form::Infix, token, text, precedence, Assoc::Left,
	    Eval::Binary, code, unit);
}

/* + - * /: also the forms taking a constant or state on the right. */
constexpr OpInfo
ArithmeticRow(Op op, const char *token, const char *text, int precedence,
	Code code, Code withConst, Code withState, UnitCode unit)
{
    // The three codes share one type, so the compiler cannot notice two of them exchanged; for Add
    // the order is Add, AddC, AddY.
    return {op, Form::Infix, token, text, precedence, Assoc::Left,
	    Eval::BinaryLeaf, code, withConst, withState, unit, true};
}

// A row's index must equal the numeric value of its Op, since OpFacts looks it up by position.
// Tokens are not unique: "-" belongs to both Neg and Sub, and "+" to both Plus and Add, with form
// telling prefix from infix.
constexpr OpInfo ops[] = {
    LeafRow(Op::Const, Code::Const, UnitCode::Move),
    LeafRow(Op::State, Code::State, UnitCode::LoadY),
    LeafRow(Op::IndVar, Code::IndVar, UnitCode::LoadT),
    LeafRow(Op::Var, Code::Var, UnitCode::LoadV),
    Row(Op::Neg, Form::Prefix, "-", "-", PREC_UNARY, Assoc::None,
	    Eval::OnTop, Code::Neg, UnitCode::Neg, true),
    Row(Op::Plus, Form::Prefix, "+", "+", PREC_UNARY, Assoc::None,
	    Eval::Operand, Code::Neg),
    Row(Op::Not, Form::Prefix, "!", "!", PREC_UNARY, Assoc::None,
	    Eval::OnTop, Code::Not, UnitCode::Not),
    ArithmeticRow(Op::Add, "+", " + ", PREC_ADD, Code::Add, Code::AddC,
	    Code::AddY, UnitCode::Add),
    ArithmeticRow(Op::Sub, "-", " - ", PREC_ADD, Code::Sub, Code::SubC,
	    Code::SubY, UnitCode::Sub),
    ArithmeticRow(Op::Mul, "*", "*", PREC_MUL, Code::Mul, Code::MulC,
	    Code::MulY, UnitCode::Mul),
    ArithmeticRow(Op::Div, "/", "/", PREC_MUL, Code::Div, Code::DivC,
	    Code::DivY, UnitCode::Div),
    Row(Op::Pow, Form::Infix, "**", "**", PREC_POW, Assoc::Right,
	    Eval::Binary, Code::Pow, UnitCode::Pow, true),
    InfixRow(Op::Lt, "<", " < ", PREC_COMPARE, Code::Lt, UnitCode::Lt),
    InfixRow(Op::Le, "<=", " <= ", PREC_COMPARE, Code::Le, UnitCode::Le),
    InfixRow(Op::Gt, ">", " > ", PREC_COMPARE, Code::Gt, UnitCode::Gt),
    InfixRow(Op::Ge, ">=", " >= ", PREC_COMPARE, Code::Ge, UnitCode::Ge),
    InfixRow(Op::Eq, "==", " == ", PREC_EQUALITY, Code::Eq, UnitCode::Eq),
    InfixRow(Op::Ne, "!=", " != ", PREC_EQUALITY, Code::Ne, UnitCode::Ne),
    Row(Op::And, Form::Infix, "&&", " && ", PREC_AND, Assoc::Left,
	    Eval::ShortCircuit, Code::JumpIfZero),
    Row(Op::Or, Form::Infix, "||", " || ", PREC_OR, Assoc::Left,
	    Eval::ShortCircuit, Code::JumpIfNonzero),
    Row(Op::Cond, Form::Ternary, "?", " ? ", PREC_COND, Assoc::Right,
	    Eval::Branch, Code::JumpIfZero),
    Row(Op::Call, Form::Call, nullptr, "", PREC_PRIMARY, Assoc::None,
	    Eval::Call, Code::Call1),
};

// Being constexpr, it runs inside the static_assert below, so exchanging the Add and Sub rows, for
// instance, stops the build.
constexpr bool
RowsInOrder()
{
    for (int k = 0; k < kOpCount; k++) {
	if (static_cast<int>(ops[k].op) != k) {
	    return false;
	}
    }
    return true;
}

// RowsInOrder looks at the first kOpCount rows only, so a surplus row at the end would be caught
// just here.
static_assert(sizeof(ops) / sizeof(ops[0]) == kOpCount,
	"one row per operator");
static_assert(RowsInOrder(), "the rows follow enum Op");

}   /* namespace */

// The reference is to static storage and stays valid for the whole run. op must be a real operator
// below kOpCount, as the index is used directly.
const OpInfo &
OpFacts(Op op)
{
    return ops[static_cast<int>(op)];
}

}   /* namespace model */
}   /* namespace kivran */
