/*
 * random_test.cpp --
 *
 *	Random expressions over the compiled grammar, each evaluated by the
 *	native program and by Tcl_ExprDoubleObj at random points: wherever
 *	the native form gives a value, Tcl must give the same double bit for
 *	bit; wherever Tcl fails or gives a non-finite value, the native form
 *	must have refused the expression or sent the evaluation back to Tcl.
 *	Then groups of random expressions as units, with the evaluator and
 *	with machine code: each value Tcl's, each fallback exactly where
 *	some expression's own program falls back.
 *	KIVRAN_RANDOM_EXPRESSIONS sets the number of expressions (default
 *	3000, with 16 points each) and KIVRAN_RANDOM_SEED the seed, for
 *	longer runs by hand.
 */

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "model/builtins.h"
#include "model/model.h"
#include "model/program.h"
#include "model/unit_codegen.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

// One random engine supplies both the expression text and the points, so every draw shifts all
// later ones. The operands of + may be evaluated in either order, so a seed is sure to repeat the
// same expressions only with the same compiler and library.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // The depth bounds the recursion: at depth 0 only a leaf can come out, and above it one draw
    // in five stops early. Of the other draws, a sixth are unary, a third binary, a sixth
    // conditional and a third calls. Each operand is put in parentheses, so the text parses to the
    // tree that was drawn, whatever the precedence of its operators.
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
	static const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0,
		-2.5, 1e-300, 1e300, 7.0, 0.1, -0.1, 100.0, 1e-8};
	// One value in three comes from the table, because a uniform draw would hardly ever hit signed
	// zeros, whole numbers or magnitudes whose products overflow or underflow.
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
	// Repeated entries act as weights: variables are 5 of the 20 leaves, so a quarter of the
	// draws. Integer and real constants are mixed because Tcl computes with integers differently,
	// as in 1/2 against 0.5. 1e308 is close to overflow and 1e-320 is subnormal.
	static const char *const leaves[] = {"$x", "$y", "$t", "$x", "$y",
		"0", "1", "2", "3", "0.5", "1.5e-3", "2.5e2", "017", "0x1f",
		"10", "-1", "1e308", "0.0", "4", "1e-320"};
	return leaves[Pick(sizeof(leaves) / sizeof(leaves[0]))];
    }
    std::string Unary()
    {
	static const char *const ops[] = {"-", "+", "!", "-"};
	// The 4 is the length of ops and must change with it; the second minus makes negation half of
	// the draws.
	return ops[Pick(4)];
    }
    std::string Binary()
    {
	static const char *const ops[] = {"+", "-", "*", "/", "**", "<",
		"<=", ">", ">=", "==", "!=", "&&", "||", "*", "+", "/", "%"};
	return ops[Pick(sizeof(ops) / sizeof(ops[0]))];
    }
    std::string Call(int depth)
    {
	// The draw covers the whole function table, so a function added before Func::Count is tested
	// without a change here.
	Func func = static_cast<Func>(Pick(static_cast<int>(Func::Count)));
	const BuiltinInfo &info = Builtin(func);
	// A negative maxArgs marks a function without an upper limit, which gets one to three
	// arguments. The others get exactly minArgs, so a call never fails merely for its argument
	// count.
	int count = info.maxArgs < 0 ? 1 + static_cast<int>(Pick(3))
		: info.minArgs;
	std::string out = std::string(info.name) + "(";
	for (int k = 0; k < count; k++) {
	    out += (k ? ", " : "") + Expression(depth);
	}
	return out + ")";
    }
};

