/*
 * unit_codegen.cpp --
 *
 *	Machine code for units (see unit_codegen.h) through LLVM's JIT,
 *	where the build found LLVM's C headers (KIVRAN_HAVE_LLVM).  The
 *	library itself (KIVRAN_LLVM_LIBRARY) is opened at the first unit that
 *	becomes hot, so that loading the package costs nothing more and a
 *	machine without it runs every unit by the evaluator.
 *
 *	The unit becomes one function over the frame r[]: each instruction
 *	loads its operands from the frame, computes, and stores its result,
 *	in the unit's order.  The operations carry no fast-math flags (no
 *	reassociation, no contraction into fused multiply-adds, no
 *	assumptions about NaN), the code is made for the generic processor
 *	of the target at optimisation level 0, and every built-in is called
 *	through the table's own routine pointer, so the library computes
 *	exactly what the evaluator's call computes.
 *
 *	LLVM's global set-up happens once, and one lock serialises the use of
 *	the library in the process.
 */

#include <atomic>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/fp_flags.h"
#include "model/unit_codegen.h"

#if defined(KIVRAN_HAVE_LLVM)
#include <dlfcn.h>

#include <llvm-c/Core.h>
#include <llvm-c/ExecutionEngine.h>
#include <llvm-c/Target.h>
#endif


