/*
 * parse_test.cpp --
 *
 *	The model compiler's parser: the tree it builds (shown as a prefix
 *	form written out by hand for each case), Tcl's types and folded
 *	constants, and the refusals that keep an expression with Tcl.
 */

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "model/expr.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

// Runs tables of expression texts through ParseExpressionText and compares what comes back with
// results worked out by hand. Parse supplies the shared interpreter and the fixed names from
// Names, and fills an Expr. Tree cases are then rendered by Show, which walks the nodes from the
// root and takes operator spellings from OpName, while the other parse cases read the root node or
// the flags of ParseResult directly. PlainNumber is checked on Tcl objects without the parser.
// Because the interpreter is shared, one case plants a result and error variables first and checks
// that parsing keeps them.
const char *
OpName(Op op)
{
    switch (op) {
    case Op::Neg: return "neg";
    case Op::Plus: return "plus";
    case Op::Not: return "!";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Pow: return "**";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::And: return "&&";
    case Op::Or: return "||";
    case Op::Cond: return "?";
    default: return "call";
    }
}

/* Prefix form: constants as 3i (int) or 0.5 (double), y0, t, $name. */
std::string
Show(const Expr &e, std::int32_t n)
{
    const Node &node = e.At(n);
    char buffer[64];
    switch (node.op) {
    case Op::Const:
	if (node.type == ValueType::Int) {
	    std::snprintf(buffer, sizeof(buffer), "%lldi",
		    static_cast<long long>(node.intValue));
	} else {
	    // A double that is a whole number prints without a point, so 2.0*3 shows as 6 where the
	    // integer would be 6i; the suffix alone tells the types apart. Seventeen digits also mean
	    // that 0.1 would show as 0.10000000000000001, so expected trees are easiest to write with
	    // values exact in binary.
	    std::snprintf(buffer, sizeof(buffer), "%.17g", node.value);
	}
	return buffer;
    case Op::State:
	return "y" + std::to_string(node.index);
    case Op::IndVar:
	return "t";
    case Op::Var:
	return "$" + e.vars[static_cast<std::size_t>(node.index)];
    default:
	break;
    }
    std::string out = "(";
    // Calls show the numeric value of the function enumerator, so min is fn16 and pow is fn17.
    // Renumbering the enumeration changes the expected strings even when the parser behaves the
    // same.
    out += node.op == Op::Call ? "fn" + std::to_string(static_cast<int>(
	    node.func)) : OpName(node.op);
    for (int k = 0; k < node.count; k++) {
	out += " " + Show(e, e.Kid(n, k));
    }
    return out + ")";
}

NameTable
Names()
{
    NameTable names;
    // Positions count from 0 and become the yN of the prefix form: y is y1 and a(1) is y2. The
    // repeated x sits at 0 and 3, and a lookup must yield 3.
    names.stateNames = {"x", "y", "a(1)", "x"};
    names.indVarName = "t";
    return names;
}

ParseResult
Parse(const char *text, Expr *e)
{
    return ParseExpressionText(kivran_test::interp(), text, std::strlen(text),
	    Names(), e);
}

struct TreeCase {
    const char *text;
    const char *tree;
};

/* Precedence, associativity, variables and folding, checked by hand. */
TEST(ModelParse, TreesFollowTclPrecedenceAndFoldConstants)
{
    // Only subtrees made wholly of constants fold. In 7%3*$t + 017 + 0x10 the remainder becomes
    // 1i, but 15i and 16i stay apart because the sum groups from the left around a variable. The
    // call abs(-3) also stays a call, with just its argument folded to -3i.
    const TreeCase cases[] = {
	{"$y + 2 * $t", "(+ y1 (* 2i t))"},
	{"$y - $t - 1.5", "(- (- y1 t) 1.5)"},
	{"-$y ** 2", "(** (neg y1) 2i)"},
	{"$y ** 2 ** $t", "(** y1 (** 2i t))"},
	{"$y ** -$t", "(** y1 (neg t))"},
	{"1/2*$t", "(* 0i t)"},		/* Tcl's integer division */
	{"(1+2)*$t", "(* 3i t)"},
	{"7%3*$t + 017 + 0x10", "(+ (+ (* 1i t) 15i) 16i)"},
	{"2.0*3 + $t", "(+ 6 t)"},
	{"-0.5*$t", "(* -0.5 t)"},
	{"$x", "y3"},			/* the last of equal names */
	{"$a(1) + ${a(1)} + $::y + $k", "(+ (+ (+ y2 y2) $::y) $k)"},
	{"$t > 0 && $y < 1 || !$x", "(|| (&& (> t 0i) (< y1 1i)) (! y3))"},
	{"$t == 1 != 0", "(!= (== t 1i) 0i)"},
	{"$t ? $y : $t ? 1 : 2", "(? t y1 (? t 1i 2i))"},
	{"min($t, 1, $y) * $t + abs(-3)",
		"(+ (* (fn16 t 1i y1) t) (fn0 -3i))"},
	{"pow($t,2)+atan2($y,$t)", "(+ (fn17 t 2i) (fn4 y1 t))"},
	{" +$t <= 1e3 ", "(<= (plus t) 1000)"},
    };
    for (const TreeCase &c : cases) {
	Expr e;
	ParseResult r = Parse(c.text, &e);
	EXPECT_EQ(r.refusal, Refusal::None) << c.text;
	EXPECT_FALSE(r.constant) << c.text;
	EXPECT_EQ(Show(e, e.root), c.tree) << c.text;
	// Checks every stored node, not just those reachable from the root. A child's index below its
	// parent's lets one forward pass over the nodes meet operands before the operators that use
	// them. Node 0 is skipped, as no lower index exists for a child.
	for (std::size_t n = 1; n < e.nodes.size(); n++) {
	    for (int k = 0; k < e.nodes[n].count; k++) {
		EXPECT_LT(e.Kid(static_cast<std::int32_t>(n), k),
			static_cast<std::int32_t>(n)) << "children first";
	    }
	}
    }
}

