/*
 * unit_codegen.h --
 *
 *	Machine code for a unit (unit.h), made by the code generator the
 *	build found (LLVM's JIT), or nothing where the build or the machine
 *	has none.  The code
 *	performs the unit's instructions in their order, as plain IEEE
 *	double arithmetic (no reassociation, no fused multiply-add), and
 *	calls each built-in through the same C library routine as the
 *	evaluator does.  A built-in's non-finite result raises the invalid
 *	flag, so that the unit's flag test sees it as it sees the
 *	arithmetic's.
 */

#ifndef KIVRAN_MODEL_UNIT_CODEGEN_H
#define KIVRAN_MODEL_UNIT_CODEGEN_H

#include <memory>

#include "model/unit.h"

namespace kivran {
namespace model {

/* The unit's instructions as one function over the frame. */
using UnitFunction = void (*)(const double *y, double t, const double *vars,
	double *frame);

class GeneratedUnit {
public:
    GeneratedUnit(void *state, UnitFunction function, std::size_t loops)
	: state_(state), function_(function), loops_(loops)
    {
    }
    ~GeneratedUnit();
    GeneratedUnit(const GeneratedUnit &) = delete;
    GeneratedUnit &operator=(const GeneratedUnit &) = delete;

    void Run(const double *y, double t, const double *vars,
	    double *frame) const
    {
	function_(y, t, vars, frame);
    }

    /* Loops made of repeated code (for the tests and benchmarks). */
    std::size_t Loops() const { return loops_; }

private:
    void *state_;		/* the generator's, owning the code */
    UnitFunction function_;
    std::size_t loops_;
};

/* Whether this build has a code generator and its library opens. */
bool CodeGeneratorAvailable();

/*
 * Translates unit into machine code, with the runs of code of the same
 * shape made into loops unless loops is false (the generator's time
 * then grows with the distinct shapes rather than with the code).
 * Returns null when the build has no generator, the unit has more than
 * limit instructions, or generation fails: the evaluator then goes on
 * running the unit.
 */
std::unique_ptr<GeneratedUnit> GenerateUnit(const Unit &unit,
	std::size_t limit, bool loops = true);

/*
 * What making unit's machine code now is expected to cost, in
 * nanoseconds: nothing when the process has it already (shared, below),
 * infinite when it cannot be made (no generator, the unit empty or larger
 * than limit), else the generation's cost by the unit's size; and what
 * opening the generator's library costs before the first generation of
 * the process (nothing after it).
 */
double LibraryOpeningNs();
double ExpectedGenerationNs(const Unit &unit, std::size_t limit,
	bool loops = true);

/*
 * What running unit's machine code with loops costs per evaluation more
 * than running it straight, in nanoseconds: what the straight code saves.
 */
double LoopCostNs(const Unit &unit);

/*
 * The machine code of unit as GenerateUnit makes it, shared with every
 * other unit of the same instructions in the process (the constants are
 * in the frame, not in the code): the solvers of a parameter sweep, each
 * made, run and deleted in turn or in threads of their own, generate
 * their model's code once.  Null as GenerateUnit.
 */
std::shared_ptr<const GeneratedUnit> SharedMachineCode(const Unit &unit,
	std::size_t limit, bool loops = true);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_UNIT_CODEGEN_H */
