/*
 * unit.cpp --
 *
 *	Building a unit from its expressions' parsed forms, with shared
 *	subexpressions, and the evaluator of its register instructions (see
 *	unit.h).
 *
 *	Building.  Every node of every expression is given a value number:
 *	two nodes get the same number when they are the same operation (the
 *	same operator, function, variable or constant bits) on operands of
 *	the same numbers, so a subexpression found again, in the same
 *	expression or in another, is the same value.  +a and double(a) are a
 *	itself.  Then each value that some expression needs whatever its
 *	branches do is computed once, in value-number order (operands come
 *	first); the branches of ?: and the right operands of && and || are
 *	emitted inside their jumps, computing there what is not computed
 *	already.
 */

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/operators.h"
#include "model/fp_flags.h"
#include "model/unit.h"
#include "model/unit_codegen.h"

namespace kivran {
namespace model {
namespace {

/* A value of the unit: a node of some expression, operands numbered. */
struct Value {
    Op op;
    Func func;
    std::int32_t index;		/* State: variable; Var: slot */
    double value;		/* Const */
    std::int32_t first;		/* operands: operands[first .. +count-1] */
    std::int32_t count;
};

class Builder {
public:
    explicit Builder(std::vector<UnitInstr> &code,
	    std::vector<std::int32_t> &args, std::vector<double> &constants)
	: code_(code), args_(args), constants_(constants)
    {
    }

    /* Value number of expression e's root; false for a non-finite constant. */
    bool Number(const Expr &e, const std::vector<std::int32_t> &slots,
	    std::int32_t *root);
    std::int32_t Constant(double value);
    void MarkUnconditional(const std::vector<std::int32_t> &roots);
    /* Emits every unconditional value; returns the frame size. */
    std::size_t EmitAll();
    std::int32_t Register(std::int32_t v) const { return reg_[Pos(v)]; }

private:
    std::vector<UnitInstr> &code_;
    std::vector<std::int32_t> &args_;
    std::vector<double> &constants_;
    std::vector<Value> values_;
    std::vector<std::int32_t> operands_;
    std::vector<std::int32_t> table_;	/* hash table of value numbers */
    std::size_t used_ = 0;
    std::vector<bool> unconditional_;
    std::vector<std::int32_t> reg_;	/* register of an emitted value */
    std::int32_t next_ = 0;		/* next free register */