namespace kivran {
namespace model {
namespace {

#if defined(KIVRAN_HAVE_LLVM)

#define KIVRAN_STR2(x) #x
#define KIVRAN_STR(x) KIVRAN_STR2(x)

/*
 * The routines of the library used here, looked up by name when it is
 * opened.  One line per routine: its name, which is also its type.
 */
#define KIVRAN_LLVM_ROUTINES(X) \
    X(LLVMContextCreate) X(LLVMContextDispose) \
    X(LLVMModuleCreateWithNameInContext) X(LLVMDoubleTypeInContext) \
    X(LLVMInt64TypeInContext) X(LLVMVoidTypeInContext) X(LLVMPointerType) \
    X(LLVMFunctionType) X(LLVMAddFunction) X(LLVMAppendBasicBlockInContext) \
    X(LLVMCreateBuilderInContext) X(LLVMPositionBuilderAtEnd) \
    X(LLVMDisposeBuilder) X(LLVMGetParam) X(LLVMConstInt) X(LLVMConstReal) \
    X(LLVMConstIntToPtr) X(LLVMBuildGEP2) X(LLVMBuildLoad2) \
    X(LLVMBuildStore) X(LLVMBuildFAdd) X(LLVMBuildFSub) X(LLVMBuildFMul) \
    X(LLVMBuildFDiv) X(LLVMBuildFNeg) X(LLVMBuildFCmp) X(LLVMBuildSelect) \
    X(LLVMBuildCall2) X(LLVMBuildBr) X(LLVMBuildCondBr) X(LLVMBuildRetVoid) \
    X(LLVMGetBasicBlockTerminator) X(LLVMLinkInMCJIT) \
    X(LLVMInt32TypeInContext) X(LLVMBuildPhi) X(LLVMAddIncoming) \
    X(LLVMBuildAdd) X(LLVMBuildMul) X(LLVMBuildICmp) X(LLVMBuildSExt) \
    X(LLVMInitializeMCJITCompilerOptions) \
    X(LLVMCreateMCJITCompilerForModule) X(LLVMGetFunctionAddress) \
    X(LLVMDisposeExecutionEngine) X(LLVMDisposeMessage)

struct Llvm {
#define KIVRAN_FIELD(name) decltype(&::name) name = nullptr;
    KIVRAN_LLVM_ROUTINES(KIVRAN_FIELD)
#undef KIVRAN_FIELD
    bool ok = false;
};

/*
 * LLVM's code generation level: 0 takes a twentieth of the time of 1 or 2
 * on a unit's straight-line code and runs it as fast (the frame's loads
 * and stores are already reduced to what crosses blocks).
 */
constexpr unsigned kOptLevel = 0;

/* The native target's set-up routines (llvm-config.h names them). */
using InitRoutine = void (*)();
const char *const targetInits[] = {KIVRAN_STR(LLVM_NATIVE_TARGETINFO),
	KIVRAN_STR(LLVM_NATIVE_TARGET), KIVRAN_STR(LLVM_NATIVE_TARGETMC),
	KIVRAN_STR(LLVM_NATIVE_ASMPRINTER)};

/* Opens the library and sets up its native target; ok false if it cannot. */
Llvm
OpenLlvm()
{
    Llvm llvm;
    void *lib = dlopen(KIVRAN_LLVM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
	return llvm;
    }
    bool found = true;
#define KIVRAN_LOOKUP(name) \
    llvm.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
    found = found && llvm.name != nullptr;
    KIVRAN_LLVM_ROUTINES(KIVRAN_LOOKUP)
#undef KIVRAN_LOOKUP
    for (const char *name : targetInits) {
	InitRoutine init = reinterpret_cast<InitRoutine>(dlsym(lib, name));
	if (init == nullptr) {
	    found = false;
	    break;
	}
	init();
    }
    if (found) {
	llvm.LLVMLinkInMCJIT();
    }
    llvm.ok = found;
    return llvm;		/* the library stays open for the process */
}

/* Whether the library has been opened: 0 not yet, 1 usable, 2 not. */
std::atomic<int> libraryState{0};

/* The library, opened at the first use; callers hold the lock. */
const Llvm &
TheLlvm()
{
    static const Llvm llvm = OpenLlvm();
    libraryState.store(llvm.ok ? 1 : 2);
    return llvm;
}

std::mutex &
CompilerLock()
{
    static std::mutex lock;
    return lock;
}

/*
 * A built-in's value, as the evaluator computes it; a non-finite one
 * (which a library routine need not flag) raises the invalid flag.
 */
double
Call1(double (*fn)(double), double a)
{
    double r = fn(a);
    if (!std::isfinite(r)) {
	RaiseInvalid();
    }
    return r;
}

double
Call2(double (*fn)(double, double), double a, double b)
{
    double r = fn(a, b);
    if (!std::isfinite(r)) {
	RaiseInvalid();
    }
    return r;
}

/* The code generation engine and its context, owned by a unit's code. */
struct Engine {
    LLVMContextRef context;
    LLVMExecutionEngineRef engine;
    std::vector<std::vector<std::int32_t>> tables;	/* the loops' */
};

/* The comparison of each comparing instruction (ordered; != unordered). */
struct Comparison {
    UnitCode code;
    LLVMRealPredicate predicate;
};

const Comparison comparisons[] = {
    {UnitCode::Lt, LLVMRealOLT}, {UnitCode::Le, LLVMRealOLE},
    {UnitCode::Gt, LLVMRealOGT}, {UnitCode::Ge, LLVMRealOGE},
    {UnitCode::Eq, LLVMRealOEQ}, {UnitCode::Ne, LLVMRealUNE},
};

bool
IsJump(UnitCode code)
{
    return code == UnitCode::JumpIfZero || code == UnitCode::JumpIfNonzero
	    || code == UnitCode::Jump;
}

/* Whether the instruction writes r[dst]. */
bool
Writes(UnitCode code)
{
    return !IsJump(code);
}

/* Appends the registers the instruction reads, in the writer's order. */
void
ReadRegisters(const Unit &unit, const UnitInstr &in,
	std::vector<std::int32_t> *regs)
{
    switch (in.code) {
    case UnitCode::LoadY: case UnitCode::LoadT: case UnitCode::LoadV:
    case UnitCode::Jump:
	return;
    case UnitCode::Min: case UnitCode::Max:
	for (std::int32_t k = 0; k < in.b; k++) {
	    regs->push_back(unit.Args()[Pos(in.a + k)]);
	}
	return;
    case UnitCode::Move: case UnitCode::Neg: case UnitCode::Not:
    case UnitCode::Call1: case UnitCode::JumpIfZero:
    case UnitCode::JumpIfNonzero:
	regs->push_back(in.a);
	return;
    case UnitCode::Add: case UnitCode::Sub: case UnitCode::Mul:
    case UnitCode::Div: case UnitCode::Pow: case UnitCode::Lt:
    case UnitCode::Le: case UnitCode::Gt: case UnitCode::Ge:
    case UnitCode::Eq: case UnitCode::Ne: case UnitCode::Call2:
	regs->push_back(in.a);
	regs->push_back(in.b);
	return;
    }
}

/*
 * Loops.  A large model is mostly the same few equations written out
 * for every point of a grid, and the generator's time grows with the
 * code it is given.  The unit's code is cut into segments, each ending
 * with an expression's value (never inside a branch), and a segment's
 * shape is its instructions with every operand told apart only as a
 * value of the segment itself (which one) or one from elsewhere; which
 * registers, states and variables it reads and writes are left out.  A
 * run of segments whose shapes repeat with a period of a few segments
 * becomes one loop over the run, its body the first period's code, that
 * reads the registers, state and variable indices of each iteration
 * from a table.  The loop performs the same instructions in the same
 * order on the same values, so the results are the straight-line code's
 * bit for bit; only the generation's time and the code's size shrink,
 * to those of the distinct shapes.
 */

/* Longest period of segments looked for, and the fewest iterations. */
constexpr std::size_t kMaxPeriod = 16;
constexpr std::size_t kMinIterations = 4;

/* Segments first .. first + period * iterations - 1; a loop when
 * iterations > 1. */
struct Piece {
    std::size_t first;
    std::size_t period;
    std::size_t iterations;
};

struct Layout {
    std::vector<std::size_t> starts;	/* segment k: starts[k] ..
					 * starts[k + 1] - 1 */
    std::vector<std::int32_t> defined;	/* register -> instruction
					 * writing it first, or -1 */
    std::vector<Piece> pieces;
    std::size_t emitted = 0;		/* instructions written */

