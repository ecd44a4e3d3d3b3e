/*
 * print_test.cpp --
 *
 *	Printing parsed expressions and derivatives as Tcl text: the text
 *	must mean what the tree means, which the interpreter itself judges
 *	(the printed text of a parsed expression evaluates to the very same
 *	double as the original text); constants written as doubles; names
 *	in the reference form that reads them back; derivatives that divide
 *	in real arithmetic where the model's values may be integers.
 */

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "model/differentiate.h"
#include "model/expr.h"
#include "model/print.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

NameTable
Names()
{
    NameTable names;
    names.stateNames = {"x", "y"};
    names.indVarName = "t";
    return names;
}

/* The value of an expression text in the test interpreter. */
double
Eval(const std::string &text)
{
    double value = 0.0;
    Tcl_Obj *obj = Tcl_NewStringObj(text.c_str(), -1);
    Tcl_IncrRefCount(obj);
    int code = Tcl_ExprDoubleObj(kivran_test::interp(), obj, &value);
    Tcl_DecrRefCount(obj);
    EXPECT_EQ(code, TCL_OK) << text << ": "
	    << Tcl_GetStringResult(kivran_test::interp());
    return value;
}

void
SetVar(const char *name, const char *value)
{
    Tcl_SetVar(kivran_test::interp(), name, value, TCL_GLOBAL_ONLY);
}

std::string
Printed(const char *text, std::int32_t *root = nullptr, Expr *out = nullptr)
{
    Expr local;
    Expr &e = out != nullptr ? *out : local;
    ParseResult r = ParseExpressionText(kivran_test::interp(), text,
	    std::strlen(text), Names(), &e);
    EXPECT_EQ(r.refusal, Refusal::None) << text;
    std::string printed;
    EXPECT_TRUE(PrintExpr(e, e.root, Names(), printed)) << text;
    if (root != nullptr) {
	*root = e.root;
    }
    return printed;
}

/*
 * Precedence and associativity of every operator, unary operators under
 * and over **, nested ?:, and constants Tcl folded with its integer
 * rules: each text and its printed form evaluate to the same double at
 * two points, one with integer-valued parameters.
 */
TEST(ModelPrint, PrintedTextMeansTheSame)
{
    const char *texts[] = {
	"$x - ($y - $t) - 1.5",
	"$x / ($y / $t) * ($x * $y)",
	"-$x ** 2 + -($x ** 2) + $x ** -$y + 2 ** 3 ** $t",
	"($x - $y) ** ($t - 1) ** 0.5",
	"1/2*$t + 7/2 + 017 + 0x10 + 2.0*3",
	"-$x*-$y - -$t",
	"$x < $y == ($y < $t) && !($x > 1) || $t >= 2 != 0",
	"$x > $y ? $t ? 1 : 2.5 : ($y ? $x : $t) + 1",
	"($x > $y ? $x : $y) * 2",
	"pow($x, 2) + atan2($y, -$x) + fmod($x, 0.5) * abs(-$t)",
	"+$x + $k / $m + $k * 1.0 / $m",
    };
    for (const char *params : {"set k 3; set m 2", "set k 3.5; set m 2.25"}) {
	Tcl_Eval(kivran_test::interp(), params);
	SetVar("x", "0.75");
	SetVar("y", "-1.25");
	SetVar("t", "2.0");
	for (const char *text : texts) {
	    std::string printed = Printed(text);
	    double a = Eval(text), b = Eval(printed);
	    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)))
		    << text << " printed as " << printed;
	}
    }
}

TEST(ModelPrint, RealsAreShortestAndReadAsDoubles)
{
    struct Case {
	double value;
	const char *text;
    };
    const Case cases[] = {
	{0.5, "0.5"}, {2.0, "2.0"}, {-3.0, "-3.0"}, {0.1, "0.1"},
	{-0.0, "-0.0"}, {1e20, "1e+20"}, {1e-300, "1e-300"},
	{1.0 / 3.0, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case &c : cases) {
	std::string out;
	EXPECT_TRUE(FormatReal(c.value, out));
	EXPECT_EQ(out, c.text);
    }
    std::string out;
    EXPECT_FALSE(FormatReal(HUGE_VAL, out));
    EXPECT_FALSE(FormatReal(std::nan(""), out));
}

TEST(ModelPrint, NamesInTheirReferenceForm)
{
    struct Case {
	const char *name;
	const char *text;	/* null: no reference reads it back */
    };
    const Case cases[] = {
	{"x", "$x"}, {"::ns::v_2", "$::ns::v_2"}, {"a(1)", "$a(1)"},
	{"a(i j)", "${a(i j)}"}, {"two words", "${two words}"},
	{"a:b", "${a:b}"}, {"p{q", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases) {
	NameTable names;
	names.stateNames = {c.name};
	Expr e;
	Node node;
	node.op = Op::State;
	node.type = ValueType::Double;
	e.root = e.Add(node, nullptr, 0);
	std::string out;
	bool ok = PrintExpr(e, e.root, names, out);
	EXPECT_EQ(ok, c.text != nullptr) << c.name;
	if (ok) {
	    EXPECT_EQ(out, c.text) << c.name;
	}
    }
}

/*
 * Derivatives, hand-derived: constants folded to reals, divisions that
 * stay real where the parameters may hold integers, and no function the
 * model did not call except the derivative's own (cos for sin, pow for
 * the lowered power).  Each
 * text is one the native evaluation takes.
 */
TEST(ModelDifferentiate, DerivativeTextByHand)
{
    struct Case {
	const char *text;
	int state;
	const char *derivative;
	FuncMask introduced;
    };
    const Case cases[] = {
	{"$x/2", 0, "0.5", 0},
	{"$k*$x/$m", 0, "1.0*$k/$m", 0},
	{"$k*$x/2", 0, "$k/2.0", 0},
	{"$x*$y - 3*$y", 1, "$x - 3", 0},
	{"sin($x*$y)", 1, "cos($x*$y)*$x", MaskOf(Func::Cos)},
	{"$y**3", 1, "3*pow($y, 2.0)", MaskOf(Func::Pow)},
	{"$y**2", 1, "2*$y", 0},
	/* pow, not **: 0.0**-0.5 is an error, pow(0.0, -0.5) the pole's Inf */
	{"$y**0.5", 1, "0.5*pow($y, -0.5)", MaskOf(Func::Pow)},
	{"exp(-$x)", 0, "-exp(-$x)", 0},
	{"2.0**$x", 0, "0.6931471805599453*2.0**$x", 0},
	{"$t*$k", 0, "0.0", 0},
	{"$x > $y ? $x*$x : -$x", 0, "$x > $y ? $x + $x : -1.0", 0},
    };
    for (const Case &c : cases) {
	Expr e;
	Printed(c.text, nullptr, &e);
	PrepareForDifferentiation(e);
	FuncMask introduced = 0;
	std::int32_t d = Differentiate(e, c.state, &introduced);
	std::string out;
	EXPECT_TRUE(PrintExpr(e, d, Names(), out)) << c.text;
	EXPECT_EQ(out, c.derivative) << c.text;
	EXPECT_EQ(introduced, c.introduced) << c.text;
	/* a solver compiles the entry as it compiles the model */
	Expr again;
	EXPECT_EQ(ParseExpressionText(kivran_test::interp(), out.c_str(),
		out.size(), Names(), &again).refusal, Refusal::None) << out;
    }
}

}   /* namespace */