// The counts are of points, not expressions: a refused expression adds 16 to refused. A point that
// passes its checks lands in exactly one of the first three counts, while tclFailed is counted
// independently of them.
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
    // A constant expression needs no program: its value is read from the root node below.
    bool compiled = parsed.refusal == Refusal::None
	    && (parsed.constant || CompileProgram(expr, {}, &program));

    // The same object serves all 16 points, so Tcl can keep the compiled form in it instead of
    // parsing the text each time.
    Tcl_Obj *exprObj = Tcl_NewStringObj(text.data(),
	    static_cast<Tcl_Size>(text.size()));
    Tcl_IncrRefCount(exprObj);
    for (int point = 0; point < 16; point++) {
	double y[2] = {gen.Point(), gen.Point()};
	double t = gen.Point();
	// The variables are set as double objects, not text, so Tcl computes with the very bits the
	// native program reads from y and t.
	Tcl_SetVar2Ex(interp, "x", nullptr, Tcl_NewDoubleObj(y[0]), 0);
	Tcl_SetVar2Ex(interp, "y", nullptr, Tcl_NewDoubleObj(y[1]), 0);
	Tcl_SetVar2Ex(interp, "t", nullptr, Tcl_NewDoubleObj(t), 0);
	double tclValue = 0.0;
	bool tclOk = Tcl_ExprDoubleObj(interp, exprObj, &tclValue) == TCL_OK;
	// The message is copied before the reset clears the result it comes from.
	std::string tclMessage = Tcl_GetStringResult(interp);
	Tcl_ResetResult(interp);
	if (!tclOk) {
	    tally.tclFailed++;
	}

	// This test comes after the points are drawn, so a refused expression uses as many point draws
	// as a compiled one, and later expressions do not depend on what the compiler accepts.
	if (!compiled) {
	    tally.refused++;
	    continue;
	}
	double value = 0.0;
	if (parsed.constant) {
	    value = expr.At(expr.root).value;
	} else if (Evaluate(program, y, t, nullptr, &value)
		== EvalOutcome::Fallback) {
	    // A fallback is accepted even where Tcl has a value; only the totals in the calling test
	    // limit how often that happens.
	    tally.fellBack++;
	    continue;
	}
	tally.natively++;
	ASSERT_TRUE(tclOk) << text << " at x=" << y[0] << " y=" << y[1]
		<< " t=" << t << ": native " << value << ", Tcl fails: "
		<< tclMessage;
	// Comparing bits tells -0.0 from 0.0, which == would not.
	std::uint64_t a, b;
	std::memcpy(&a, &value, sizeof a);
	std::memcpy(&b, &tclValue, sizeof b);
	ASSERT_EQ(a, b) << text << " at x=" << y[0] << " y=" << y[1]
		<< " t=" << t << ": native " << value << ", Tcl " << tclValue;
    }
    Tcl_DecrRefCount(exprObj);
}

/* The number of random expressions: KIVRAN_RANDOM_EXPRESSIONS, or 3000. */
long
ExpressionCount()
{
    const char *env = std::getenv("KIVRAN_RANDOM_EXPRESSIONS");
    return env != nullptr ? std::strtol(env, nullptr, 10) : 3000;
}

TEST(ModelRandom, NativeValuesAreTclsBitForBit)
{
    long count = ExpressionCount();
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
	// Depths cycle through 1 to 5, so small and large expressions alternate throughout the run.
	std::string text = gen.Expression(1 + static_cast<int>(k % 5));
	CheckOne(interp, gen, text, tally);
	// A failed ASSERT returns only from CheckOne, so the loop has to stop itself.
	if (::testing::Test::HasFatalFailure()) {
	    return;
	}
    }
    /* The comparison must have exercised the native path substantially. */
    EXPECT_GT(tally.natively, tally.fellBack);
    // Each expression has 16 points, so the default 3000 give 48000, of which more than 12000 must
    // have been computed natively.
    EXPECT_GT(tally.natively, 16 * count / 4);
    std::printf("evaluations: %ld native, %ld sent back, %ld refused; "
	    "Tcl failed %ld\n", tally.natively, tally.fellBack, tally.refused,
	    tally.tclFailed);
}