    std::size_t Begin(std::size_t segment) const { return starts[segment]; }
};

/* The shape of segment k (see above); false when it has a jump. */
bool
Shape(const Unit &unit, const Layout &layout, std::size_t k,
	std::vector<std::int32_t> *shape)
{
    const std::vector<UnitInstr> &code = unit.Code();
    std::vector<std::int32_t> regs;
    std::int32_t begin = static_cast<std::int32_t>(layout.starts[k]);
    for (std::size_t pc = layout.starts[k]; pc < layout.starts[k + 1];
	    pc++) {
	const UnitInstr &in = code[pc];
	if (IsJump(in.code)) {
	    return false;
	}
	shape->push_back(static_cast<std::int32_t>(in.code));
	shape->push_back(static_cast<std::int32_t>(in.func));
	if (in.code == UnitCode::Min || in.code == UnitCode::Max) {
	    shape->push_back(in.b);
	}
	regs.clear();
	ReadRegisters(unit, in, &regs);
	for (std::int32_t reg : regs) {
	    std::int32_t at = layout.defined[Pos(reg)];
	    shape->push_back(at >= begin ? at - begin : -1);
	}
    }
    return true;
}

/* Cuts the unit's code into segments and finds the loops. */
Layout
MakeLayout(const Unit &unit)
{
    const std::vector<UnitInstr> &code = unit.Code();
    Layout layout;
    layout.defined.assign(unit.FrameSize(), -1);
    std::vector<bool> output(unit.FrameSize(), false);
    for (std::int32_t out : unit.Outputs()) {
	output[Pos(out)] = true;
    }
    std::int32_t reach = 0;		/* furthest jump target so far */
    layout.starts.push_back(0);
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	const UnitInstr &in = code[pc];
	std::int32_t here = static_cast<std::int32_t>(pc);
	if (IsJump(in.code)) {
	    reach = std::max(reach, in.b);
	    continue;
	}
	if (layout.defined[Pos(in.dst)] < 0) {
	    layout.defined[Pos(in.dst)] = here;
	}
	if ((output[Pos(in.dst)] && reach <= here + 1)
		|| pc + 1 == code.size()) {
	    layout.starts.push_back(pc + 1);
	}
    }
    if (layout.starts.back() != code.size()) {
	layout.starts.push_back(code.size());
    }
    std::size_t segments = layout.starts.size() - 1;

    /* Shapes, one after the other in one array, with their hashes. */
    std::vector<std::int32_t> shapes;
    std::vector<std::size_t> shapeAt(segments + 1, 0);
    std::vector<std::uint64_t> hash(segments, 0);
    std::vector<bool> loopable(segments, false);
    for (std::size_t k = 0; k < segments; k++) {
	shapeAt[k] = shapes.size();
	loopable[k] = Shape(unit, layout, k, &shapes);
	std::uint64_t h = 1469598103934665603u;
	for (std::size_t i = shapeAt[k]; i < shapes.size(); i++) {
	    h = (h ^ static_cast<std::uint32_t>(shapes[i])) * 1099511628211u;
	}
	hash[k] = h;
    }
    shapeAt[segments] = shapes.size();
    auto same = [&](std::size_t a, std::size_t b) {
	return loopable[a] && loopable[b] && hash[a] == hash[b]
		&& shapeAt[a + 1] - shapeAt[a] == shapeAt[b + 1] - shapeAt[b]
		&& std::equal(shapes.begin() + static_cast<std::ptrdiff_t>(
		    shapeAt[a]), shapes.begin() + static_cast<std::ptrdiff_t>(
		    shapeAt[a + 1]), shapes.begin()
		    + static_cast<std::ptrdiff_t>(shapeAt[b]));
    };

