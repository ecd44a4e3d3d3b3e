/*
 * unit_test.cpp --
 *
 *	Units: a model's expressions evaluated together with shared
 *	subexpressions must give, on every tier, exactly what each
 *	expression's own program gives (whose values random_test.cpp
 *	compares with Tcl's), and fall back exactly where one of them does.
 *	The models overlap in the ways users write them; the Pleiades form
 *	repeats every distance in the two expressions of a star's
 *	acceleration.
 */

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model.h"
#include "model/unit_codegen.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

/* The model list text compiled, with t the independent variable. */
std::unique_ptr<CompiledModel>
CompileModel(Tcl_Interp *interp, const std::string &text,
	const UnitPolicy &policy)
{
    Tcl_Obj *objs[3] = {Tcl_NewStringObj(text.c_str(), -1),
	    Tcl_NewStringObj("t", -1), Tcl_NewObj()};
    for (Tcl_Obj *obj : objs) {
	Tcl_IncrRefCount(obj);
    }
    CompiledModel *m = CompiledModel::Compile(interp, objs[0], objs[1],
	    objs[2], nullptr, nullptr, policy);
    for (Tcl_Obj *obj : objs) {
	Tcl_DecrRefCount(obj);
    }
    return std::unique_ptr<CompiledModel>(m);
}

/* Units need the floating-point flags, which an emulator may not raise. */
#define SKIP_WITHOUT_FLAGS() \
    if (!UnitsExact()) { \
	GTEST_SKIP() << "no floating-point flags here: units fall back"; \
    }

/* The Pleiades as the benchmark writes it: star j has mass j. */
std::string
Pleiades()
{
    std::string model;
    for (const char *c : {"x", "y"}) {
	for (int i = 1; i <= 7; i++) {
	    model += std::string(c) + std::to_string(i) + " {$"
		    + (c[0] == 'x' ? "u" : "v") + std::to_string(i) + "} ";
	}
    }
    for (const char *c : {"x", "y"}) {
	for (int i = 1; i <= 7; i++) {
	    std::string e;
	    for (int j = 1; j <= 7; j++) {
		if (j == i) {
		    continue;
		}
		std::string si = std::to_string(i), sj = std::to_string(j);
		std::string d = "($" + std::string(c) + sj + " - $" + c + si
			+ ")";
		std::string rsq = "(($x" + sj + " - $x" + si + ")*($x" + sj
			+ " - $x" + si + ") + ($y" + sj + " - $y" + si
			+ ")*($y" + sj + " - $y" + si + "))";
		e += (e.empty() ? "" : " + ") + sj + ".0/(" + rsq + "*sqrt("
			+ rsq + "))*" + d;
	    }
	    model += std::string(c[0] == 'x' ? "u" : "v") + std::to_string(i)
		    + " {" + e + "} ";
	}
    }
    return model;
}

/* Evaluations of the model's derivatives compared, unit against programs. */
struct Comparison {
    long values = 0, fallbacks = 0;
};

void
CompareAt(CompiledModel &m, const std::vector<double> &y, double t,
	const std::vector<double> &vars, Comparison *tally)
{
    const Unit &unit = m.UnitOf(UnitKind::Derivatives);
    ASSERT_FALSE(unit.Empty());
    std::vector<double> expected(m.derivs.size()), out(m.derivs.size());
    bool anyFallback = false;
    for (std::size_t k = 0; k < m.derivs.size(); k++) {
	const CompiledExpr &e = m.derivs[k];
	if (e.kind == Kind::Constant) {
	    expected[k] = e.constant;
	} else {
	    ASSERT_EQ(e.kind, Kind::Native) << k;
	    anyFallback = anyFallback || Evaluate(e.program, y.data(), t,
		    vars.data(), &expected[k]) == EvalOutcome::Fallback;
	}
    }
    std::vector<double> frame(unit.FrameSize());
    Unit::Outcome outcome = unit.Evaluate(y.data(), t, vars.data(),
	    frame.data(), out.data());
    ASSERT_EQ(outcome == Unit::Outcome::Fallback, anyFallback);
    if (anyFallback) {
	tally->fallbacks++;
	return;
    }
    tally->values++;
    for (std::size_t k = 0; k < out.size(); k++) {
	std::uint64_t a, b;
	std::memcpy(&a, &out[k], sizeof a);
	std::memcpy(&b, &expected[k], sizeof b);
	ASSERT_EQ(a, b) << "expression " << k << ": unit " << out[k]
		<< ", program " << expected[k];
    }
}

/* Operations counted in a unit and in the programs of the expressions. */
enum class Counted { None, Sqrt, PowCall, Mul, Add };