/* The bits of a double, for exact comparison. */
std::uint64_t
Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/*
 * One group of expressions (the derivatives of x, y and four unused
 * states) compiled as a unit, at random points: against each native
 * expression's program and Tcl's value.
 */
void
CheckUnit(Tcl_Interp *interp, Generator &gen,
	const std::vector<std::string> &texts, bool generate, long *values)
{
    // There is a name for each of at most six texts, in the order of the y array below. The texts
    // read only x, y and t, so the other states stay 0.0 and are not set in Tcl.
    static const char *const names[] = {"x", "y", "s2", "s3", "s4", "s5"};
    std::string list;
    for (std::size_t k = 0; k < texts.size(); k++) {
	list += std::string(names[k]) + " {" + texts[k] + "} ";
    }
    Tcl_Obj *model = Tcl_NewStringObj(list.c_str(), -1);
    Tcl_Obj *t = Tcl_NewStringObj("t", -1);
    Tcl_Obj *roots = Tcl_NewObj();
    // New objects have no references; holding one keeps them alive through Compile.
    for (Tcl_Obj *obj : {model, t, roots}) {
	Tcl_IncrRefCount(obj);
    }
    UnitPolicy policy;
    std::unique_ptr<CompiledModel> m(CompiledModel::Compile(interp, model, t,
	    roots, nullptr, nullptr, policy));
    for (Tcl_Obj *obj : {model, t, roots}) {
	Tcl_DecrRefCount(obj);
    }
    std::vector<UnitSource> sources;
    // Maps a position in the unit to its expression. If only expression 1 is left to Tcl, which is
    // {0, 2, 3, 4, 5} and out[1] belongs to texts[2].
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < m->derivs.size(); k++) {
	const CompiledExpr &e = m->derivs[k];
	if (e.kind != Kind::Tcl) {
	    // The source points into the compiled model, so m must stay alive while the sources are in
	    // use.
	    sources.push_back(UnitSource{e.parsed.get(), &e.varSlots,
		    e.constant});
	    which.push_back(k);
	}
    }
    Unit unit;
    // A group with no native expression, or one that Build refuses, is passed over without a
    // failure; the caller's minimum for values keeps this from hiding an untested run.
    if (!sources.empty() && unit.Build(sources)) {
	unit.SetTiering(generate ? Tiering::AtOnce : Tiering::Never);
	std::vector<double> frame(unit.FrameSize()), out(sources.size());
	for (int point = 0; point < 16; point++) {
	    double y[6] = {gen.Point(), gen.Point(), 0.0, 0.0, 0.0, 0.0};
	    double tv = gen.Point();
	    bool anyFallback = false;
	    std::vector<double> expected(sources.size());
	    for (std::size_t k = 0; k < which.size(); k++) {
		const CompiledExpr &e = m->derivs[which[k]];
		// A constant has no program to run, so its value is entered first and a native expression
		// overwrites its own. After one fallback the remaining programs are not run, which does no
		// harm because the point is then dropped.
		expected[k] = e.constant;
		anyFallback = anyFallback || (e.kind == Kind::Native
			&& Evaluate(e.program, y, tv, nullptr, &expected[k])
			== EvalOutcome::Fallback);
	    }
	    Unit::Outcome outcome = unit.Evaluate(y, tv, nullptr,
		    frame.data(), out.data());
	    // The unit falls back as a whole, so one expression's fallback must cause it. The equality
	    // also fails a unit that falls back when no program does.
	    ASSERT_EQ(outcome == Unit::Outcome::Fallback, anyFallback)
		    << list << " at x=" << y[0] << " y=" << y[1] << " t=" << tv;
	    if (anyFallback) {
		continue;
	    }
	    Tcl_SetVar2Ex(interp, "x", nullptr, Tcl_NewDoubleObj(y[0]), 0);
	    Tcl_SetVar2Ex(interp, "y", nullptr, Tcl_NewDoubleObj(y[1]), 0);
	    Tcl_SetVar2Ex(interp, "t", nullptr, Tcl_NewDoubleObj(tv), 0);
	    for (std::size_t k = 0; k < which.size(); k++) {
		double tclValue = 0.0;
		ASSERT_EQ(Tcl_ExprDouble(interp, texts[which[k]].c_str(),
			&tclValue), TCL_OK) << texts[which[k]];
		ASSERT_EQ(Bits(out[k]), Bits(tclValue)) << texts[which[k]]
			<< " in " << list << " at x=" << y[0] << " y=" << y[1]
			<< " t=" << tv << ": unit " << out[k] << ", Tcl "
			<< tclValue;
		ASSERT_EQ(Bits(out[k]), Bits(expected[k]));
	    }
	    (*values)++;
	}
	// Confirms that the intended path ran: machine code where it was asked for and can be
	// generated, the evaluator otherwise.
	EXPECT_EQ(unit.Generated(), generate && CodeGeneratorAvailable());
    }
}

