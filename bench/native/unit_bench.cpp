/*
 * unit_bench.cpp --
 *
 *	The tiers of model evaluation on the 1-D Brusselator written as a
 *	user writes it in Tcl (N points, 2N equations, straight-line code):
 *	one evaluation of the whole derivative vector by each expression's
 *	stack program, by the unit evaluator (shared subexpressions, one
 *	flag test), by the unit's machine code, and by the C++ function; and
 *	what each costs to make: compiling the model (parse, programs, the
 *	unit) and generating the machine code.  Single-threaded; each time
 *	is the median of repetitions, each repetition the mean over enough
 *	evaluations to last about a millisecond.  Prints Markdown.
 *
 *	Usage: kivran_unit_bench ?points ...?   (default 500 1000)
 */

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "model/model.h"
#include "model/unit_codegen.h"

namespace bench {
// Declared here by hand, so the signature must stay in step with the definition it links to.
bool initKivranStubs(Tcl_Interp *interp);
}

namespace {

using namespace kivran::model;
using Clock = std::chrono::steady_clock;

double
Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/* The model as the Tcl benchmarks write it (u_i, v_i interleaved). */
std::string
BrusselatorText(int n)
{
    // Diffusion coefficient over the squared grid spacing 1 / (n + 1): for n = 500 it is 0.02 *
    // 501 * 501, about 5020.02. BrusselatorRhs computes the same product in the same order.
    double c = (1.0 / 50.0) * (n + 1.0) * (n + 1.0);
    char cs[64];
    // Seventeen significant digits let a double survive the trip through text, so the model's
    // literal can equal the C++ constant exactly; fewer would upset the equality test in RunOne.
    std::snprintf(cs, sizeof cs, "%.17g", c);
    std::string model;
    for (int i = 1; i <= n; i++) {
	std::string u = "$u" + std::to_string(i), v = "$v" + std::to_string(i);
	// The end points have no outer neighbour, so the fixed boundary values, 1.0 for u and 3.0 for
	// v, go into the expression as literals.
	std::string uL = i > 1 ? "$u" + std::to_string(i - 1) : "1.0";
	std::string vL = i > 1 ? "$v" + std::to_string(i - 1) : "3.0";
	std::string uR = i < n ? "$u" + std::to_string(i + 1) : "1.0";
	std::string vR = i < n ? "$v" + std::to_string(i + 1) : "3.0";
	model += "u" + std::to_string(i) + " {1.0 + " + u + "*" + u + "*" + v
		+ " - 4.0*" + u + " + " + cs + "*(" + uL + " - 2.0*" + u
		+ " + " + uR + ")} ";
	model += "v" + std::to_string(i) + " {3.0*" + u + " - " + u + "*" + u
		+ "*" + v + " + " + cs + "*(" + vL + " - 2.0*" + v + " + " + vR
		+ ")} ";
    }
    return model;
}

/* The same right-hand side in C++, in the same order of operations. */
void
BrusselatorRhs(int n, const double *y, double *f)
{
    const double c = (1.0 / 50.0) * (n + 1.0) * (n + 1.0);
    for (int i = 0; i < n; i++) {
	// Point i keeps u at index 2i and v at 2i + 1, so its left neighbours are at 2i - 2 and 2i - 1
	// and its right ones at 2i + 2 and 2i + 3. Regrouping a sum here without doing so in
	// BrusselatorText can change the rounding.
	double u = y[2 * i], v = y[2 * i + 1];
	double uL = i > 0 ? y[2 * i - 2] : 1.0, vL = i > 0 ? y[2 * i - 1] : 3.0;
	double uR = i < n - 1 ? y[2 * i + 2] : 1.0;
	double vR = i < n - 1 ? y[2 * i + 3] : 3.0;
	f[2 * i] = 1.0 + u * u * v - 4.0 * u + c * (uL - 2.0 * u + uR);
	f[2 * i + 1] = 3.0 * u - u * u * v + c * (vL - 2.0 * v + vR);
    }
}

/* Median over repetitions of the mean time of one call of fn. */
template <typename Fn>
double
TimePerCall(Fn fn)
{
    // Doubles the batch until one lasts over a millisecond, which makes the clock's own cost and
    // resolution negligible. These calibration runs also warm the caches and are not counted.
    long calls = 1;
    for (;;) {
	auto start = Clock::now();
	for (long k = 0; k < calls; k++) {
	    fn();
	}
	if (Seconds(start) > 1e-3) {
	    break;
	}
	calls *= 2;
    }
    std::vector<double> times;
    for (int r = 0; r < 15; r++) {
	auto start = Clock::now();
	for (long k = 0; k < calls; k++) {
	    fn();
	}
	times.push_back(Seconds(start) / static_cast<double>(calls));
    }
    std::sort(times.begin(), times.end());
    // With 15 samples the middle one, index 7 after sorting, is the median; an even count would
    // need the mean of two.
    return times[times.size() / 2];
}

std::string
Time(double seconds)
{
    // Milliseconds are the largest unit: 2.5e-4 gives "250 us", while 1.5 s would print as
    // "1.5e+03 ms".
    char buf[64];
    if (seconds < 1e-6) {
	std::snprintf(buf, sizeof buf, "%.3g ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
	std::snprintf(buf, sizeof buf, "%.3g us", seconds * 1e6);
    } else {
	std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
    }
    return buf;
}

// Each timed function stores a result here; a volatile store may not be dropped, which keeps the
// optimiser from discarding the work being measured.
volatile double gSink;

int
RunOne(Tcl_Interp *interp, int n)
{
    std::string text = BrusselatorText(n);
    Tcl_Obj *objs[3] = {Tcl_NewStringObj(text.c_str(), -1),
	    Tcl_NewStringObj("t", -1), Tcl_NewObj()};
    // New Tcl objects start with a reference count of zero, so the references are held across
    // Compile and released afterwards, outside the timed span.
    for (Tcl_Obj *obj : objs) {
	Tcl_IncrRefCount(obj);
    }
    auto start = Clock::now();
    CompiledModel *m = CompiledModel::Compile(interp, objs[0], objs[1],
	    objs[2], nullptr, nullptr, UnitPolicy());
    double compile = Seconds(start);
    for (Tcl_Obj *obj : objs) {
	Tcl_DecrRefCount(obj);
    }
    const int neq = 2 * n;
    const Unit &unit = m->UnitOf(UnitKind::Derivatives);
    if (unit.Empty()) {
	std::fprintf(stderr, "the model has no unit\n");
	return 1;
    }
    std::vector<double> y(static_cast<std::size_t>(neq)), f(y.size()),
	    g(y.size()), frame(unit.FrameSize());
    // u starts as 1 + sin(2 pi x) and v as 3, at x = (i / 2 + 1) / (n + 1) with integer division.
    // For n = 3, i = 2 is the second point: x = 0.5 and u is 1 up to rounding.
    for (int i = 0; i < neq; i++) {
	y[static_cast<std::size_t>(i)] = i % 2 == 0
		? 1.0 + std::sin(2.0 * M_PI * (i / 2 + 1) / (n + 1.0)) : 3.0;
    }

    double programs = TimePerCall([&] {
	for (int i = 0; i < neq; i++) {
	    Evaluate(m->derivs[static_cast<std::size_t>(i)].program, y.data(),
		    0.0, nullptr, &f[static_cast<std::size_t>(i)]);
	}
	gSink = f[0];
    });
    // This overwrites the values the stack programs left in f, so the comparisons below concern
    // the unit evaluator's results.
    double interpreted = TimePerCall([&] {
	unit.Evaluate(y.data(), 0.0, nullptr, frame.data(), f.data());
	gSink = f[0];
    });
    BrusselatorRhs(n, y.data(), g.data());
    bool same = std::equal(f.begin(), f.end(), g.begin());
    double cxx = TimePerCall([&] {
	BrusselatorRhs(n, y.data(), g.data());
	gSink = g[0];
    });

    // Generation is timed once, not as a median. A null result means there is no machine code, and
    // its columns show a dash.
    start = Clock::now();
    std::unique_ptr<GeneratedUnit> code = GenerateUnit(unit,
	    kMaxGeneratedInstructions);
    double generate = Seconds(start);
    double generated = 0.0;
    if (code != nullptr) {
	generated = TimePerCall([&] {
	    // The constants have to be in the front of the frame before the code runs; copying them on
	    // each call counts towards the tier's time. Run takes no output array: results are read
	    // from the frame at the positions given by Outputs.
	    std::copy(unit.Constants().begin(), unit.Constants().end(),
		    frame.begin());
	    code->Run(y.data(), 0.0, nullptr, frame.data());
	    gSink = frame[Pos(unit.Outputs()[0])];
	});
	// The frame still holds the last timed run's results. A mismatch found earlier stays recorded,
	// because same can only go from true to false.
	for (std::size_t k = 0; k < f.size(); k++) {
	    same = same && frame[Pos(unit.Outputs()[k])] == g[k];
	}
    }
    // The ratio is cut to four characters, not rounded: 1.987654 prints as 1.98.
    std::printf("| %d | %zu | %s | %s | %s (%s) | %s (%s) | %s (%s) | %s | "
	    "%s | %s |\n", neq, unit.Code().size(), Time(compile).c_str(),
	    code != nullptr ? Time(generate).c_str() : "-",
	    Time(programs).c_str(), Time(programs / neq).c_str(),
	    Time(interpreted).c_str(), Time(interpreted / neq).c_str(),
	    code != nullptr ? Time(generated).c_str() : "-",
	    code != nullptr ? Time(generated / neq).c_str() : "-",
	    Time(cxx).c_str(),
	    code != nullptr ? std::to_string(generated / cxx).substr(0, 4)
		    .c_str() : "-", same ? "yes" : "NO");
    delete m;
    return same ? 0 : 1;
}

}   /* namespace */

int
main(int argc, char **argv)
{
    // Tcl expects this call before any interpreter is created.
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (!bench::initKivranStubs(interp)) {
	std::fprintf(stderr, "cannot bind the stubs\n");
	return 1;
    }
    std::vector<int> sizes;
    for (int k = 1; k < argc; k++) {
	sizes.push_back(std::atoi(argv[k]));
    }
    if (sizes.empty()) {
	sizes = {500, 1000};
    }
    // Timed ahead of the first GenerateUnit call, so that the one-time opening cost is reported
    // separately and not within the first row's generation time.
    auto opening = Clock::now();
    bool generator = CodeGeneratorAvailable();
    double open = Seconds(opening);
    std::printf("### Model evaluation tiers: the 1-D Brusselator\n\n"
	    "One evaluation of the whole derivative vector (per equation in "
	    "brackets): each expression's stack program, the unit evaluator "
	    "(shared subexpressions, one flag test), the unit's machine code "
	    "(%s), and the C++ function; compile: parsing the model into "
	    "programs and its unit; generate: the machine code.  \"same\": "
	    "the unit's values and the machine code's equal the C++ "
	    "function's bit for bit.\n\n", generator
	    ? "LLVM, optimisation level 0" : "no generator here");
    if (generator) {
	std::printf("Opening the code generator's library (once per "
		"process): %s.\n\n", Time(open).c_str());
    }
    std::printf("| equations | unit instructions | compile | generate | "
	    "programs | unit evaluator | machine code | C++ | machine / C++ "
	    "| same |\n|---|---|---|---|---|---|---|---|---|---|\n");
    int status = 0;
    for (int n : sizes) {
	// Combining with or lets the remaining sizes run after a mismatch, while the exit status still
	// reports it.
	status |= RunOne(interp, n);
    }
    Tcl_DeleteInterp(interp);
    return status;
}
