/*
 * random_test.cpp --
 *
 *	Random expressions over the compiled grammar, each evaluated by the
 *	native program and by Tcl_ExprDoubleObj at random points: wherever
 *	the native form gives a value, Tcl must give the same double bit for
 *	bit; wherever Tcl fails or gives a non-finite value, the native form
 *	must have refused the expression or sent the evaluation back to Tcl.
 *	KIVRAN_RANDOM_EXPRESSIONS sets the number of expressions (default
 *	3000, with 16 points each) and KIVRAN_RANDOM_SEED the seed, for
 *	longer runs by hand.
 */

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "model/builtins.h"
#include "model/program.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

// A single engine supplies both the expressions and the points, so an added or removed draw
// changes everything generated after it for a given seed.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // The depth falls by one at each level and a leaf is forced at 0, which ends the recursion;
    // above that, one draw in five still gives a leaf. Of the rest, binary operators and function
    // calls take two sixths each, unary operators and conditionals one sixth each. Operands are
    // parenthesised so that Tcl's precedence cannot regroup the generated tree.
    std::string Expression(int depth)
    {
	if (depth <= 0 || Pick(5) == 0) {
	    return Leaf();
	}
	switch (Pick(6)) {
	case 0:
	    return Unary() + Wrap(Expression(depth - 1));
	case 1:
	case 2:
	    return Wrap(Expression(depth - 1)) + " " + Binary() + " "
		    + Wrap(Expression(depth - 1));
	case 3:
	    return Wrap(Expression(depth - 1)) + " ? "
		    + Wrap(Expression(depth - 1)) + " : "
		    + Wrap(Expression(depth - 1));
	default:
	    return Call(depth - 1);
	}
    }

    double Point()
    {
	// A third of the points come from this list, for cases that uniform draws hardly hit: zeros of
	// both signs, exact integers, and magnitudes whose squares overflow or underflow, such as
	// 1e300 and 1e-300.
	static const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0,
		-2.5, 1e-300, 1e300, 7.0, 0.1, -0.1, 100.0, 1e-8};
	if (Pick(3) == 0) {
	    return values[Pick(sizeof(values) / sizeof(values[0]))];
	}
	std::uniform_real_distribution<double> d(-10.0, 10.0);
	return d(rng_);
    }

private:
    std::mt19937 rng_;

    unsigned Pick(std::size_t n)
    {
	return static_cast<unsigned>(rng_() % n);
    }
    std::string Wrap(const std::string &s) { return "(" + s + ")"; }

    std::string Leaf()
    {
	// Repeated entries raise the odds of a variable. The integer literals bring in Tcl's integer
	// arithmetic, where 1/2 is 0, and 1e308 overflows when multiplied by 10.
	static const char *const leaves[] = {"$x", "$y", "$t", "$x", "$y",
		"0", "1", "2", "3", "0.5", "1.5e-3", "2.5e2", "017", "0x1f",
		"10", "-1", "1e308", "0.0", "4", "1e-320"};
	return leaves[Pick(sizeof(leaves) / sizeof(leaves[0]))];
    }
    std::string Unary()
    {
	static const char *const ops[] = {"-", "+", "!", "-"};
	return ops[Pick(4)];
    }
    std::string Binary()
    {
	// The variables are set as doubles, which Tcl's % rejects, so this operator also yields
	// expressions on which Tcl fails.
	static const char *const ops[] = {"+", "-", "*", "/", "**", "<",
		"<=", ">", ">=", "==", "!=", "&&", "||", "*", "+", "/", "%"};
	return ops[Pick(sizeof(ops) / sizeof(ops[0]))];
    }
    std::string Call(int depth)
    {
	// Count serves as the exclusive upper bound, so the functions must be numbered from 0 without
	// gaps.
	Func func = static_cast<Func>(Pick(static_cast<int>(Func::Count)));
	const BuiltinInfo &info = Builtin(func);
	// A negative maxArgs means any number of arguments, and one to three are generated; other
	// functions get their minimum.
	int count = info.maxArgs < 0 ? 1 + static_cast<int>(Pick(3))
		: info.minArgs;
	std::string out = std::string(info.name) + "(";
	for (int k = 0; k < count; k++) {
	    out += (k ? ", " : "") + Expression(depth);
	}
	return out + ")";
    }
};