TEST(ModelRandom, UnitsAreTclsBitForBit)
{
    if (!UnitsExact()) {
	GTEST_SKIP() << "no floating-point flags here: units fall back";
    }
    long count = ExpressionCount();
    Tcl_Interp *interp = kivran_test::interp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    // The seed is fixed here; KIVRAN_RANDOM_SEED affects only the test above, while
    // KIVRAN_RANDOM_EXPRESSIONS sets the size of all three.
    Generator gen(20261231u);
    long values = 0, groups = count / 6;
    for (long g = 0; g < groups; g++) {
	std::vector<std::string> texts;
	for (int k = 0; k < 6; k++) {
	    // Each group mixes depths: group 0 has 1, 2, 3, 4, 1, 2.
	    texts.push_back(gen.Expression(1 + static_cast<int>((g + k) % 4)));
	}
	/* machine code for every eighth group: its compiler is slower */
	CheckUnit(interp, gen, texts, g % 8 == 0, &values);
	if (::testing::Test::HasFatalFailure()) {
	    return;
	}
    }
    EXPECT_GT(values, 16 * groups / 4);
}

/*
 * The same random expression written for eight cells, cell k reading its
 * own state for $x and the next cell's for $y: a unit whose machine code
 * makes the cells a loop where the expression has no branch.  Its values
 * are Tcl's bit for bit, and it falls back where an expression's program
 * does.
 */
