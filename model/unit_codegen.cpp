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

/*
 * Writes a unit's function into a module: the builder's state, and one
 * routine per kind of instruction.
 */
class Writer {
public:
    Writer(const Llvm &api, LLVMContextRef context, LLVMModuleRef module,
	    const Unit &unit)
	: L(api), ctx_(context), unit_(unit)
    {
	dbl_ = L.LLVMDoubleTypeInContext(ctx_);
	i64_ = L.LLVMInt64TypeInContext(ctx_);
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
    LLVMTypeRef dbl_, i64_, fn1Type_, fn2Type_, call1Type_, call2Type_;
    LLVMValueRef fn_;
    LLVMBuilderRef builder_;
    std::vector<LLVMBasicBlockRef> blocks_;	/* at jump targets, or null */
    LLVMBasicBlockRef current_ = nullptr;
    /* Registers computed or loaded in the current block: no reload. */
    std::vector<LLVMValueRef> known_;
    std::vector<std::int32_t> knownList_;
    /* Registers read outside the block that computes them, or outputs. */
    std::vector<bool> stored_;

    void MarkStored();

    LLVMValueRef Int(std::int64_t v)
    {
	return L.LLVMConstInt(i64_, static_cast<unsigned long long>(v), 0);
    }
    LLVMValueRef Slot(LLVMValueRef base, std::int32_t index)
    {
	LLVMValueRef at[] = {Int(index)};
	return L.LLVMBuildGEP2(builder_, dbl_, base, at, 1, "");
    }
    LLVMValueRef Load(LLVMValueRef base, std::int32_t index)
    {
	return L.LLVMBuildLoad2(builder_, dbl_, Slot(base, index), "");
    }
    LLVMValueRef R(std::int32_t index)
    {
	LLVMValueRef &v = known_[Pos(index)];
	if (v == nullptr) {
	    v = Load(L.LLVMGetParam(fn_, 3), index);
	    knownList_.push_back(index);
	}
	return v;
    }
    void Set(std::int32_t index, LLVMValueRef value)
    {
	if (stored_[Pos(index)]) {
	    L.LLVMBuildStore(builder_, value,
		    Slot(L.LLVMGetParam(fn_, 3), index));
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
    /* Continues in block b, falling into it from an open block. */
    void EnterBlock(LLVMBasicBlockRef b)
    {
	if (current_ != nullptr
		&& L.LLVMGetBasicBlockTerminator(current_) == nullptr) {
	    L.LLVMBuildBr(builder_, b);
	}
	L.LLVMPositionBuilderAtEnd(builder_, b);
	current_ = b;
	for (std::int32_t index : knownList_) {
	    known_[Pos(index)] = nullptr;
	}
	knownList_.clear();
    }
    void Emit(const UnitInstr &in);
    void EmitCall(const UnitInstr &in);
    void EmitMinMax(const UnitInstr &in);
};

/*
 * The registers that must be stored in the frame: the outputs, the
 * constants' (already there), and every register some block reads that
 * another block computes.  Blocks begin at jump targets and after jumps.
 */
void
Writer::MarkStored()
{
    const std::vector<UnitInstr> &code = unit_.Code();
    std::vector<bool> starts(code.size() + 1, false);
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	const UnitInstr &in = code[pc];
	if (in.code == UnitCode::JumpIfZero
		|| in.code == UnitCode::JumpIfNonzero
		|| in.code == UnitCode::Jump) {
	    starts[Pos(in.b)] = true;
	    starts[pc + 1] = true;
	}
    }
    stored_.assign(unit_.FrameSize(), false);
    for (std::int32_t out : unit_.Outputs()) {
	stored_[Pos(out)] = true;
    }
    std::vector<std::int32_t> definedIn(unit_.FrameSize(), -1);
    std::int32_t block = 0;
    auto read = [this, &definedIn, &block](std::int32_t r) {
	if (definedIn[Pos(r)] != block) {
	    stored_[Pos(r)] = true;
	}
    };
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	const UnitInstr &in = code[pc];
	block += starts[pc] ? 1 : 0;
	switch (in.code) {
	case UnitCode::LoadY: case UnitCode::LoadT: case UnitCode::LoadV:
	    break;
	case UnitCode::Min: case UnitCode::Max:
	    for (std::int32_t k = 0; k < in.b; k++) {
		read(unit_.Args()[Pos(in.a + k)]);
	    }
	    break;
	case UnitCode::Jump:
	    break;
	case UnitCode::Move: case UnitCode::Neg: case UnitCode::Not:
	case UnitCode::Call1: case UnitCode::JumpIfZero:
	case UnitCode::JumpIfNonzero:
	    read(in.a);
	    break;
	case UnitCode::Add: case UnitCode::Sub: case UnitCode::Mul:
	case UnitCode::Div: case UnitCode::Pow: case UnitCode::Lt:
	case UnitCode::Le: case UnitCode::Gt: case UnitCode::Ge:
	case UnitCode::Eq: case UnitCode::Ne: case UnitCode::Call2:
	    read(in.a);
	    read(in.b);
	    break;
	}
	if (in.code != UnitCode::Jump && in.code != UnitCode::JumpIfZero
		&& in.code != UnitCode::JumpIfNonzero) {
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
	if (in.code == UnitCode::JumpIfZero
		|| in.code == UnitCode::JumpIfNonzero
		|| in.code == UnitCode::Jump) {
	    LLVMBasicBlockRef &b = blocks_[Pos(in.b)];
	    if (b == nullptr) {
		b = Block();
	    }
	}
    }
    for (std::size_t pc = 0; pc < code.size(); pc++) {
	if (blocks_[pc] != nullptr) {
	    EnterBlock(blocks_[pc]);
	}
	Emit(code[pc]);
    }
    if (blocks_[code.size()] != nullptr) {
	EnterBlock(blocks_[code.size()]);
    }
    L.LLVMBuildRetVoid(builder_);
}

void
Writer::Emit(const UnitInstr &in)
{
    switch (in.code) {
    case UnitCode::LoadY: Set(in.dst, Load(L.LLVMGetParam(fn_, 0), in.a));
	return;
    case UnitCode::LoadT: Set(in.dst, L.LLVMGetParam(fn_, 1)); return;
    case UnitCode::LoadV: Set(in.dst, Load(L.LLVMGetParam(fn_, 2), in.a));
	return;
    case UnitCode::Move: Set(in.dst, R(in.a)); return;
    case UnitCode::Neg: Set(in.dst, L.LLVMBuildFNeg(builder_, R(in.a), ""));
	return;
    case UnitCode::Add:
	Set(in.dst, L.LLVMBuildFAdd(builder_, R(in.a), R(in.b), ""));
	return;
    case UnitCode::Sub:
	Set(in.dst, L.LLVMBuildFSub(builder_, R(in.a), R(in.b), ""));
	return;
    case UnitCode::Mul:
	Set(in.dst, L.LLVMBuildFMul(builder_, R(in.a), R(in.b), ""));
	return;
    case UnitCode::Div:
	Set(in.dst, L.LLVMBuildFDiv(builder_, R(in.a), R(in.b), ""));
	return;
    case UnitCode::Lt: case UnitCode::Le: case UnitCode::Gt:
    case UnitCode::Ge: case UnitCode::Eq: case UnitCode::Ne:
	for (const Comparison &c : comparisons) {
	    if (c.code == in.code) {
		Set(in.dst, Truth(Compare(c.predicate, R(in.a), R(in.b))));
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
GenerateUnit(const Unit &unit, std::size_t limit)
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
    {
	Writer writer(L, context, module, unit);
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
	    new Engine{context, engine},
	    reinterpret_cast<UnitFunction>(static_cast<std::uintptr_t>(address))));
#else
    (void) unit;
    (void) limit;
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
CodeKey(const Unit &unit)
{
    std::string key;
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
SharedMachineCode(const Unit &unit, std::size_t limit)
{
    if (unit.Empty() || unit.Code().size() > limit) {
	return nullptr;
    }
    std::string key = CodeKey(unit);
    std::lock_guard<std::mutex> hold(TableLock());
    std::shared_ptr<const GeneratedUnit> code = FindCode(key);
    if (code != nullptr) {
	return code;
    }
    code = GenerateUnit(unit, limit);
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
 *	target about 15 ms, once per process; a context, a module and an
 *	engine per unit about 1.5 ms; and 3.3 to 4.5 us per instruction
 *	(from 19,000 to 57,000 instructions: level 0 is not quite linear).
 *
 *----------------------------------------------------------------------
 */

namespace {

constexpr double kOpenLibraryNs = 15e6;
constexpr double kGenerationFixedNs = 1.5e6;
constexpr double kGenerationNsPerInstruction = 3.5e3;

}   /* namespace */

double
ExpectedGenerationNs(const Unit &unit, std::size_t limit)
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
	std::string key = CodeKey(unit);
	std::lock_guard<std::mutex> hold(TableLock());
	if (FindCode(key) != nullptr) {
	    return 0.0;
	}
    }
    return (state == 0 ? kOpenLibraryNs : 0.0) + kGenerationFixedNs
	    + kGenerationNsPerInstruction
	    * static_cast<double>(unit.Code().size());
#else
    (void) unit;
    (void) limit;
    return never;
#endif
}

}   /* namespace model */
}   /* namespace kivran */