// Each evaluation adds to exactly one of natively, fellBack and refused; tclFailed is counted
// independently and overlaps them.
struct Tally {
    long natively = 0, fellBack = 0, refused = 0, tclFailed = 0;
};

void
CheckOne(Tcl_Interp *interp, Generator &gen, const std::string &text,
	Tally &tally)
{
    NameTable names;
    names.stateNames = {"x", "y"};
    names.indVarName = "t";
    Expr expr;
    ParseResult parsed = ParseExpressionText(interp, text.data(), text.size(),
	    names, &expr);
    Program program;
    // A constant needs no program: its value is read from the root node below.
    bool compiled = parsed.refusal == Refusal::None
	    && (parsed.constant || CompileProgram(expr, {}, &program));

    Tcl_Obj *exprObj = Tcl_NewStringObj(text.data(),
	    static_cast<Tcl_Size>(text.size()));
    Tcl_IncrRefCount(exprObj);
    for (int point = 0; point < 16; point++) {
	double y[2] = {gen.Point(), gen.Point()};
	double t = gen.Point();
	Tcl_SetVar2Ex(interp, "x", nullptr, Tcl_NewDoubleObj(y[0]), 0);
	Tcl_SetVar2Ex(interp, "y", nullptr, Tcl_NewDoubleObj(y[1]), 0);
	Tcl_SetVar2Ex(interp, "t", nullptr, Tcl_NewDoubleObj(t), 0);
	double tclValue = 0.0;
	bool tclOk = Tcl_ExprDoubleObj(interp, exprObj, &tclValue) == TCL_OK;
	// Copied before the reset clears it, for use in the failure message.
	std::string tclMessage = Tcl_GetStringResult(interp);
	Tcl_ResetResult(interp);
	if (!tclOk) {
	    tally.tclFailed++;
	}

	if (!compiled) {
	    tally.refused++;
	    continue;
	}
	double value = 0.0;
	if (parsed.constant) {
	    value = expr.At(expr.root).value;
	} else if (Evaluate(program, y, t, nullptr, &value)
		== EvalOutcome::Fallback) {
	    tally.fellBack++;
	    continue;
	}
	tally.natively++;
	ASSERT_TRUE(tclOk) << text << " at x=" << y[0] << " y=" << y[1]
		<< " t=" << t << ": native " << value << ", Tcl fails: "
		<< tclMessage;
	// The bits are compared because == would take 0.0 and -0.0 for equal.
	std::uint64_t a, b;
	std::memcpy(&a, &value, sizeof a);
	std::memcpy(&b, &tclValue, sizeof b);
	ASSERT_EQ(a, b) << text << " at x=" << y[0] << " y=" << y[1]
		<< " t=" << t << ": native " << value << ", Tcl " << tclValue;
    }
    Tcl_DecrRefCount(exprObj);
}

TEST(ModelRandom, NativeValuesAreTclsBitForBit)
{
    long count = 3000;
    if (const char *env = std::getenv("KIVRAN_RANDOM_EXPRESSIONS")) {
	// Text that is not a number gives 0; no expression is then run and the checks at the end fail,
	// since 0 is not greater than 0.
	count = std::strtol(env, nullptr, 10);
    }
    Tcl_Interp *interp = kivran_test::interp();
    /* min and max come from the interpreter's script library. */
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    std::uint32_t seed = 20261224u;
    if (const char *env = std::getenv("KIVRAN_RANDOM_SEED")) {
	seed = static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
    }
    Generator gen(seed);
    Tally tally;
    for (long k = 0; k < count; k++) {
	// The depth cycles through 1 to 5.
	std::string text = gen.Expression(1 + static_cast<int>(k % 5));
	CheckOne(interp, gen, text, tally);
	// A fatal assertion leaves only CheckOne, so the loop has to stop by itself at the first
	// mismatch.
	if (::testing::Test::HasFatalFailure()) {
	    return;
	}
    }
    /* The comparison must have exercised the native path substantially. */
    EXPECT_GT(tally.natively, tally.fellBack);
    // At least a quarter of the evaluations must be native: with 3000 expressions, more than 12000
    // of 48000.
    EXPECT_GT(tally.natively, 16 * count / 4);
    std::printf("evaluations: %ld native, %ld sent back, %ld refused; "
	    "Tcl failed %ld\n", tally.natively, tally.fellBack, tally.refused,
	    tally.tclFailed);
}

}   /* namespace */