    std::int32_t Intern(const Value &v, const std::int32_t *kids);
    static std::uint64_t Hash(const Value &v, const std::int32_t *kids);
    bool Same(std::int32_t number, const Value &v,
	    const std::int32_t *kids) const;
    void Grow();
    std::int32_t Kid(std::int32_t v, int k) const
    {
	return operands_[Pos(values_[Pos(v)].first + k)];
    }
    std::int32_t Put(UnitCode c, std::int32_t dst, std::int32_t a = 0,
	    std::int32_t b = 0, Func func = Func::Count)
    {
	UnitInstr in;
	in.code = c;
	in.func = func;
	in.dst = dst;
	in.a = a;
	in.b = b;
	code_.push_back(in);
	return static_cast<std::int32_t>(code_.size() - 1);
    }
    std::int32_t Here() const
    {
	return static_cast<std::int32_t>(code_.size());
    }
    std::int32_t Operand(std::int32_t v);
    void EmitInto(std::int32_t v, std::int32_t dst);
};

/* A hash of the value's operation and operands. */
std::uint64_t
Builder::Hash(const Value &v, const std::int32_t *kids)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v.value, sizeof(bits));
    std::uint64_t h = (static_cast<std::uint64_t>(v.op) << 8
	    | static_cast<std::uint64_t>(v.func)) * 0x9e3779b97f4a7c15u;
    auto mix = [&h](std::uint64_t x) {
	h ^= x + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    };
    mix(static_cast<std::uint64_t>(v.index));
    mix(bits);
    for (int k = 0; k < v.count; k++) {
	mix(static_cast<std::uint64_t>(kids[k]));
    }
    return h;
}

/* Whether value `number` is v: the same operation, bits and operands. */
bool
Builder::Same(std::int32_t number, const Value &v,
	const std::int32_t *kids) const
{
    const Value &w = values_[Pos(number)];
    if (w.op != v.op || w.func != v.func || w.index != v.index
	    || w.count != v.count
	    || std::memcmp(&w.value, &v.value, sizeof(double)) != 0) {
	return false;
    }
    return std::equal(kids, kids + v.count, operands_.begin() + w.first);
}

/* Doubles the table and puts every value back. */
void
Builder::Grow()
{
    table_.assign(table_.empty() ? 1024 : 2 * table_.size(), -1);
    std::size_t mask = table_.size() - 1;
    for (std::size_t n = 0; n < values_.size(); n++) {
	const Value &v = values_[n];
	std::size_t at = Hash(v, operands_.data() + v.first) & mask;
	while (table_[at] >= 0) {
	    at = (at + 1) & mask;
	}
	table_[at] = static_cast<std::int32_t>(n);
    }
}

/* The number of a value, made when new.  kids: its operands' numbers. */
std::int32_t
Builder::Intern(const Value &v, const std::int32_t *kids)
{
    if (2 * (values_.size() + 1) > table_.size()) {
	Grow();
    }
    std::size_t mask = table_.size() - 1;
    std::size_t at = Hash(v, kids) & mask;
    for (; table_[at] >= 0; at = (at + 1) & mask) {
	if (Same(table_[at], v, kids)) {
	    return table_[at];
	}
    }
    Value stored = v;
    stored.first = static_cast<std::int32_t>(operands_.size());
    operands_.insert(operands_.end(), kids, kids + v.count);
    values_.push_back(stored);
    std::int32_t number = static_cast<std::int32_t>(values_.size() - 1);
    table_[at] = number;
    return number;
}

std::int32_t
Builder::Constant(double value)
{
    Value v{Op::Const, Func::Count, 0, value, 0, 0};
    return Intern(v, nullptr);
}

bool
Builder::Number(const Expr &e, const std::vector<std::int32_t> &slots,
	std::int32_t *root)
{
    /* The nodes reachable from the root (children have smaller indices). */
    std::vector<bool> reached(e.nodes.size(), false);
    reached[Pos(e.root)] = true;
    for (std::int32_t n = e.root; n > 0; n--) {
	if (!reached[Pos(n)]) {
	    continue;
	}
	for (int k = 0; k < e.At(n).count; k++) {
	    reached[Pos(e.Kid(n, k))] = true;
	}
    }
    std::vector<std::int32_t> number(e.nodes.size(), 0);
    std::vector<std::int32_t> kids;
    for (std::int32_t n = 1; n <= e.root; n++) {
	if (!reached[Pos(n)]) {
	    continue;
	}
	const Node &node = e.At(n);
	const OpInfo &op = OpFacts(node.op);
	bool identity = op.eval == Eval::Operand || (op.eval == Eval::Call
		&& Builtin(node.func).kind == FuncKind::Identity);
	if (identity) {
	    number[Pos(n)] = number[Pos(e.Kid(n, 0))];
	    continue;
	}
	if (node.op == Op::Const && !std::isfinite(node.value)) {
	    return false;
	}
	kids.clear();
	for (int k = 0; k < node.count; k++) {
	    kids.push_back(number[Pos(e.Kid(n, k))]);
	}
	Value v{node.op, node.op == Op::Call ? node.func : Func::Count,
		node.op == Op::State ? node.index : node.op == Op::Var
		? slots[Pos(node.index)] : 0,
		node.op == Op::Const ? node.value : 0.0, 0, node.count};
	number[Pos(n)] = Intern(v, kids.data());
    }
    *root = number[Pos(e.root)];
    return true;
}

/*
 * A value is unconditional when an expression needs it whatever its
 * branches do: a root, or an operand of an unconditional value other
 * than a branch of ?: or the right operand of && and ||.
 */
void
Builder::MarkUnconditional(const std::vector<std::int32_t> &roots)
{
    unconditional_.assign(values_.size(), false);
    for (std::int32_t root : roots) {
	unconditional_[Pos(root)] = true;
    }
    for (std::int32_t v = static_cast<std::int32_t>(values_.size()) - 1;
	    v >= 0; v--) {
	if (!unconditional_[Pos(v)]) {
	    continue;
	}
	const Value &value = values_[Pos(v)];
	Eval eval = OpFacts(value.op).eval;
	int needed = eval == Eval::ShortCircuit || eval == Eval::Branch ? 1
		: value.count;
	for (int k = 0; k < needed; k++) {
	    unconditional_[Pos(Kid(v, k))] = true;
	}
    }
}

/*
 * The register holding value v at this point of the code: its own when
 * it is a constant or unconditional (computed already: its number is
 * smaller than that of any value using it), else a fresh one computed
 * here.
 */
std::int32_t
Builder::Operand(std::int32_t v)
{
    if (reg_[Pos(v)] >= 0) {
	return reg_[Pos(v)];
    }
    std::int32_t dst = next_++;
    EmitInto(v, dst);
    return dst;
}

/* Code computing value v into register dst. */
void
Builder::EmitInto(std::int32_t v, std::int32_t dst)
{
    const Value value = values_[Pos(v)];
    const OpInfo &op = OpFacts(value.op);
    switch (op.eval) {
    case Eval::Push:
	Put(op.unit, dst, value.index);
	return;
    case Eval::Operand:		/* numbered as its operand: never here */
	Put(UnitCode::Move, dst, Operand(Kid(v, 0)));
	return;
    case Eval::OnTop:
	Put(op.unit, dst, Operand(Kid(v, 0)));
	return;
    case Eval::Binary:
    case Eval::BinaryLeaf: {
	std::int32_t a = Operand(Kid(v, 0));
	Put(op.unit, dst, a, Operand(Kid(v, 1)));
	return;
    }
    case Eval::ShortCircuit: {
	/* a && b: 1 if both are true; a || b: 1 if either is. */
	bool isAnd = value.op == Op::And;
	UnitCode test = isAnd ? UnitCode::JumpIfZero : UnitCode::JumpIfNonzero;
	std::int32_t j1 = Put(test, 0, Operand(Kid(v, 0)));
	std::int32_t j2 = Put(test, 0, Operand(Kid(v, 1)));
	Put(UnitCode::Move, dst, reg_[Pos(Constant(isAnd ? 1.0 : 0.0))]);
	std::int32_t jEnd = Put(UnitCode::Jump, 0);
	code_[Pos(j1)].b = code_[Pos(j2)].b = Here();
	Put(UnitCode::Move, dst, reg_[Pos(Constant(isAnd ? 0.0 : 1.0))]);
	code_[Pos(jEnd)].b = Here();
	return;
    }
    case Eval::Branch: {
	std::int32_t jElse = Put(UnitCode::JumpIfZero, 0, Operand(Kid(v, 0)));
	Put(UnitCode::Move, dst, Operand(Kid(v, 1)));
	std::int32_t jEnd = Put(UnitCode::Jump, 0);
	code_[Pos(jElse)].b = Here();
	Put(UnitCode::Move, dst, Operand(Kid(v, 2)));
	code_[Pos(jEnd)].b = Here();
	return;
    }
    case Eval::Call:
	break;
    }
    const BuiltinInfo &info = Builtin(value.func);
    std::vector<std::int32_t> regs;
    for (int k = 0; k < value.count; k++) {
	regs.push_back(Operand(Kid(v, k)));
    }
    switch (info.kind) {
    case FuncKind::Unary:
	Put(UnitCode::Call1, dst, regs[0], 0, value.func);
	return;
    case FuncKind::Binary:
	Put(UnitCode::Call2, dst, regs[0], regs[1], value.func);
	return;
    case FuncKind::Identity:	/* numbered as its argument: never here */
	Put(UnitCode::Move, dst, regs[0]);
	return;
    case FuncKind::Minimum:
    case FuncKind::Maximum:
	Put(info.kind == FuncKind::Minimum ? UnitCode::Min : UnitCode::Max,
		dst, static_cast<std::int32_t>(args_.size()), value.count);
	args_.insert(args_.end(), regs.begin(), regs.end());
	return;
    }
}

std::size_t
Builder::EmitAll()
{
    /* The constants of every branch, and those of && and ||, first. */
    Constant(0.0);
    Constant(1.0);
    reg_.assign(values_.size(), -1);
    constants_.clear();
    for (std::size_t v = 0; v < values_.size(); v++) {
	if (values_[v].op == Op::Const) {
	    reg_[v] = static_cast<std::int32_t>(constants_.size());
	    constants_.push_back(values_[v].value);
	}
    }
    next_ = static_cast<std::int32_t>(constants_.size());
    unconditional_.resize(values_.size(), false);
    for (std::size_t v = 0; v < values_.size(); v++) {
	if (unconditional_[v] && reg_[v] < 0) {
	    std::int32_t dst = next_++;
	    EmitInto(static_cast<std::int32_t>(v), dst);
	    reg_[v] = dst;
	}
    }
    return Pos(next_);
}

/*
 *----------------------------------------------------------------------
 *
 * FlagsWork --
 *
 *	Whether the floating-point unit raises the flags the evaluation
 *	tests: an emulator may not (valgrind does not), and every unit then
 *	reports Fallback, so that its expressions are evaluated one by one.
 *	Probed once per process.
 *
 *----------------------------------------------------------------------
 */

/* Whether a(op)b raises a non-finite flag. */
bool
Raised(double (*op)(double, double), double a, double b)
{
    FlagWindow window;
    volatile double r = op(a, b);
    (void) r;
    return window.NonFinite();
}

double
Multiply(double a, double b)
{
    return a * b;
}

double
Divide(double a, double b)
{
    return a / b;
}

bool
ProbeFlags()
{
    volatile double big = 1e308, zero = 0.0, one = 1.0;
    return Raised(Multiply, big, 10.0) && Raised(Divide, one, zero)
	    && Raised(Divide, zero, zero) && !Raised(Multiply, one, 2.0);
}

bool
FlagsWork()
{
    static const bool work = ProbeFlags();
    return work;
}

}   /* namespace */