    for (std::size_t k = 0; k < segments;) {
	std::size_t bestPeriod = 0, bestIterations = 0;
	for (std::size_t p = 1; p <= kMaxPeriod
		&& k + p * kMinIterations <= segments && loopable[k + p - 1];
		p++) {
	    std::size_t m = 1;
	    for (bool more = true; more && k + (m + 1) * p <= segments;) {
		for (std::size_t i = 0; more && i < p; i++) {
		    more = same(k + m * p + i, k + i);
		}
		m += more ? 1 : 0;
	    }
	    if (m >= kMinIterations && m * p > bestIterations * bestPeriod) {
		bestPeriod = p;
		bestIterations = m;
	    }
	}
	if (bestIterations > 0) {
	    layout.pieces.push_back(Piece{k, bestPeriod, bestIterations});
	    layout.emitted += layout.starts[k + bestPeriod] - layout.starts[k];
	    k += bestPeriod * bestIterations;
	    continue;
	}
	if (layout.pieces.empty() || layout.pieces.back().iterations > 1) {
	    layout.pieces.push_back(Piece{k, 0, 1});
	}
	layout.pieces.back().period++;
	layout.emitted += layout.starts[k + 1] - layout.starts[k];
	k++;
    }
    return layout;
}

/* The whole code as one straight-line piece. */
Layout
StraightLayout(const Unit &unit)
{
    Layout layout;
    layout.starts = {0, unit.Code().size()};
    layout.pieces.push_back(Piece{0, 1, 1});
    layout.emitted = unit.Code().size();
    return layout;
}

/*
 * Writes a unit's function into a module: the builder's state, and one
 * routine per kind of instruction.
 */
class Writer {
public:
    Writer(const Llvm &api, LLVMContextRef context, LLVMModuleRef module,
	    const Unit &unit, const Layout &layout,
	    std::vector<std::vector<std::int32_t>> *tables)
	: L(api), ctx_(context), unit_(unit), layout_(layout),
	  tables_(tables)
    {
	dbl_ = L.LLVMDoubleTypeInContext(ctx_);
	i64_ = L.LLVMInt64TypeInContext(ctx_);
	i32_ = L.LLVMInt32TypeInContext(ctx_);
	LLVMTypeRef ptr = L.LLVMPointerType(dbl_, 0);
	LLVMTypeRef params[] = {ptr, dbl_, ptr, ptr};
	LLVMTypeRef type = L.LLVMFunctionType(L.LLVMVoidTypeInContext(ctx_),
		params, 4, 0);
	fn_ = L.LLVMAddFunction(module, "unit", type);
	builder_ = L.LLVMCreateBuilderInContext(ctx_);
	LLVMTypeRef one[] = {dbl_}, two[] = {dbl_, dbl_};
	fn1Type_ = L.LLVMFunctionType(dbl_, one, 1, 0);
	fn2Type_ = L.LLVMFunctionType(dbl_, two, 2, 0);
	LLVMTypeRef call1Params[] = {L.LLVMPointerType(fn1Type_, 0), dbl_};
	LLVMTypeRef call2Params[] = {L.LLVMPointerType(fn2Type_, 0), dbl_,
		dbl_};
	call1Type_ = L.LLVMFunctionType(dbl_, call1Params, 2, 0);
	call2Type_ = L.LLVMFunctionType(dbl_, call2Params, 3, 0);
    }
    ~Writer() { L.LLVMDisposeBuilder(builder_); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void Run();

private:
    const Llvm &L;
    LLVMContextRef ctx_;
    const Unit &unit_;
    const Layout &layout_;
    std::vector<std::vector<std::int32_t>> *tables_;
    LLVMTypeRef dbl_, i64_, i32_, fn1Type_, fn2Type_, call1Type_,
	    call2Type_;
    LLVMValueRef fn_;
    LLVMBuilderRef builder_;
    std::vector<LLVMBasicBlockRef> blocks_;	/* at jump targets, or null */
    LLVMBasicBlockRef current_ = nullptr;
    /* Registers computed or loaded in the current block: no reload. */
    std::vector<LLVMValueRef> known_;
    std::vector<std::int32_t> knownList_;
    /* Registers read outside the block that computes them, or outputs. */
    std::vector<bool> stored_;
    /*
     * In a loop's body: the iteration's row of the table, the next field
     * of it, and for each instruction of the body whether it stores.
     * known_ then holds only the values computed in the segment.
     */
    bool inBody_ = false;
    LLVMValueRef row_ = nullptr;
    std::int32_t field_ = 0;
    std::vector<bool> bodyStores_;
    std::size_t position_ = 0;

    void MarkStored();
    void EmitStraight(std::size_t from, std::size_t to);
    void EmitLoop(const Piece &piece);

    LLVMValueRef Int(std::int64_t v)
    {
	return L.LLVMConstInt(i64_, static_cast<unsigned long long>(v), 0);
    }
    LLVMValueRef SlotAt(LLVMValueRef base, LLVMValueRef index)
    {
	LLVMValueRef at[] = {index};
	return L.LLVMBuildGEP2(builder_, dbl_, base, at, 1, "");
    }
    /* The next field of the iteration's row, as an index. */
    LLVMValueRef Field()
    {
	LLVMValueRef at[] = {Int(field_++)};
	LLVMValueRef cell = L.LLVMBuildGEP2(builder_, i32_, row_, at, 1, "");
	return L.LLVMBuildSExt(builder_,
		L.LLVMBuildLoad2(builder_, i32_, cell, ""), i64_, "");
    }
    /* An index of y or vars: the instruction's, or the iteration's. */
    LLVMValueRef Index(std::int32_t index)
    {
	return inBody_ ? Field() : Int(index);
    }
    LLVMValueRef Load(LLVMValueRef base, LLVMValueRef index)
    {
	return L.LLVMBuildLoad2(builder_, dbl_, SlotAt(base, index), "");
    }
    LLVMValueRef R(std::int32_t index)
    {
	LLVMValueRef &v = known_[Pos(index)];
	if (inBody_ && v == nullptr) {
	    return Load(L.LLVMGetParam(fn_, 3), Field());
	}
	if (v == nullptr) {
	    v = Load(L.LLVMGetParam(fn_, 3), Int(index));
	    knownList_.push_back(index);
	}
	return v;
    }
    void Set(std::int32_t index, LLVMValueRef value)
    {
	if (inBody_ ? bodyStores_[position_] : stored_[Pos(index)]) {
	    L.LLVMBuildStore(builder_, value, SlotAt(L.LLVMGetParam(fn_, 3),
		    inBody_ ? Field() : Int(index)));
	}
	if (known_[Pos(index)] == nullptr) {
	    knownList_.push_back(index);
	}
	known_[Pos(index)] = value;
    }
    LLVMValueRef Pointer(const void *address, LLVMTypeRef type)
    {
	return L.LLVMConstIntToPtr(Int(static_cast<std::int64_t>(
		reinterpret_cast<std::uintptr_t>(address))),
		L.LLVMPointerType(type, 0));
    }
    LLVMValueRef Truth(LLVMValueRef bit)
    {
	return L.LLVMBuildSelect(builder_, bit, L.LLVMConstReal(dbl_, 1.0),
		L.LLVMConstReal(dbl_, 0.0), "");
    }
    LLVMValueRef Compare(LLVMRealPredicate p, LLVMValueRef a, LLVMValueRef b)
    {
	return L.LLVMBuildFCmp(builder_, p, a, b, "");
    }
    LLVMValueRef Zero() { return L.LLVMConstReal(dbl_, 0.0); }
    LLVMBasicBlockRef Block()
    {
	return L.LLVMAppendBasicBlockInContext(ctx_, fn_, "");
    }
    /* Forgets the values of the block or segment left. */
    void Forget()
    {
	for (std::int32_t index : knownList_) {
	    known_[Pos(index)] = nullptr;
	}
	knownList_.clear();
    }
    /* Continues in block b, falling into it from an open block. */
    void EnterBlock(LLVMBasicBlockRef b)
    {
	if (current_ != nullptr
		&& L.LLVMGetBasicBlockTerminator(current_) == nullptr) {
	    L.LLVMBuildBr(builder_, b);
	}
	L.LLVMPositionBuilderAtEnd(builder_, b);
	current_ = b;
	Forget();
    }
    void Emit(const UnitInstr &in);
    void EmitCall(const UnitInstr &in);
    void EmitMinMax(const UnitInstr &in);
};

/*
 * The registers that must be stored in the frame: the outputs, the
 * constants' (already there), and every register some block reads that
 * another block computes.  Blocks begin at jump targets and after jumps,
 * and at the start and end of each loop, whose every segment is a block
 * of its own (its body keeps only its own values).
 */
void
Writer::MarkStored()
{
    const std::vector<UnitInstr> &code = unit_.Code();
    std::vector<bool> starts(code.size() + 1, false);
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	const UnitInstr &in = code[pc];
	if (IsJump(in.code)) {
	    starts[Pos(in.b)] = true;
	    starts[pc + 1] = true;
	}
    }
    for (const Piece &piece : layout_.pieces) {
	std::size_t end = piece.first + piece.period * piece.iterations;
	for (std::size_t k = piece.first; k <= end; k++) {
	    if (piece.iterations > 1 || k == piece.first || k == end) {
		starts[layout_.Begin(k)] = true;
	    }
	}
    }
    stored_.assign(unit_.FrameSize(), false);
    for (std::int32_t out : unit_.Outputs()) {
	stored_[Pos(out)] = true;
    }
    std::vector<std::int32_t> definedIn(unit_.FrameSize(), -1);
    std::vector<std::int32_t> regs;
    std::int32_t block = 0;
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	const UnitInstr &in = code[pc];
	block += starts[pc] ? 1 : 0;
	regs.clear();
	ReadRegisters(unit_, in, &regs);
	for (std::int32_t r : regs) {
	    if (definedIn[Pos(r)] != block) {
		stored_[Pos(r)] = true;
	    }
	}
	if (Writes(in.code)) {
	    /* a register computed in two blocks (a branch's result) */
	    if (definedIn[Pos(in.dst)] >= 0 && definedIn[Pos(in.dst)] != block) {
		stored_[Pos(in.dst)] = true;
	    }
	    definedIn[Pos(in.dst)] = block;
	}
    }
}

void
Writer::Run()
{
    MarkStored();
    const std::vector<UnitInstr> &code = unit_.Code();
    blocks_.assign(code.size() + 1, nullptr);
    known_.assign(unit_.FrameSize(), nullptr);
    EnterBlock(Block());
    for (const UnitInstr &in : code) {
	if (IsJump(in.code)) {
	    LLVMBasicBlockRef &b = blocks_[Pos(in.b)];
	    if (b == nullptr) {
		b = Block();
	    }
	}
    }
    for (const Piece &piece : layout_.pieces) {
	if (piece.iterations > 1) {
	    EmitLoop(piece);
	} else {
	    EmitStraight(layout_.Begin(piece.first),
		    layout_.Begin(piece.first + piece.period));
	}
    }
    if (blocks_[code.size()] != nullptr) {
	EnterBlock(blocks_[code.size()]);
    }
    L.LLVMBuildRetVoid(builder_);
}

void
Writer::EmitStraight(std::size_t from, std::size_t to)
{
    const std::vector<UnitInstr> &code = unit_.Code();
    for (std::size_t pc = from; pc < to; pc++) {
	if (blocks_[pc] != nullptr) {
	    EnterBlock(blocks_[pc]);
	}
	Emit(code[pc]);
    }
}

/*
 * A loop over the iterations of a piece: its table has a row per
 * iteration, the fields in the order the body reads them (per
 * instruction: the state or variable index it loads, the registers it
 * reads from outside its segment, the register it stores).
 */
void
Writer::EmitLoop(const Piece &piece)
{
    const std::vector<UnitInstr> &code = unit_.Code();
    std::size_t begin = layout_.Begin(piece.first);
    std::size_t length = layout_.Begin(piece.first + piece.period) - begin;
    bodyStores_.assign(length, false);
    for (std::size_t j = 0; j < piece.iterations; j++) {
	std::size_t at = layout_.Begin(piece.first + j * piece.period);
	for (std::size_t q = 0; q < length; q++) {
	    const UnitInstr &in = code[at + q];
	    bodyStores_[q] = bodyStores_[q] || stored_[Pos(in.dst)];
	}
    }
    std::vector<std::int32_t> table, regs;
    for (std::size_t j = 0; j < piece.iterations; j++) {
	std::size_t segment = piece.first + j * piece.period;
	std::size_t at = layout_.Begin(segment);
	std::int32_t segmentBegin = static_cast<std::int32_t>(at);
	for (std::size_t q = 0; q < length; q++) {
	    std::size_t pc = at + q;
	    if (pc == layout_.Begin(segment + 1)) {
		segment++;
		segmentBegin = static_cast<std::int32_t>(pc);
	    }
	    const UnitInstr &in = code[pc];
	    if (in.code == UnitCode::LoadY || in.code == UnitCode::LoadV) {
		table.push_back(in.a);
	    }
	    regs.clear();
	    ReadRegisters(unit_, in, &regs);
	    for (std::int32_t r : regs) {
		if (layout_.defined[Pos(r)] < segmentBegin) {
		    table.push_back(r);
		}
	    }
	    if (bodyStores_[q]) {
		table.push_back(in.dst);
	    }
	}
    }
    std::int32_t width = static_cast<std::int32_t>(table.size()
	    / piece.iterations);
    tables_->push_back(std::move(table));
    const std::int32_t *rows = tables_->back().data();

    if (blocks_[begin] != nullptr) {
	EnterBlock(blocks_[begin]);
    }
    LLVMBasicBlockRef entry = current_;
    LLVMBasicBlockRef loop = Block();
    EnterBlock(loop);
    LLVMValueRef j = L.LLVMBuildPhi(builder_, i64_, "");
    LLVMValueRef rowAt[] = {L.LLVMBuildMul(builder_, j, Int(width), "")};
    row_ = L.LLVMBuildGEP2(builder_, i32_, Pointer(rows, i32_), rowAt, 1,
	    "");
    inBody_ = true;
    field_ = 0;
    std::size_t segment = piece.first;
    for (position_ = 0; position_ < length; position_++) {
	if (begin + position_ == layout_.Begin(segment + 1)) {
	    segment++;
	    Forget();
	}
	Emit(code[begin + position_]);
    }
    inBody_ = false;
    Forget();
    LLVMValueRef next = L.LLVMBuildAdd(builder_, j, Int(1), "");
    LLVMValueRef more = L.LLVMBuildICmp(builder_, LLVMIntULT, next,
	    Int(static_cast<std::int64_t>(piece.iterations)), "");
    LLVMBasicBlockRef after = Block();
    L.LLVMBuildCondBr(builder_, more, loop, after);
    LLVMValueRef values[] = {Int(0), next};
    LLVMBasicBlockRef from[] = {entry, loop};
    L.LLVMAddIncoming(j, values, from, 2);
    EnterBlock(after);
}

void
Writer::Emit(const UnitInstr &in)
{
    LLVMValueRef a, b;
    switch (in.code) {
    case UnitCode::LoadY:
	Set(in.dst, Load(L.LLVMGetParam(fn_, 0), Index(in.a)));
	return;
    case UnitCode::LoadT: Set(in.dst, L.LLVMGetParam(fn_, 1)); return;
    case UnitCode::LoadV:
	Set(in.dst, Load(L.LLVMGetParam(fn_, 2), Index(in.a)));
	return;
    case UnitCode::Move: Set(in.dst, R(in.a)); return;
    case UnitCode::Neg: Set(in.dst, L.LLVMBuildFNeg(builder_, R(in.a), ""));
	return;
    case UnitCode::Add:
	a = R(in.a);
	b = R(in.b);
	Set(in.dst, L.LLVMBuildFAdd(builder_, a, b, ""));
	return;
    case UnitCode::Sub:
	a = R(in.a);
	b = R(in.b);
	Set(in.dst, L.LLVMBuildFSub(builder_, a, b, ""));
	return;
    case UnitCode::Mul:
	a = R(in.a);
	b = R(in.b);
	Set(in.dst, L.LLVMBuildFMul(builder_, a, b, ""));
	return;
    case UnitCode::Div:
	a = R(in.a);
	b = R(in.b);
	Set(in.dst, L.LLVMBuildFDiv(builder_, a, b, ""));
	return;
    case UnitCode::Lt: case UnitCode::Le: case UnitCode::Gt:
    case UnitCode::Ge: case UnitCode::Eq: case UnitCode::Ne:
	a = R(in.a);
	b = R(in.b);
	for (const Comparison &c : comparisons) {
	    if (c.code == in.code) {
		Set(in.dst, Truth(Compare(c.predicate, a, b)));
	    }
	}
	return;
    case UnitCode::Not:
	Set(in.dst, Truth(Compare(LLVMRealOEQ, R(in.a), Zero())));
	return;
    case UnitCode::Pow: case UnitCode::Call1: case UnitCode::Call2:
	EmitCall(in);
	return;
    case UnitCode::Min: case UnitCode::Max:
	EmitMinMax(in);
	return;
    case UnitCode::JumpIfZero: case UnitCode::JumpIfNonzero: {
	LLVMValueRef bit = Compare(in.code == UnitCode::JumpIfZero
		? LLVMRealOEQ : LLVMRealUNE, R(in.a), Zero());
	LLVMBasicBlockRef next = Block();
	L.LLVMBuildCondBr(builder_, bit, blocks_[Pos(in.b)], next);
	EnterBlock(next);
	return;
    }
    case UnitCode::Jump:
	L.LLVMBuildBr(builder_, blocks_[Pos(in.b)]);
	EnterBlock(Block());
	return;
    }
}

/* pow and the built-ins, through the checking calls. */
void
Writer::EmitCall(const UnitInstr &in)
{
    bool unary = in.code == UnitCode::Call1;
    const BuiltinInfo &info = Builtin(in.code == UnitCode::Pow ? Func::Pow
	    : in.func);
    LLVMValueRef value;
    if (unary) {
	LLVMValueRef args[] = {Pointer(reinterpret_cast<const void *>(
		info.fn1), fn1Type_), R(in.a)};
	value = L.LLVMBuildCall2(builder_, call1Type_, Pointer(
		reinterpret_cast<const void *>(&Call1), call1Type_), args, 2,
		"");
    } else {
	LLVMValueRef args[] = {Pointer(reinterpret_cast<const void *>(
		info.fn2), fn2Type_), R(in.a), R(in.b)};
	value = L.LLVMBuildCall2(builder_, call2Type_, Pointer(
		reinterpret_cast<const void *>(&Call2), call2Type_), args, 3,
		"");
    }
    Set(in.dst, value);
}

/* min and max: a later argument replaces only a strictly better one. */
void
Writer::EmitMinMax(const UnitInstr &in)
{
    const std::int32_t *regs = unit_.Args().data() + in.a;
    LLVMRealPredicate better = in.code == UnitCode::Min ? LLVMRealOLT
	    : LLVMRealOGT;
    LLVMValueRef m = R(regs[0]);
    for (std::int32_t k = 1; k < in.b; k++) {
	LLVMValueRef x = R(regs[k]);
	m = L.LLVMBuildSelect(builder_, Compare(better, x, m), x, m, "");
    }
    Set(in.dst, m);
}

#endif /* KIVRAN_HAVE_LLVM */

}   /* namespace */