long
UnitCount(const Unit &unit, Counted what)
{
    long count = 0;
    for (const UnitInstr &in : unit.Code()) {
	switch (what) {
	case Counted::None: break;
	case Counted::Sqrt:
	    count += in.code == UnitCode::Call1 && in.func == Func::Sqrt;
	    break;
	case Counted::PowCall:
	    count += in.code == UnitCode::Call2 && in.func == Func::Pow;
	    break;
	case Counted::Mul: count += in.code == UnitCode::Mul; break;
	case Counted::Add: count += in.code == UnitCode::Add; break;
	}
    }
    return count;
}

long
ProgramCount(const CompiledModel &m, Counted what)
{
    long count = 0;
    for (const CompiledExpr &e : m.derivs) {
	for (const Instr &in : e.program.code) {
	    switch (what) {
	    case Counted::None: break;
	    case Counted::Sqrt:
		count += in.code == Code::Call1
			&& in.fn1 == Builtin(Func::Sqrt).fn1;
		break;
	    case Counted::PowCall:
		count += in.code == Code::Call2
			&& in.fn2 == Builtin(Func::Pow).fn2;
		break;
	    case Counted::Mul:
		count += in.code == Code::Mul || in.code == Code::MulC
			|| in.code == Code::MulY;
		break;
	    case Counted::Add:
		count += in.code == Code::Add || in.code == Code::AddC
			|| in.code == Code::AddY;
		break;
	    }
	}
    }
    return count;
}

struct OverlapCase {
    const char *name;
    std::string model;		/* name expr ... */
    Counted counted;		/* an operation counted by hand: */
    long shared, unshared;	/* in the unit, in the programs */
};

TEST(ModelUnit, OverlappingModelsGiveTheProgramsValues)
{
    SKIP_WITHOUT_FLAGS();
    Tcl_Interp *interp = kivran_test::interp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    const OverlapCase cases[] = {
	/* 7 * 6 ordered pairs, each distance in the u and the v equation */
	{"pleiades", Pleiades(), Counted::Sqrt, 42, 84},
	/* the same product on either side of a sum */
	{"commuted sum", "a {$a*$b + $c} b {$c + $a*$b} c {$a*$b}",
	    Counted::Mul, 1, 3},
	/* different groupings are different sums: a+b+c is (a+b)+c only */
	{"grouping", "a {($a+$b)+$c} b {$a+($b+$c)} c {$a+$b+$c}",
	    Counted::Add, 4, 6},
	/* Arenstorf's two distances, each in both accelerations */
	{"arenstorf",
	    "x {$u} y {$v}"
	    " u {$x + 2*$v - 0.987722*($x+0.012277)/pow(($x+0.012277)**2"
	    " + $y**2, 1.5) - 0.012277*($x-0.987722)/pow(($x-0.987722)**2"
	    " + $y**2, 1.5)}"
	    " v {$y - 2*$u - 0.987722*$y/pow(($x+0.012277)**2 + $y**2, 1.5)"
	    " - 0.012277*$y/pow(($x-0.987722)**2 + $y**2, 1.5)}",
	    Counted::PowCall, 2, 4},
	/* shared values inside and outside branches, and under && || */
	{"branches",
	    "a {$a > 0 ? sqrt($a*$b) : -sqrt($a*$b)}"
	    " b {sqrt($a*$b) + ($c != 0 && sqrt($c*$c) > 1)}"
	    " c {$b < $c || sqrt($c*$c) == 2 ? min($a, $b, $a*$b) : $c}",
	    Counted::Sqrt, 3, 5},
	/* the same subexpression twice in one expression; a constant one */
	{"repeats", "a {exp(-$b*$t)*$a + exp(-$b*$t)*$c} b {2.5} c {-$c}",
	    Counted::Mul, 3, 4},
	/* other variables: the same slot wherever named */
	{"variables", "a {$k*$a - $k*$b} b {$k*$a} c {($k*$a)/$m}",
	    Counted::Mul, 2, 4},
    };
    std::mt19937 rng(424242u);
    std::uniform_real_distribution<double> pick(-3.0, 3.0);
    ASSERT_EQ(Tcl_Eval(interp, "set k 0.75; set m 4"), TCL_OK);
    for (const OverlapCase &c : cases) {
	SCOPED_TRACE(c.name);
	UnitPolicy policies[2];
	policies[1].tiering = Tiering::AtOnce;
	for (const UnitPolicy &policy : policies) {
	    std::unique_ptr<CompiledModel> m = CompileModel(interp, c.model,
		    policy);
	    const Unit &unit = m->UnitOf(UnitKind::Derivatives);
	    EXPECT_EQ(ProgramCount(*m, c.counted), c.unshared);
	    EXPECT_EQ(UnitCount(unit, c.counted), c.shared);
	    Binding binding;
	    Tcl_Obj *none = Tcl_NewObj();
	    Tcl_IncrRefCount(none);
	    m->Bind(interp, {none}, &binding);
	    Tcl_DecrRefCount(none);
	    Comparison tally;
	    for (int point = 0; point < 200; point++) {
		std::vector<double> y(static_cast<std::size_t>(m->neq));
		for (double &v : y) {
		    v = point % 5 == 0 ? std::round(pick(rng)) : pick(rng);
		}
		CompareAt(*m, y, pick(rng), binding.values, &tally);
		if (::testing::Test::HasFatalFailure()) {
		    return;
		}
	    }
	    EXPECT_GT(tally.values, 100);
	    EXPECT_EQ(unit.Generated(),
		    policy.tiering == Tiering::AtOnce && CodeGeneratorAvailable());
	}
    }
}

