/*
 * program_test.cpp --
 *
 *	The evaluator's own rules, each checked by hand: short-circuit
 *	evaluation, the first of equal arguments of min and max, values sent
 *	back to Tcl when anything on the way is not finite; and the compiled
 *	model of a solver: Jacobian entries kept, constants, what counts as
 *	script, and the binding of functions and other variables.
 */

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "model/model.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

// One expression evaluated at one x. The fields expected and negativeZero are read only when value
// is true, so they do not matter in rows that fall back to Tcl.
struct EvalCase {
    const char *text;
    double x;
    bool value;			/* false: sent back to Tcl */
    double expected;
    // Needed beside expected because -0.0 == 0.0 holds: comparing values alone would accept the
    // wrong zero.
    bool negativeZero;
};

TEST(ModelProgram, EvaluatesOrSendsBack)
{
    // The guard is tried from both sides: at x = -1 the left operand of && is false and sqrt(-2)
    // is not reached; at x = 1 it is reached, gives NaN and forces the fallback. 1/exp(1000*$x)
    // falls back although its quotient would be 0, because exp(1000) overflows on the way. The two
    // min rows hold equal zeros of opposite sign, so the sign of the result shows which argument
    // was taken.
    const EvalCase cases[] = {
	{"$x > 0 && sqrt(-1 - $x*$x) > 0", -1.0, true, 0.0, false},
	{"$x > 0 && sqrt(-1 - $x*$x) > 0", 1.0, false, 0.0, false},
	{"$x < 0 || log(-$x) > 0", -1.0, true, 1.0, false},
	{"$x > 0 ? 2*$x : 1/($x - $x)", 3.0, true, 6.0, false},
	{"$x > 0 ? 2*$x : 1/($x - $x)", -3.0, false, 0.0, false},
	{"1/exp(1000*$x)", 1.0, false, 0.0, false},
	{"exp(-1000*$x)", 1.0, true, 0.0, false},
	{"min(0.0, -0.0*$x)", 1.0, true, 0.0, false},
	{"min(-0.0*$x, 0.0)", 1.0, true, -0.0, true},
	{"max($x, 1, 2.5)", 2.0, true, 2.5, false},
	{"abs(-0.0*$x)", 1.0, true, 0.0, false},
	{"-$x", 0.0, true, -0.0, true},
	{"$x ** 0.5 + 3 ** 2", 4.0, true, 11.0, false},
	{"hypot($x, 4) + fmod(7, $x)", 3.0, true, 6.0, false},
	{"1.0 * !$x + ($x == 2) - ($x != 2)", 2.0, true, 1.0, false},
	{"$x ** -1", 0.0, false, 0.0, false},
    };
    NameTable names;
    names.stateNames = {"x"};
    names.indVarName = "t";
    for (const EvalCase &c : cases) {
	Expr e;
	ParseResult r = ParseExpressionText(kivran_test::interp(), c.text,
		std::strlen(c.text), names, &e);
	ASSERT_EQ(r.refusal, Refusal::None) << c.text;
	Program program;
	ASSERT_TRUE(CompileProgram(e, {}, &program)) << c.text;
	double y[1] = {c.x};
	// No case expects 99, so an evaluation that reports a value without storing one fails the
	// comparison below.
	double value = 99.0;
	EvalOutcome outcome = Evaluate(program, y, 0.0, nullptr, &value);
	EXPECT_EQ(outcome == EvalOutcome::Value, c.value) << c.text;
	if (c.value && outcome == EvalOutcome::Value) {
	    EXPECT_EQ(value, c.expected) << c.text;
	    EXPECT_EQ(std::signbit(value), c.negativeZero) << c.text;
	}
    }
}

/* A solver's lists as Tcl objects. */
Tcl_Obj *
Held(const char *text)
{
    // A new Tcl object starts without references; the one taken here belongs to the caller, who
    // must release it with Tcl_DecrRefCount.
    Tcl_Obj *obj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(obj);
    return obj;
}

TEST(ModelCompiled, KeepsTheJacobianEntriesThatAreNotZero)
{
    Tcl_Interp *interp = kivran_test::interp();
    Tcl_Obj *model = Held("x {-$x*$k + $y} y {[set ::q 1]} z {1/2}");
    Tcl_Obj *t = Held("t");
    // Tcl's % accepts integers only, so the second root is left to Tcl, yet evaluating it runs no
    // script: kind and scriptHazard are separate answers.
    Tcl_Obj *roots = Held("{$x - 0.5} {$x % 2}");
    Tcl_Obj *jac = Held("{{-$k} 1 0} {0 0.0 -0.0} {0 {2*3} 0}");
    CompiledModel *m = CompiledModel::Compile(interp, model, t, roots, jac);
    ASSERT_NE(m, nullptr);

    ASSERT_EQ(m->derivs.size(), 3u);
    EXPECT_EQ(m->derivs[0].kind, Kind::Native);
    EXPECT_FALSE(m->derivs[0].scriptHazard);
    // The minus applies to the component x, a double, so an integer k is converted at the
    // multiplication and gives the same result as a double k.
    EXPECT_TRUE(m->derivs[0].intVarsOk);
    EXPECT_EQ(m->derivs[1].kind, Kind::Tcl);
    EXPECT_TRUE(m->derivs[1].scriptHazard);
    EXPECT_EQ(m->derivs[2].kind, Kind::Constant);
    EXPECT_EQ(m->derivs[2].constant, 0.0);	/* Tcl's 1/2 */
    ASSERT_EQ(m->roots.size(), 2u);
    EXPECT_EQ(m->roots[1].kind, Kind::Tcl);
    EXPECT_FALSE(m->roots[1].scriptHazard);
    // k occurs in both the model and the Jacobian but is listed once; components are not listed.
    ASSERT_EQ(m->varNames.size(), 1u);
    EXPECT_STREQ(Tcl_GetString(m->varNames[0]), "k");

    /* (1,1) -$k, (1,2) 1, (2,3) -0.0, (3,2) 6: every other entry is 0. */
    ASSERT_TRUE(m->jacobianCompiled);
    ASSERT_EQ(m->jacobian.size(), 4u);
    const int rows[] = {1, 1, 2, 3}, cols[] = {1, 2, 3, 2};
    for (std::size_t k = 0; k < 4; k++) {
	EXPECT_EQ(m->jacobian[k].row, rows[k]);
	EXPECT_EQ(m->jacobian[k].col, cols[k]);
    }
    EXPECT_EQ(m->jacobian[0].expr.kind, Kind::Native);
    // For the integer k = 0 Tcl's -$k is 0, while negating the double 0.0 gives -0.0.
    EXPECT_FALSE(m->jacobian[0].expr.intVarsOk);	/* -$k: Tcl's -int */
    EXPECT_TRUE(std::signbit(m->jacobian[2].expr.constant));
    EXPECT_EQ(m->jacobian[3].expr.constant, 6.0);
    delete m;

    /* A Jacobian of the wrong shape is left to Tcl, which reports it. */
    Tcl_Obj *bad = Held("{1 2} {3}");
    m = CompiledModel::Compile(interp, model, t, roots, bad);
    EXPECT_FALSE(m->jacobianCompiled);
    delete m;
    for (Tcl_Obj *obj : {model, t, roots, jac, bad}) {
	Tcl_DecrRefCount(obj);
    }
}