GeneratedUnit::~GeneratedUnit()
{
#if defined(KIVRAN_HAVE_LLVM)
    std::lock_guard<std::mutex> hold(CompilerLock());
    Engine *engine = static_cast<Engine *>(state_);
    TheLlvm().LLVMDisposeExecutionEngine(engine->engine);
    TheLlvm().LLVMContextDispose(engine->context);
    delete engine;
#endif
}

bool
CodeGeneratorAvailable()
{
#if defined(KIVRAN_HAVE_LLVM)
    std::lock_guard<std::mutex> hold(CompilerLock());
    return TheLlvm().ok;
#else
    return false;
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * GenerateUnit --
 *
 *	Writes the unit's function into a fresh module and compiles it; the
 *	engine that owns the code goes with it.
 *
 *----------------------------------------------------------------------
 */

std::unique_ptr<GeneratedUnit>
GenerateUnit(const Unit &unit, std::size_t limit, bool loops)
{
#if defined(KIVRAN_HAVE_LLVM)
    if (unit.Empty() || unit.Code().size() > limit) {
	return nullptr;
    }
    std::lock_guard<std::mutex> hold(CompilerLock());
    const Llvm &L = TheLlvm();
    if (!L.ok) {
	return nullptr;
    }
    LLVMContextRef context = L.LLVMContextCreate();
    LLVMModuleRef module = L.LLVMModuleCreateWithNameInContext("unit",
	    context);
    Layout layout = loops ? MakeLayout(unit) : StraightLayout(unit);
    std::size_t loopCount = 0;
    for (const Piece &piece : layout.pieces) {
	loopCount += piece.iterations > 1 ? 1 : 0;
    }
    std::vector<std::vector<std::int32_t>> tables;
    {
	Writer writer(L, context, module, unit, layout, &tables);
	writer.Run();
    }
    LLVMMCJITCompilerOptions options;
    L.LLVMInitializeMCJITCompilerOptions(&options, sizeof(options));
    options.OptLevel = kOptLevel;
    LLVMExecutionEngineRef engine = nullptr;
    char *error = nullptr;
    if (L.LLVMCreateMCJITCompilerForModule(&engine, module, &options,
	    sizeof(options), &error) != 0) {
	L.LLVMDisposeMessage(error);
	L.LLVMContextDispose(context);
	return nullptr;
    }
    std::uint64_t address = L.LLVMGetFunctionAddress(engine, "unit");
    if (address == 0) {
	L.LLVMDisposeExecutionEngine(engine);
	L.LLVMContextDispose(context);
	return nullptr;
    }
    return std::unique_ptr<GeneratedUnit>(new GeneratedUnit(
	    new Engine{context, engine, std::move(tables)},
	    reinterpret_cast<UnitFunction>(static_cast<std::uintptr_t>(address)),
	    loopCount));
#else
    (void) unit;
    (void) limit;
    (void) loops;
    return nullptr;
#endif
}


/*
 *----------------------------------------------------------------------
 *
 * SharedMachineCode --
 *
 *	Looks the unit's code up among the machine code still in use in the
 *	process, by the bytes of its instructions, argument lists, outputs
 *	and frame size, and generates it when none is found.  The table
 *	holds weak references: the code goes with its last unit.
 *
 *----------------------------------------------------------------------
 */

namespace {

std::string
CodeKey(const Unit &unit, bool loops)
{
    std::string key(1, loops ? 'L' : 'S');
    auto append = [&key](const void *data, std::size_t size) {
	key.append(static_cast<const char *>(data), size);
    };
    std::size_t sizes[] = {unit.Code().size(), unit.Args().size(),
	    unit.Outputs().size(), unit.FrameSize()};
    append(sizes, sizeof(sizes));
    for (const UnitInstr &in : unit.Code()) {
	const std::int32_t fields[] = {static_cast<std::int32_t>(in.code),
		static_cast<std::int32_t>(in.func), in.dst, in.a, in.b};
	append(fields, sizeof(fields));
    }
    append(unit.Args().data(), unit.Args().size() * sizeof(std::int32_t));
    append(unit.Outputs().data(),
	    unit.Outputs().size() * sizeof(std::int32_t));
    return key;
}

/* The table of machine code in use, by CodeKey; hold TableLock(). */
std::map<std::string, std::weak_ptr<const GeneratedUnit>> &
CodeTable()
{
    static std::map<std::string, std::weak_ptr<const GeneratedUnit>> table;
    return table;
}

std::mutex &
TableLock()
{
    static std::mutex lock;
    return lock;
}

/* The code of key in use, or null; drops the expired entries. */
std::shared_ptr<const GeneratedUnit>
FindCode(const std::string &key)
{
    auto &table = CodeTable();
    for (auto it = table.begin(); it != table.end();) {
	it = it->second.expired() ? table.erase(it) : std::next(it);
    }
    auto found = table.find(key);
    return found != table.end() ? found->second.lock() : nullptr;
}

}   /* namespace */

std::shared_ptr<const GeneratedUnit>
SharedMachineCode(const Unit &unit, std::size_t limit, bool loops)
{
    if (unit.Empty() || unit.Code().size() > limit) {
	return nullptr;
    }
    std::string key = CodeKey(unit, loops);
    std::lock_guard<std::mutex> hold(TableLock());
    std::shared_ptr<const GeneratedUnit> code = FindCode(key);
    if (code != nullptr) {
	return code;
    }
    code = GenerateUnit(unit, limit, loops);
    if (code != nullptr) {
	CodeTable().emplace(std::move(key), code);
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * ExpectedGenerationNs --
 *
 *	The cost of SharedMachineCode for unit now (unit_codegen.h), from
 *	the generator's times measured by kivran_unit_bench
 *	(bench/RESULTS.md): opening LLVM's library and setting up its
 *	target 15 ms there and 18 to 22 ms in a Tcl process, once per
 *	process (LibraryOpeningNs); a context, a module and an
 *	engine per unit about 1.5 ms; 3.3 to 4.5 us per instruction
 *	written (from 19,000 to 57,000 instructions: level 0 is not quite
 *	linear), a loop's body written once; and finding the loops and
 *	filling their tables about 50 ns per instruction of the unit.
 *	With loops the code runs at about 0.5 ns per instruction, straight
 *	about 0.15 ns (the table's reads): LoopCostNs.
 *
 *----------------------------------------------------------------------
 */

namespace {

constexpr double kOpenLibraryNs = 20e6;
constexpr double kGenerationFixedNs = 1.5e6;
constexpr double kGenerationNsPerInstruction = 3.5e3;
constexpr double kLayoutNsPerInstruction = 50.0;
constexpr double kLoopNsPerInstruction = 0.35;

}   /* namespace */

double
LibraryOpeningNs()
{
#if defined(KIVRAN_HAVE_LLVM)
    return libraryState.load() == 0 ? kOpenLibraryNs : 0.0;
#else
    return 0.0;
#endif
}

double
LoopCostNs(const Unit &unit)
{
    return kLoopNsPerInstruction * static_cast<double>(unit.Code().size());
}

double
ExpectedGenerationNs(const Unit &unit, std::size_t limit, bool loops)
{
    const double never = std::numeric_limits<double>::infinity();
#if defined(KIVRAN_HAVE_LLVM)
    if (unit.Empty() || unit.Code().empty() || unit.Code().size() > limit) {
	return never;
    }
    int state = libraryState.load();
    if (state == 2) {
	return never;
    }
    if (state == 1) {
	std::string key = CodeKey(unit, loops);
	std::lock_guard<std::mutex> hold(TableLock());
	if (FindCode(key) != nullptr) {
	    return 0.0;
	}
    }
    double size = static_cast<double>(unit.Code().size());
    double written = loops ? static_cast<double>(MakeLayout(unit).emitted)
	    : size;
    return kGenerationFixedNs + kGenerationNsPerInstruction * written
	    + (loops ? kLayoutNsPerInstruction * size : 0.0);
#else
    (void) unit;
    (void) limit;
    (void) loops;
    return never;
#endif
}

}   /* namespace model */
}   /* namespace kivran */