/*
 * Overflow in one expression sends the whole evaluation back (the caller
 * then evaluates one by one); the next point is native again.
 */
TEST(ModelUnit, NonFiniteValueFallsBack)
{
    SKIP_WITHOUT_FLAGS();
    Tcl_Interp *interp = kivran_test::interp();
    UnitPolicy policies[2];
    policies[1].tiering = Tiering::AtOnce;
    for (const UnitPolicy &policy : policies) {
	std::unique_ptr<CompiledModel> m = CompileModel(interp,
		"a {exp($a)} b {1e300*$b*$b} c {1/$c}", policy);
	const Unit &unit = m->UnitOf(UnitKind::Derivatives);
	std::vector<double> frame(unit.FrameSize()), out(3);
	struct {
	    double y[3];
	    bool fallback;
	} points[] = {
	    {{1.0, 1.0, 2.0}, false},
	    {{710.0, 1.0, 2.0}, true},		/* exp overflows */
	    {{1.0, 1e5, 2.0}, true},		/* the product overflows */
	    {{1.0, 1.0, 0.0}, true},		/* division by zero */
	    {{-800.0, 1e-200, 1e300}, false},	/* underflow is no fallback */
	};
	for (const auto &p : points) {
	    EXPECT_EQ(unit.Evaluate(p.y, 0.0, nullptr, frame.data(),
		    out.data()) == Unit::Outcome::Fallback, p.fallback)
		    << p.y[0] << " " << p.y[1] << " " << p.y[2];
	}
	EXPECT_EQ(out[0], std::exp(-800.0));
	EXPECT_EQ(out[2], 1e-300);
    }
}

/*
 * A unit larger than the generator takes stays with the evaluator and
 * gives the same values; so does a build without a generator.
 */
TEST(ModelUnit, TooLargeForMachineCodeStaysInterpreted)
{
    SKIP_WITHOUT_FLAGS();
    std::unique_ptr<CompiledModel> m = CompileModel(kivran_test::interp(),
	    "a {$a*$b + sin($c)} b {$a - $b} c {-$a*$c}", UnitPolicy());
    std::vector<UnitSource> sources;
    for (const CompiledExpr &e : m->derivs) {
	sources.push_back(UnitSource{e.parsed.get(), &e.varSlots, e.constant});
    }
    Unit unit;
    ASSERT_TRUE(unit.Build(sources));
    unit.SetTiering(Tiering::AtOnce, unit.Code().size() - 1);
    std::vector<double> frame(unit.FrameSize()), out(3);
    const double y[3] = {0.5, -1.5, 2.0};
    ASSERT_EQ(unit.Evaluate(y, 0.0, nullptr, frame.data(), out.data()),
	    Unit::Outcome::Value);
    EXPECT_FALSE(unit.Generated());
    EXPECT_EQ(out[0], 0.5 * -1.5 + std::sin(2.0));
    EXPECT_EQ(out[1], 0.5 - -1.5);
    EXPECT_EQ(out[2], -0.5 * 2.0);
}

/*
 * Units of the same instructions share their machine code, whatever
 * their constants (which live in the frame); and each still computes with
 * its own constants.
 */
TEST(ModelUnit, MachineCodeSharedBetweenUnitsOfTheSameCode)
{
    SKIP_WITHOUT_FLAGS();
    if (!CodeGeneratorAvailable()) {
	GTEST_SKIP() << "no code generator here";
    }
    UnitPolicy now;
    now.tiering = Tiering::AtOnce;
    const char *const texts[] = {"a {-0.5*$a + $b} b {$a*$b}",
	    "a {-0.25*$a + $b} b {$a*$b}", "a {-0.5*$a - $b} b {$a*$b}"};
    std::unique_ptr<CompiledModel> models[3];
    const double y[2] = {3.0, -2.0};
    double expected[3] = {-0.5 * 3.0 + -2.0, -0.25 * 3.0 + -2.0,
	    -0.5 * 3.0 - -2.0};
    for (int k = 0; k < 3; k++) {
	models[k] = CompileModel(kivran_test::interp(), texts[k], now);
	const Unit &unit = models[k]->UnitOf(UnitKind::Derivatives);
	std::vector<double> frame(unit.FrameSize()), out(2);
	ASSERT_EQ(unit.Evaluate(y, 0.0, nullptr, frame.data(), out.data()),
		Unit::Outcome::Value);
	EXPECT_EQ(out[0], expected[k]) << texts[k];
	EXPECT_EQ(out[1], -6.0);
    }
    const GeneratedUnit *code[3];
    for (int k = 0; k < 3; k++) {
	code[k] = models[k]->UnitOf(UnitKind::Derivatives).MachineCode();
	ASSERT_NE(code[k], nullptr);
    }
    EXPECT_EQ(code[0], code[1]);
    EXPECT_NE(code[0], code[2]);
}

