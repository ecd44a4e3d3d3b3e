/*
 * unit.h --
 *
 *	A group of compiled expressions evaluated together: a model's
 *	derivatives, its root functions or its Jacobian entries.  Every
 *	subexpression that several of them contain (the same operation on
 *	the same operands, in the same order) is computed once, which gives
 *	the same doubles as computing it in each: the operations are pure.
 *	Tcl's evaluation of `$a*$b + $c` and `$c + $a*$b` contains the same
 *	product; `($a+$b)+$c` and `$a+($b+$c)` are different sums and stay
 *	so.
 *
 *	The form is a list of register instructions over one frame of
 *	doubles: the constants first, then one register per computed value.
 *	A subexpression that some expression computes unconditionally is
 *	computed once, before it is needed; one that sits only in a branch
 *	of ?:, or on the right of && or ||, is computed in that branch,
 *	where the expression's own evaluation would compute it.
 *
 *	Non-finite values.  The frame is not checked after every operation.
 *	All inputs are finite, so the first infinity or NaN of an evaluation
 *	raises the floating-point overflow, division-by-zero or invalid
 *	flag; an evaluation that ends with one of them raised reports
 *	Fallback, and the caller evaluates the expressions one by one as
 *	before (program.h), which then sends exactly the right ones to Tcl.
 *	A flag raised where the one-by-one evaluation would raise none (a
 *	subexpression computed for another expression) only costs that
 *	second pass.
 *
 *	Tiers.  The instructions are run by the evaluator here; a unit that
 *	has been evaluated long enough to pay for it is translated into
 *	machine code (unit_codegen.h) where the build has a code generator,
 *	and the evaluator stays for everything the generator does not take.
 */

#ifndef KIVRAN_MODEL_UNIT_H
#define KIVRAN_MODEL_UNIT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "model/builtins.h"
#include "model/expr.h"

namespace kivran {
namespace model {

/* Register instructions; r[] is the frame, a and b registers. */
enum class UnitCode : std::uint8_t {
    LoadY,			/* r[dst] = y[a] */
    LoadT,			/* r[dst] = t */
    LoadV,			/* r[dst] = vars[a] */
    Move,			/* r[dst] = r[a] */
    Neg,			/* r[dst] = -r[a] */
    Add, Sub, Mul, Div, Pow,	/* r[dst] = r[a] op r[b] */
    Lt, Le, Gt, Ge, Eq, Ne,	/* r[dst] = r[a] op r[b] ? 1 : 0 */
    Not,			/* r[dst] = r[a] == 0 ? 1 : 0 */
    Call1,			/* r[dst] = fn1(r[a]) */
    Call2,			/* r[dst] = fn2(r[a], r[b]) */
    Min, Max,			/* r[dst] = the first least or greatest of
				 * r[args[a]] .. r[args[a + b - 1]] */
    JumpIfZero,			/* if r[a] == 0 continue at b */
    JumpIfNonzero,		/* if r[a] != 0 continue at b */
    Jump			/* continue at b */
};

struct UnitInstr {
    UnitCode code;
    Func func = Func::Count;	/* Call1, Call2: the built-in */
    std::int32_t dst = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

/*
 * Largest unit translated into machine code: the generator's time grows
 * with the text, about 5 us per instruction, and a larger unit stays with
 * the evaluator.
 */
constexpr std::size_t kMaxGeneratedInstructions = 400000;

/*
 * When a unit becomes machine code.  WhenPaid: once the time the
 * evaluator has already spent on it (its evaluations times its expected
 * time per evaluation) reaches what generating its code is expected to
 * cost (unit_codegen.h), the rule that bounds a run's loss against the
 * better of the two choices made in hindsight by about a factor of two:
 * a run that ends just after the generation has paid at most twice its
 * interpretation, and one that goes on has interpreted at most as long as
 * the generation took.  Short runs of small units never pay it.
 */
enum class Tiering : std::uint8_t { Never, AtOnce, WhenPaid };

/* Machine code made from a unit (unit_codegen.h). */
class GeneratedUnit;

/* The expressions of a unit, as the model holds them. */
struct UnitSource {
    const Expr *expr;		/* parsed form, or null: a constant */
    const std::vector<std::int32_t> *varSlots;	/* Var index -> slot */
    double constant;		/* when expr is null */
};

/*
 * Whether units can be evaluated here: the floating-point unit raises the
 * flags (an emulator such as valgrind may not; every unit then reports
 * Fallback).
 */
bool UnitsExact();

class Unit {
public:
    Unit();
    ~Unit();
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    /*
     * Builds the unit of the expressions given, in order.  Returns false
     * (and leaves the unit empty) when a constant of an expression is not
     * finite, which the flags could not see.
     */
    bool Build(const std::vector<UnitSource> &sources);

    bool Empty() const { return outputs_.empty(); }
    std::size_t Size() const { return outputs_.size(); }
    /* Doubles of scratch space an evaluation needs. */
    std::size_t FrameSize() const { return frameSize_; }

    /*
     * Evaluates every expression of the unit at state y, independent
     * variable t and other variables vars, with frame (FrameSize()
     * doubles) as scratch.  Value: out[k] is expression k's value, bit
     * for bit what its own program gives.  Fallback: a non-finite value
     * may have occurred; out is unspecified.  The caller's floating-point
     * flags are kept.
     */
    enum class Outcome { Value, Fallback };
    Outcome Evaluate(const double *y, double t, const double *vars,
	    double *frame, double *out) const;

    /*
     * When the unit is translated into machine code, and the most
     * instructions translated.
     */
    void SetTiering(Tiering mode,
	    std::size_t limit = kMaxGeneratedInstructions)
    {
	tiering_ = mode;
	generateLimit_ = limit;
    }

    /*
     * The evaluator's expected time for one evaluation of the unit, in
     * nanoseconds: what staying interpreted costs each time.
     */
    double InterpretedNs() const;

    /* Whether machine code runs the unit now (for the tests). */
    bool Generated() const { return generated_ != nullptr; }
    /* The machine code, shared by units of the same code (for the tests). */
    const GeneratedUnit *MachineCode() const { return generated_.get(); }

    /* The form, for the code generator and the tests. */
    const std::vector<UnitInstr> &Code() const { return code_; }
    const std::vector<std::int32_t> &Args() const { return args_; }
    const std::vector<double> &Constants() const { return constants_; }
    const std::vector<std::int32_t> &Outputs() const { return outputs_; }

private:
    std::vector<UnitInstr> code_;
    std::vector<std::int32_t> args_;	/* Min, Max argument registers */
    std::vector<double> constants_;	/* r[0 .. size-1] */
    std::vector<std::int32_t> outputs_;	/* register of each expression */
    std::size_t frameSize_ = 0;
    Tiering tiering_ = Tiering::Never;
    std::size_t generateLimit_ = 0;
    /* Evaluation state: a unit is evaluated by one thread at a time. */
    mutable long evaluations_ = 0;
    mutable long nextDecision_ = 1;	/* evaluation at which to weigh
					 * generating again */
    mutable bool generateTried_ = false;
    mutable std::shared_ptr<const GeneratedUnit> generated_;

    void WeighGenerating() const;

    bool Run(const double *y, double t, const double *vars,
	    double *frame) const;
};

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_UNIT_H */