struct ConstCase {
    const char *text;
    ValueType type;
    double value;
    // Kept apart from value because -0.0 == 0.0 holds, so comparing values cannot tell the two
    // zeros apart.
    bool negativeZero;
};

/* Whole-constant expressions: the value Tcl_ExprDoubleObj gives. */
TEST(ModelParse, ConstantsAreTclsValues)
{
    // The type follows Tcl's arithmetic: 2**-1 is the integer 0, -2**2 is (-2)**2 = 4, and 2**3**2
    // is 2**9 = 512. A conditional takes the type of the chosen branch, so 1 ? 2 : 3.0 is an
    // integer. Integers too large for 64 signed bits, such as 2**70, come back as doubles.
    const ConstCase cases[] = {
	{"0", ValueType::Int, 0.0, false},
	{"  12 ", ValueType::Int, 12.0, false},
	{"017", ValueType::Int, 15.0, false},
	{"0x10", ValueType::Int, 16.0, false},
	{"-0", ValueType::Int, 0.0, false},
	{"-0.0", ValueType::Double, -0.0, true},
	{"0.1", ValueType::Double, 0.1, false},
	{"1e400", ValueType::Double, HUGE_VAL, false},
	{"2**-1", ValueType::Int, 0.0, false},
	{"-2**2", ValueType::Int, 4.0, false},
	{"2**3**2", ValueType::Int, 512.0, false},
	{"1/2.0", ValueType::Double, 0.5, false},
	{"2**70", ValueType::Double, std::ldexp(1.0, 70), false},
	{"1 ? 2 : 3.0", ValueType::Int, 2.0, false},
	/* 15**15 * 31 is a bignum beyond 2^63 (but below 2^64). */
	{"(017 ** 017) * 0x1f", ValueType::Double, 13574710601806640625.0,
		false},
    };
    for (const ConstCase &c : cases) {
	Expr e;
	ParseResult r = Parse(c.text, &e);
	// Stops the test on a refusal, since the checks below read the root node.
	ASSERT_EQ(r.refusal, Refusal::None) << c.text;
	EXPECT_TRUE(r.constant) << c.text;
	const Node &root = e.At(e.root);
	EXPECT_EQ(root.op, Op::Const) << c.text;
	EXPECT_EQ(root.type, c.type) << c.text;
	EXPECT_EQ(root.value, c.value) << c.text;
	EXPECT_EQ(std::signbit(root.value), c.negativeZero) << c.text;
    }
}

struct RefusalCase {
    const char *text;
    Refusal refusal;
    bool hazard;
};

/* What stays with Tcl, and whether Tcl's evaluation may run script. */
TEST(ModelParse, RefusalsNameTheReason)
{
    // Some constants accepted on their own are refused beside a variable: 1e400 and 2**70 both
    // pass as whole expressions but give ConstantNotNumber here. 12345678901234567 is above 2^53
    // and has no exact double, hence BigInteger. max($y, 1) + 1 counts as integer arithmetic
    // because max may return the integer 1.
    const RefusalCase cases[] = {
	{"", Refusal::Empty, true},
	{"   ", Refusal::Empty, true},
	{"[set x]", Refusal::CommandSubstitution, true},
	{"$y + [f]", Refusal::CommandSubstitution, true},
	{"myfunc($y)", Refusal::UnknownFunction, true},
	{"int($y)", Refusal::UnknownFunction, true},
	{"sin ($y)", Refusal::Syntax, true},
	{"$y eq 1", Refusal::Syntax, true},
	{"\"1\" + $y", Refusal::Syntax, true},
	{"{1} + $y", Refusal::Syntax, true},
	{"$y & 1", Refusal::Syntax, true},
	{"$y << 1", Refusal::Syntax, true},
	{"~$y", Refusal::Syntax, true},
	{"true && $y", Refusal::Syntax, true},
	{"Inf * $y", Refusal::Syntax, true},
	{"$y +", Refusal::Empty, true},
	{"($y", Refusal::Syntax, true},
	{"$y $t", Refusal::Syntax, true},
	{"$y(", Refusal::Syntax, true},
	{"$y % 2", Refusal::IntegerArithmetic, false},
	{"($y > 0) / 2", Refusal::IntegerArithmetic, false},
	{"-($y > 0)", Refusal::IntegerArithmetic, false},
	{"max($y, 1) + 1", Refusal::IntegerArithmetic, false},
	{"sin($y, 1)", Refusal::FunctionArity, false},
	{"max()", Refusal::FunctionArity, false},
	{"$y > 0 ? 1/0 : 1", Refusal::ConstantError, false},
	{"08 + $y", Refusal::ConstantError, false},
	{"1e400 * $y", Refusal::ConstantNotNumber, false},
	{"$y * 12345678901234567", Refusal::BigInteger, false},
	{"2**70 + $y", Refusal::ConstantNotNumber, false},
	{"1/0", Refusal::ConstantError, false},
    };
    for (const RefusalCase &c : cases) {
	Expr e;
	ParseResult r = Parse(c.text, &e);
	EXPECT_EQ(r.refusal, c.refusal) << c.text;
	EXPECT_EQ(r.scriptHazard, c.hazard) << c.text;
    }

    // The parentheses balance, so nesting depth is the sole reason left to refuse this text.
    std::string deep(200, '(');
    deep += "$y" + std::string(200, ')');
    Expr e;
    EXPECT_EQ(Parse(deep.c_str(), &e).refusal, Refusal::TooDeep);
}

