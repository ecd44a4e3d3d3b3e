/*
 * expr.h --
 *
 *	The parsed form of one model expression: the tree that the model
 *	compiler builds from the text of a Tcl expression, and from which it
 *	generates the native program that the callbacks run (program.h).  The
 *	form covers the part of Tcl's expression language whose value over
 *	doubles can be reproduced bit for bit: numbers, the state variables,
 *	the independent variable, other variables, the operators
 *	    unary - + !    ** (right-associative)    * /    + -
 *	    < <= > >=    == !=    &&    ||    ?:
 *	and calls of the built-in math functions listed in enum Func.
 *	Everything else (command substitution, strings, braces, %, bitwise
 *	and string operators, other functions, integer-valued arithmetic that
 *	depends on the state) makes an expression not compilable: it is then
 *	always evaluated by Tcl, and Refusal says why.
 *
 *	Walking the form.  An Expr holds its nodes in one array; node 0 is
 *	never used, Expr::root is the top node, and every node's children are
 *	the node indices kids[first .. first + count - 1] (Expr::Kid gives
 *	child k).  Children always have smaller indices than their parent, so
 *	a loop over the nodes in increasing order visits every child before
 *	its parent (no recursion needed), and a node can be shared by several
 *	parents when a new tree is built on top of an old one (the
 *	differentiator does that).  The children of each operator:
 *	    Const, State, IndVar, Var   none
 *	    Neg, Plus, Not              1: the operand
 *	    Add .. Or                   2: left, right
 *	    Cond                        3: condition, then, else
 *	    Call                        the arguments, in order
 *
 *	Leaves.  A Const holds the value Tcl itself gave the constant, with
 *	Tcl's type (int or double): every constant subexpression made of
 *	numbers and operators is folded by Tcl's own evaluator at compile
 *	time, so integer division, octal and hexadecimal literals and
 *	overflow to infinity are Tcl's.  A State node names state variable
 *	`index` (0-based, model order); IndVar is the independent variable;
 *	a Var is any other variable, `index` being its position in
 *	Expr::vars (its value is read from the interpreter when a run starts,
 *	see model.h).  Calls carry their function in `func`.
 *
 *	Types.  Each node has the type Tcl's value would have: Double, Int
 *	(an integer whatever the state, for example a comparison), or Mixed
 *	(either, depending on the state or on a variable: min and max return
 *	their argument itself, ?: does not unify its branches, another
 *	variable may hold an integer).  The compiler refuses every operation
 *	whose result would differ between an integer and a double operand
 *	unless the other operand is a Double.
 */

#ifndef KIVRAN_MODEL_EXPR_H
#define KIVRAN_MODEL_EXPR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tclutil/tcl_compat.h"

namespace kivran {
namespace model {

/* Operators of the parsed form (children: see the file header). */
enum class Op : std::uint8_t {
    Const,			/* folded constant: value, intValue, type */
    State,			/* state variable `index` */
    IndVar,			/* the independent variable */
    Var,			/* other variable vars[`index`] */
    Neg,			/* -a */
    Plus,			/* +a: a itself, checked numeric by Tcl */
    Not,			/* !a: 1 if a is 0, else 0 */
    Add,			/* a + b */
    Sub,			/* a - b */
    Mul,			/* a * b */
    Div,			/* a / b (doubles only: see Refusal) */
    Pow,			/* a ** b, the C library's pow */
    Lt, Le, Gt, Ge, Eq, Ne,	/* comparisons: 1 or 0 */
    And,			/* a && b, b evaluated only if a is true */
    Or,				/* a || b, b evaluated only if a is false */
    Cond,			/* a ? b : c, only one branch evaluated */
    Call			/* func(args...); stays the last */
};

/*
 * The built-in math functions evaluated natively, in the order of the
 * table in builtins.cpp.  Each is the interpreter's own function of that
 * name in ::tcl::mathfunc, reproduced for double arguments; a name that a
 * caller's namespace resolves to another command is evaluated by Tcl.
 */
enum class Func : std::uint8_t {
    Abs, Acos, Asin, Atan, Atan2, Ceil, Cos, Cosh, Double, Exp, Floor,
    Fmod, Hypot, Log, Log10, Max, Min, Pow, Sin, Sinh, Sqrt, Tan, Tanh,
    Count
};

/* Tcl's type of a node's value (see the file header). */
enum class ValueType : std::uint8_t { Double, Int, Mixed };

/* Why an expression is not compilable (None: it is). */
enum class Refusal : std::uint8_t {
    None,
    Empty,			/* no expression at all */
    Syntax,			/* not in the supported grammar, or a Tcl
				 * syntax error (Tcl reports it) */
    CommandSubstitution,	/* [ ... ] anywhere */
    UnknownFunction,		/* a function that is no built-in here */
    FunctionArity,		/* wrong number of arguments */
    ConstantError,		/* a constant part fails in Tcl (1/0) */
    ConstantNotNumber,		/* a constant that is no plain number */
    BigInteger,			/* integer beyond 2^53 next to a double */
    IntegerArithmetic,		/* arithmetic that would be Tcl's integer
				 * arithmetic on state-dependent values */
    TooDeep			/* nesting beyond the compiler's limits */
};

/* A node, child-list or instruction index (never negative) as a position. */
inline std::size_t
Pos(std::int32_t index)
{
    return static_cast<std::size_t>(index);
}

/* One node of the tree. */
struct Node {
    Op op = Op::Const;
    Func func = Func::Count;	/* Call: the function */
    ValueType type = ValueType::Double;
    std::int32_t index = 0;	/* State: variable; Var: entry of vars */
    std::int32_t first = 0;	/* children: kids[first .. first+count-1] */
    std::int32_t count = 0;
    double value = 0.0;		/* Const: the value as Tcl's double */
    std::int64_t intValue = 0;	/* Const of type Int: the integer */
    std::int32_t textStart = 0;	/* span of the source text, bytes */
    std::int32_t textEnd = 0;
};

/* A parsed expression. */
struct Expr {
    std::vector<Node> nodes;	/* nodes[0] unused */
    std::vector<std::int32_t> kids;	/* child lists */
    std::vector<std::string> vars;	/* names of Var nodes' variables */
    std::int32_t root = 0;	/* 0 while nothing is parsed */