bool
UnitsExact()
{
    return FlagsWork();
}

Unit::Unit() = default;
Unit::~Unit() = default;

/*
 *----------------------------------------------------------------------
 *
 * Build --
 *
 *	Numbers the values of all expressions, marks the unconditional ones
 *	and emits the code (see the file header).
 *
 *----------------------------------------------------------------------
 */

bool
Unit::Build(const std::vector<UnitSource> &sources)
{
    code_.clear();
    args_.clear();
    outputs_.clear();
    Builder builder(code_, args_, constants_);
    std::vector<std::int32_t> roots;
    for (const UnitSource &source : sources) {
	std::int32_t root = 0;
	if (source.expr == nullptr) {
	    if (!std::isfinite(source.constant)) {
		return false;
	    }
	    root = builder.Constant(source.constant);
	} else if (!builder.Number(*source.expr, *source.varSlots, &root)) {
	    return false;
	}
	roots.push_back(root);
    }
    builder.MarkUnconditional(roots);
    frameSize_ = builder.EmitAll();
    for (std::int32_t root : roots) {
	outputs_.push_back(builder.Register(root));
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Run --
 *
 *	The evaluator: runs the instructions over the frame, whose constants
 *	are in place.  Comparisons and the truth tests of && || ?: and ! are
 *	exact on finite values; min and max keep the first of equal
 *	arguments, as Tcl's functions do.
 *
 * Results:
 *	False when a built-in's or pow's value is not finite (a library
 *	routine need not raise the flags for it).
 *
 *----------------------------------------------------------------------
 */

/* Not inlined: every result is stored before Evaluate reads the flags. */
[[gnu::noinline]] bool
Unit::Run(const double *y, double t, const double *vars, double *r) const
{
    const UnitInstr *code = code_.data();
    const std::int32_t size = static_cast<std::int32_t>(code_.size());
    const std::int32_t *args = args_.data();
    for (std::int32_t pc = 0; pc < size; pc++) {
	const UnitInstr &in = code[pc];
	double *d = r + in.dst;
	switch (in.code) {
	case UnitCode::LoadY: *d = y[in.a]; break;
	case UnitCode::LoadT: *d = t; break;
	case UnitCode::LoadV: *d = vars[in.a]; break;
	case UnitCode::Move: *d = r[in.a]; break;
	case UnitCode::Neg: *d = -r[in.a]; break;
	case UnitCode::Add: *d = r[in.a] + r[in.b]; break;
	case UnitCode::Sub: *d = r[in.a] - r[in.b]; break;
	case UnitCode::Mul: *d = r[in.a] * r[in.b]; break;
	case UnitCode::Div: *d = r[in.a] / r[in.b]; break;
	case UnitCode::Pow:
	    *d = std::pow(r[in.a], r[in.b]);
	    if (!std::isfinite(*d)) {
		return false;
	    }
	    break;
	case UnitCode::Lt: *d = r[in.a] < r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Le: *d = r[in.a] <= r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Gt: *d = r[in.a] > r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Ge: *d = r[in.a] >= r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Eq: *d = r[in.a] == r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Ne: *d = r[in.a] != r[in.b] ? 1.0 : 0.0; break;
	case UnitCode::Not: *d = r[in.a] == 0.0 ? 1.0 : 0.0; break;
	case UnitCode::Call1:
	    *d = Builtin(in.func).fn1(r[in.a]);
	    if (!std::isfinite(*d)) {
		return false;
	    }
	    break;
	case UnitCode::Call2:
	    *d = Builtin(in.func).fn2(r[in.a], r[in.b]);
	    if (!std::isfinite(*d)) {
		return false;
	    }
	    break;
	case UnitCode::Min:
	case UnitCode::Max: {
	    const std::int32_t *regs = args + in.a;
	    double m = r[regs[0]];
	    for (std::int32_t k = 1; k < in.b; k++) {
		double x = r[regs[k]];
		if (in.code == UnitCode::Max ? x > m : x < m) {
		    m = x;
		}
	    }
	    *d = m;
	    break;
	}
	case UnitCode::JumpIfZero:
	    if (r[in.a] == 0.0) {
		pc = in.b - 1;
	    }
	    break;
	case UnitCode::JumpIfNonzero:
	    if (r[in.a] != 0.0) {
		pc = in.b - 1;
	    }
	    break;
	case UnitCode::Jump:
	    pc = in.b - 1;
	    break;
	}
    }
    return true;
}

/*
 * The evaluator's time per instruction, measured by kivran_unit_bench on
 * the Brusselator's units (bench/RESULTS.md): 46 ns per equation of 9.5
 * instructions, the same from 200 to 6000 equations.  Units of built-in
 * calls take longer per instruction; their machine code calls the same
 * routines, so that the time generation saves is still about this.
 */
constexpr double kInterpretNsPerInstruction = 4.8;

double
Unit::InterpretedNs() const
{
    return kInterpretNsPerInstruction * static_cast<double>(code_.size());
}

/*
 *----------------------------------------------------------------------
 *
 * WeighGenerating --
 *
 *	Generates the unit's machine code once the evaluator's time spent
 *	on the evaluations before this one reaches the expected cost of the
 *	generation (Tiering), which is nothing when the process has the
 *	code already, plus the library's opening until some unit has opened
 *	it; otherwise sets the evaluation at which to weigh again: where
 *	the generation alone is paid, then where its opening is too.  A unit the generator cannot take is never
 *	weighed again.
 *
 *	The code first made has the unit's repeated equations as loops,
 *	cheap to make and slower to run than straight-line code; by the
 *	same rule, it is replaced by the straight-line code once the time
 *	its loops have cost over the straight code's reaches what making
 *	that costs.
 *
 *----------------------------------------------------------------------
 */

void
Unit::WeighGenerating() const
{
    bool upgrade = generated_ != nullptr;
    bool now = tiering_ == Tiering::AtOnce;
    double cost = now ? 0.0 : ExpectedGenerationNs(*this, generateLimit_,
	    !upgrade);
    if (!std::isfinite(cost)) {
	generateTried_ = true;
	return;
    }
    double opening = now ? 0.0 : LibraryOpeningNs();
    double rate = upgrade ? LoopCostNs(*this) : InterpretedNs();
    double spent = static_cast<double>(evaluations_ - 1 - since_) * rate;
    if (spent < cost + opening) {
	/* weighed again once the generation alone is paid: another unit
	 * may have opened the library by then */
	double target = spent < cost ? cost : cost + opening;
	nextDecision_ = since_ + 1
		+ static_cast<long>(std::ceil(target / rate));
	return;
    }
    std::shared_ptr<const GeneratedUnit> code = SharedMachineCode(*this,
	    generateLimit_, !upgrade);
    generateTried_ = upgrade || code == nullptr || code->Loops() == 0
	    || tiering_ == Tiering::AtOnce;
    if (code != nullptr) {
	generated_ = std::move(code);
    }
    since_ = evaluations_ - 1;
    nextDecision_ = evaluations_ + 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Evaluate --
 *
 *	Runs the unit by its machine code, made at the evaluation where it
 *	has paid for itself (WeighGenerating), or by the evaluator, between clearing
 *	and testing the floating-point flags (see the file header of
 *	unit.h); the caller's flags are put back.
 *
 *----------------------------------------------------------------------
 */

Unit::Outcome
Unit::Evaluate(const double *y, double t, const double *vars, double *frame,
	double *out) const
{
    if (!FlagsWork()) {
	return Outcome::Fallback;
    }
    if (tiering_ != Tiering::Never && !generateTried_
	    && ++evaluations_ >= nextDecision_) {
	WeighGenerating();
    }
    std::copy(constants_.begin(), constants_.end(), frame);
    bool finite = true, raised = false;
    {
	FlagWindow window;
	if (generated_ != nullptr) {
	    generated_->Run(y, t, vars, frame);
	} else {
	    finite = Run(y, t, vars, frame);
	}
	raised = window.NonFinite();
    }
    if (!finite || raised) {
	return Outcome::Fallback;
    }
    for (std::size_t k = 0; k < outputs_.size(); k++) {
	out[k] = frame[outputs_[k]];
    }
    return Outcome::Value;
}

}   /* namespace model */
}   /* namespace kivran */