/* Other variables may hold integers: only uses beside a double are exact. */
TEST(ModelParse, OtherVariablesMayBeIntegers)
{
    // With k = 3, $k / 2 is 1 in Tcl but 1.5 in real arithmetic, so the flag must be false. In $k
    // * $j * $y the left product forms first, before the double $y can make it real. These texts
    // still parse without refusal; the flag alone carries the warning.
    const struct {
	const char *text;
	bool intVarsOk;
    } cases[] = {
	{"$k * $y", true},
	{"$k + 1.0", true},
	{"sin($k) + ($k > $y)", true},
	{"$k / 2", false},
	{"$k * $j * $y", false},
	{"-$k + $y", false},
    };
    for (const auto &c : cases) {
	Expr e;
	ParseResult r = Parse(c.text, &e);
	EXPECT_EQ(r.refusal, Refusal::None) << c.text;
	EXPECT_EQ(r.intVarsOk, c.intVarsOk) << c.text;
    }
}

/* Folding leaves the interpreter's result and error information alone. */
TEST(ModelParse, FoldingLeavesTheInterpreterAsItWas)
{
    Tcl_Interp *interp = kivran_test::interp();
    Tcl_Eval(interp, "set ::errorCode KEEP; set ::errorInfo keep");
    // Set after Tcl_Eval, which would otherwise replace this result with its own.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("result", -1));
    // The first text makes folding fail on a division by zero, which would normally leave a
    // message and error details in the interpreter; the other two fold or read constants
    // successfully.
    for (const char *text : {"1/0 + $y", "(2*3) + $y", "0x10 * $y"}) {
	Expr e;
	Parse(text, &e);
    }
    EXPECT_STREQ(Tcl_GetStringResult(interp), "result");
    EXPECT_STREQ(Tcl_GetVar(interp, "::errorCode", TCL_GLOBAL_ONLY), "KEEP");
    EXPECT_STREQ(Tcl_GetVar(interp, "::errorInfo", TCL_GLOBAL_ONLY), "keep");
}

struct PlainCase {
    const char *text;
    bool plain;
    ValueType type;
    double value;
};

TEST(ModelParse, PlainNumbersAreTheOnesTclReadsAsNumbers)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it is not plain; 1e400
    // overflows to infinity. In rows marked false the type and value are fillers and are not
    // compared.
    const PlainCase cases[] = {
	{"2", true, ValueType::Int, 2.0},
	{" 017 ", true, ValueType::Int, 15.0},
	{"0x10", true, ValueType::Int, 16.0},
	{"2.5", true, ValueType::Double, 2.5},
	{"1e400", false, ValueType::Double, 0.0},
	{"9007199254740993", false, ValueType::Int, 0.0},
	{"123456789012345678901", false, ValueType::Int, 0.0},
	{"13574710601806640625", false, ValueType::Int, 0.0},
	{"abc", false, ValueType::Int, 0.0},
	{"true", false, ValueType::Int, 0.0},
	{"NaN", false, ValueType::Int, 0.0},
    };
    for (const PlainCase &c : cases) {
	Tcl_Obj *value = Tcl_NewStringObj(c.text, -1);
	// A new object starts with a reference count of zero. Holding one reference keeps it alive
	// across the call, and the matching decrement frees it.
	Tcl_IncrRefCount(value);
	ValueType type;
	double number = 0.0;
	std::int64_t integer = 0;
	bool plain = PlainNumber(value, &type, &number, &integer);
	EXPECT_EQ(plain, c.plain) << c.text;
	// The outputs are read only after a true return, since type has no initial value.
	if (plain && c.plain) {
	    EXPECT_EQ(type, c.type) << c.text;
	    EXPECT_EQ(number, c.value) << c.text;
	}
	Tcl_DecrRefCount(value);
    }
}

}   /* namespace */