    Expr() { nodes.emplace_back(); }

    const Node &At(std::int32_t n) const { return nodes[Pos(n)]; }
    std::int32_t Kid(std::int32_t n, int k) const
    {
	return kids[Pos(nodes[Pos(n)].first + k)];
    }

    /* Appends a node with the given children; returns its index. */
    std::int32_t Add(Node node, const std::int32_t *children, int count);
    std::int32_t AddConst(double value);
    std::int32_t AddIntConst(std::int64_t value);
    std::int32_t AddUnary(Op op, std::int32_t a);
    std::int32_t AddBinary(Op op, std::int32_t a, std::int32_t b);
    /* Index of variable name in vars, appended when new. */
    std::int32_t VarIndex(const std::string &name);
};

/*
 * Tcl's type of the value of a new node of operator op (function func
 * for a Call) whose children kids[0 .. count-1] of expr have their types:
 * arithmetic is a double as soon as one operand is one and an integer
 * when all are; comparisons and logic give integers; ?: does not unify
 * its branches; a call follows its function's type rule.  Of the leaves,
 * State and IndVar are doubles and Var is Mixed; a constant has the type
 * of its value, which the caller knows.
 */
ValueType ResultType(const Expr &expr, Op op, Func func,
	const std::int32_t *kids, int count);

/*
 * Names the compiler resolves variables against.  A state name is found
 * by hashing: an index of the names is built (or extended) at the first
 * lookup after names were appended, so that resolving every reference of
 * a large model costs time proportional to the references, not to the
 * references times the names.
 */
struct NameTable {
    std::vector<std::string> stateNames;	/* model order */
    std::string indVarName;

    /* Position of a state name (the last one where it repeats), or -1. */
    std::int32_t StateIndex(const std::string &name) const;

private:
    mutable std::unordered_map<std::string, std::int32_t> index_;
    mutable std::size_t indexed_ = 0;	/* stateNames[0 .. indexed_-1] */
};

/* Outcome of compiling one expression. */
struct ParseResult {
    Refusal refusal = Refusal::None;
    /*
     * Evaluating the expression in Tcl can run script (command
     * substitution, a function that is not a built-in, or syntax the
     * compiler does not follow): the variables may change under it.
     */
    bool scriptHazard = false;
    /* The value stays Tcl's when other variables hold integers. */
    bool intVarsOk = false;
    /* The whole expression is one constant (value in its root). */
    bool constant = false;
    /*
     * The whole text was read, also when the expression is refused: the
     * Call and Var nodes of the form are then all the functions and other
     * variables the expression uses (scriptHazard is false unless one of
     * its functions is no built-in).
     */
    bool complete = false;
};

/*
 * Compiles the text of a Tcl expression object into *out.  Constants are
 * folded by Tcl's evaluator in an interpreter of the thread's own, so that
 * interp (the script's), its result, error information, ::errorCode and
 * ::errorInfo and their traces, and the object's own representation are
 * left as they were.  On a refusal
 * *out holds whatever was parsed and must not be used.
 */
ParseResult ParseExpression(Tcl_Interp *interp, Tcl_Obj *exprObj,
	const NameTable &names, Expr *out);

/* Same, for text of the given length. */
ParseResult ParseExpressionText(Tcl_Interp *interp, const char *text,
	std::size_t length, const NameTable &names, Expr *out);

/*
 * Classifies a Tcl value as a number the native form can use: an integer
 * of at most 2^53 in magnitude (Int) or a finite double (Double), with
 * its value as a double.  Returns false for anything else (strings,
 * bignums, infinities): such a value is used only by Tcl.
 */
bool PlainNumber(Tcl_Obj *value, ValueType *type, double *number,
	std::int64_t *integer);

/* Largest integer magnitude carried natively: exact as a double. */
constexpr std::int64_t kMaxExactInt = std::int64_t{1} << 53;

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_EXPR_H */