TEST(ModelCompiled, BindsFunctionsAndOtherVariables)
{
    Tcl_Interp *interp = kivran_test::interp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    Tcl_Obj *model = Held("x {sin($a) + cos($b) * max($c, 1) + $d + $e}");
    Tcl_Obj *t = Held("t");
    Tcl_Obj *roots = Held("");
    CompiledModel *m = CompiledModel::Compile(interp, model, t, roots,
	    nullptr);
    ASSERT_EQ(m->varNames.size(), 5u);
    // One variable for each way a binding can turn out: a double, an integer in octal (017 is 8 +
    // 7 = 15), text that is no number, an unset variable, and one whose read trace runs a script.
    ASSERT_EQ(Tcl_Eval(interp, "set a 0.5; set b 017; set c abc; unset -nocomplain d;"
	    " set e 2.0; trace add variable e read {list}; set x 1.0"), TCL_OK);
    // Borrowed from the variable without a reference of its own, so x must not be set again while
    // xValue is in use.
    Tcl_Obj *xValue = Tcl_GetVar2Ex(interp, "x", nullptr, 0);

    Binding binding;
    m->Bind(interp, {xValue}, &binding);
    EXPECT_EQ(binding.foreign, 0u);
    const VarUse expected[] = {VarUse::Number, VarUse::Integer,
	    VarUse::TclOnly, VarUse::TclOnly, VarUse::Traced};
    for (std::size_t k = 0; k < 5; k++) {
	EXPECT_EQ(binding.use[k], expected[k]) << k;
    }
    EXPECT_EQ(binding.values[0], 0.5);
    EXPECT_EQ(binding.values[1], 15.0);
    EXPECT_TRUE(CompiledModel::HazardNow(m->derivs[0], binding));
    EXPECT_FALSE(CompiledModel::NativeNow(m->derivs[0], binding));

    /* A redefined cos, and max resolved in a namespace of its own. */
    ASSERT_EQ(Tcl_Eval(interp, "rename ::tcl::mathfunc::cos ::keptCos;"
	    " proc ::tcl::mathfunc::cos {v} {return 0.0};"
	    " namespace eval ::ns::tcl::mathfunc {proc max {args} {return 1}}"),
	    TCL_OK);
    // Called at global level, where the max defined in ::ns is not visible, so only cos counts as
    // foreign.
    m->Bind(interp, {xValue}, &binding);
    EXPECT_EQ(binding.foreign, MaskOf(Func::Cos));
    /* Bound from a command called in ::ns. */
    struct Call {
	CompiledModel *model;
	Tcl_Obj *x;
	Binding *binding;
    } call{m, xValue, &binding};
    // A lambda passed as a C callback cannot capture, so its context travels as client data. That
    // pointer refers to a local variable, hence the command is deleted before the test ends.
    Tcl_CreateObjCommand(interp, "::kivranTestBind",
	    [](void *data, Tcl_Interp *in, int, Tcl_Obj *const *) {
		Call *c = static_cast<Call *>(data);
		c->model->Bind(in, {c->x}, c->binding);
		return TCL_OK;
	    }, &call, nullptr);
    ASSERT_EQ(Tcl_Eval(interp, "namespace eval ::ns ::kivranTestBind"),
	    TCL_OK);
    Tcl_DeleteCommand(interp, "::kivranTestBind");
    EXPECT_EQ(binding.foreign, MaskOf(Func::Cos) | MaskOf(Func::Max));

    // The replacement must be deleted first, since rename refuses a target name that already
    // exists.
    ASSERT_EQ(Tcl_Eval(interp, "rename ::tcl::mathfunc::cos {};"
	    " rename ::keptCos ::tcl::mathfunc::cos;"
	    " namespace delete ::ns; trace remove variable e read {list}"),
	    TCL_OK);
    m->Bind(interp, {xValue}, &binding);
    EXPECT_EQ(binding.foreign, 0u);
    delete m;
    for (Tcl_Obj *obj : {model, t, roots}) {
	Tcl_DecrRefCount(obj);
    }
}

}   /* namespace */