/*
 * Generating on cost: a small unit is not made machine code by a short
 * run (its 1000 evaluations take the evaluator well under a millisecond,
 * less than the generation itself); a chain of 60 equations becomes
 * machine code only after more than a hundred evaluations (those take
 * about 0.2 ms, a tenth of what its generation costs), and does once it
 * has run long enough; another unit of the same instructions then takes
 * that code at its first evaluation.  The values stay the hand-written
 * formula's throughout.
 */
TEST(ModelUnit, MachineCodeOnceInterpretationHasPaidForIt)
{
    SKIP_WITHOUT_FLAGS();
    if (!CodeGeneratorAvailable()) {
	GTEST_SKIP() << "no code generator here";
    }
    UnitPolicy paid;
    paid.tiering = Tiering::WhenPaid;
    Tcl_Interp *interp = kivran_test::interp();

    std::unique_ptr<CompiledModel> small = CompileModel(interp,
	    "a {$b - 0.125*$a*$b} b {-$a + 0.5*$b}", paid);
    const Unit &smallUnit = small->UnitOf(UnitKind::Derivatives);
    std::vector<double> frame(smallUnit.FrameSize()), out(2);
    for (int k = 0; k < 1000; k++) {
	const double y[2] = {0.25 * k, 3.0 - k};
	ASSERT_EQ(smallUnit.Evaluate(y, 0.0, nullptr, frame.data(),
		out.data()), Unit::Outcome::Value);
	ASSERT_EQ(out[0], y[1] - 0.125 * y[0] * y[1]);
	ASSERT_EQ(out[1], -y[0] + 0.5 * y[1]);
    }
    EXPECT_FALSE(smallUnit.Generated());

    /* x_i' = c*(x_{i-1} - 2 x_i + x_{i+1}), the ends held at 1 */
    const int n = 60;
    auto chain = [n](const char *c) {
	std::string text;
	for (int i = 0; i < n; i++) {
	    std::string left = i > 0 ? "$x" + std::to_string(i - 1) : "1.0";
	    std::string right = i < n - 1 ? "$x" + std::to_string(i + 1)
		    : "1.0";
	    text += "x" + std::to_string(i) + " {" + c + "*(" + left
		    + " - 2.0*$x" + std::to_string(i) + " + " + right + ")} ";
	}
	return text;
    };
    auto check = [n](const Unit &unit, double c, int evaluations,
	    int *generatedAt) {
	std::vector<double> y(n), f(n), fr(unit.FrameSize());
	for (int k = 1; k <= evaluations; k++) {
	    for (int i = 0; i < n; i++) {
		y[Pos(i)] = std::sin(0.1 * i + 0.01 * k);
	    }
	    ASSERT_EQ(unit.Evaluate(y.data(), 0.0, nullptr, fr.data(),
		    f.data()), Unit::Outcome::Value);
	    for (int i = 0; i < n; i++) {
		double left = i > 0 ? y[Pos(i - 1)] : 1.0;
		double right = i < n - 1 ? y[Pos(i + 1)] : 1.0;
		ASSERT_EQ(f[Pos(i)], c * (left - 2.0 * y[Pos(i)] + right))
			<< "evaluation " << k << " equation " << i;
	    }
	    if (unit.Generated() && *generatedAt == 0) {
		*generatedAt = k;
	    }
	}
    };
    std::unique_ptr<CompiledModel> first = CompileModel(interp,
	    chain("0.75"), paid);
    int firstAt = 0;
    check(first->UnitOf(UnitKind::Derivatives), 0.75, 20000, &firstAt);
    EXPECT_GT(firstAt, 100);
    EXPECT_LT(firstAt, 20000);
    std::unique_ptr<CompiledModel> second = CompileModel(interp,
	    chain("1.5"), paid);
    int secondAt = 0;
    check(second->UnitOf(UnitKind::Derivatives), 1.5, 3, &secondAt);
    EXPECT_EQ(secondAt, 1);
    EXPECT_EQ(second->UnitOf(UnitKind::Derivatives).MachineCode(),
	    first->UnitOf(UnitKind::Derivatives).MachineCode());
}

}   /* namespace */