TEST(ModelRandom, RepeatedExpressionsAsLoopsAreTclsBitForBit)
{
    if (!UnitsExact() || !CodeGeneratorAvailable()) {
	GTEST_SKIP() << "no flags or no code generator here";
    }
    const int cells = 8;
    Tcl_Interp *interp = kivran_test::interp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    Generator gen(20261230u);
    long groups = ExpressionCount() / 10, looped = 0, loopable = 0;
    long values = 0;
    // Renames the states for cell k and leaves $t alone. The last cell wraps round: for k = 7,
    // ($x) + ($y) becomes ($c7) + ($c0).
    auto cell = [](const std::string &text, int k) {
	std::string out;
	for (std::size_t i = 0; i < text.size(); i++) {
	    if (text[i] == '$' && i + 1 < text.size()
		    && (text[i + 1] == 'x' || text[i + 1] == 'y')) {
		out += "$c" + std::to_string((k + (text[i + 1] == 'y'))
			% cells);
		i++;
	    } else {
		out += text[i];
	    }
	}
	return out;
    };
    for (long g = 0; g < groups; g++) {
	std::string text = gen.Expression(1 + static_cast<int>(g % 4));
	std::vector<std::string> texts;
	std::string list;
	for (int k = 0; k < cells; k++) {
	    texts.push_back(cell(text, k));
	    list += "c" + std::to_string(k) + " {" + texts.back() + "} ";
	}
	Tcl_Obj *objs[3] = {Tcl_NewStringObj(list.c_str(), -1),
		Tcl_NewStringObj("t", -1), Tcl_NewObj()};
	for (Tcl_Obj *obj : objs) {
	    Tcl_IncrRefCount(obj);
	}
	UnitPolicy policy;
	// Here the model builds the unit itself, so machine code is requested through the policy and
	// not with SetTiering.
	policy.tiering = Tiering::AtOnce;
	std::unique_ptr<CompiledModel> m(CompiledModel::Compile(interp,
		objs[0], objs[1], objs[2], nullptr, nullptr, policy));
	for (Tcl_Obj *obj : objs) {
	    Tcl_DecrRefCount(obj);
	}
	ASSERT_NE(m, nullptr) << list;
	const Unit &unit = m->UnitOf(UnitKind::Derivatives);
	if (unit.Empty()) {
	    continue;		/* some expression is Tcl's only */
	}
	// A unit that is not empty is taken to hold all eight cells in order, so out is indexed by
	// cell, with no map like the one in CheckUnit.
	std::vector<double> frame(unit.FrameSize()), out(cells);
	for (int point = 0; point < 12; point++) {
	    std::vector<double> y(cells);
	    for (double &v : y) {
		v = gen.Point();
	    }
	    double tv = gen.Point();
	    bool anyFallback = false;
	    std::vector<double> expected(cells);
	    for (int k = 0; k < cells; k++) {
		const CompiledExpr &e = m->derivs[Pos(k)];
		expected[Pos(k)] = e.constant;
		anyFallback = anyFallback || (e.kind == Kind::Native
			&& Evaluate(e.program, y.data(), tv, nullptr,
			&expected[Pos(k)]) == EvalOutcome::Fallback);
	    }
	    Unit::Outcome outcome = unit.Evaluate(y.data(), tv, nullptr,
		    frame.data(), out.data());
	    ASSERT_EQ(outcome == Unit::Outcome::Fallback, anyFallback)
		    << list << " at t=" << tv;
	    if (anyFallback) {
		continue;
	    }
	    for (int k = 0; k < cells; k++) {
		Tcl_SetVar2Ex(interp, ("c" + std::to_string(k)).c_str(),
			nullptr, Tcl_NewDoubleObj(y[Pos(k)]), 0);
	    }
	    Tcl_SetVar2Ex(interp, "t", nullptr, Tcl_NewDoubleObj(tv), 0);
	    for (int k = 0; k < cells; k++) {
		double tclValue = 0.0;
		ASSERT_EQ(Tcl_ExprDouble(interp, texts[Pos(k)].c_str(),
			&tclValue), TCL_OK) << texts[Pos(k)];
		ASSERT_EQ(Bits(out[Pos(k)]), Bits(tclValue)) << texts[Pos(k)]
			<< " at t=" << tv << ": unit " << out[Pos(k)]
			<< ", Tcl " << tclValue;
		ASSERT_EQ(Bits(out[Pos(k)]), Bits(expected[Pos(k)]));
	    }
	    values++;
	}
	// Checked once per group, after its points, so it holds even where every point fell back.
	ASSERT_NE(unit.MachineCode(), nullptr) << list;
	// Counts groups with at least one loop, not the loops themselves.
	looped += unit.MachineCode()->Loops() > 0 ? 1 : 0;
	/* reads a cell and has no branch: its cells repeat */
	bool repeats = text.find_first_of("?&|") == std::string::npos
		&& (text.find("$x") != std::string::npos
		|| text.find("$y") != std::string::npos);
	loopable += repeats ? 1 : 0;
    }
    std::printf("%ld groups, %ld loopable, %ld looped\n", groups, loopable,
	    looped);
    // A quarter of the loopable groups may go without a loop: of 100, at least 75 must have one.
    EXPECT_GE(looped, loopable * 3 / 4);
    EXPECT_GT(values, 12 * groups / 4);
}

}   /* namespace */
