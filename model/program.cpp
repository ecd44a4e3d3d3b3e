/*
 * program.cpp --
 *
 *	Flattening of a parsed expression into stack instructions, and the
 *	evaluator (see program.h).  The arithmetic is the plain IEEE
 *	arithmetic of the build (no contraction into fused multiply-adds, no
 *	reassociation), ** and pow() are the C library's pow, and the other
 *	functions are the C library's, called as the interpreter calls them.
 */

#include <cmath>

#include "model/operators.h"
#include "model/program.h"

namespace kivran {
namespace model {
namespace {

/* Builds the instruction list by a walk of the tree. */
class Emitter {
public:
    Emitter(const Expr &expr, const std::vector<std::int32_t> &varSlots,
	    Program *program)
	: e_(expr), slots_(varSlots), p_(*program)
    {
    }

    bool Run()
    {
	p_.code.clear();
	p_.funcs = 0;
	Emit(e_.root);
	return maxDepth_ <= kMaxStack;
    }

private:
    const Expr &e_;
    const std::vector<std::int32_t> &slots_;
    Program &p_;
    int depth_ = 0;
    int maxDepth_ = 0;

    std::int32_t Put(Code code, std::int32_t arg = 0, double value = 0.0)
    {
	Instr in;
	in.code = code;
	in.arg = arg;
	in.value = value;
	p_.code.push_back(in);
	return static_cast<std::int32_t>(p_.code.size() - 1);
    }
    void Push()
    {
	if (++depth_ > maxDepth_) {
	    maxDepth_ = depth_;
	}
    }
    std::int32_t Here() const
    {
	return static_cast<std::int32_t>(p_.code.size());
    }

    void Emit(std::int32_t n);
    bool EmitWithLeaf(const OpInfo &op, const Node &right);
    void EmitCall(std::int32_t n);
    void EmitLogical(std::int32_t n, Code test);
    void EmitCond(std::int32_t n, Code test);
};

void
Emitter::Emit(std::int32_t n)
{
    const Node &node = e_.At(n);
    const OpInfo &op = OpFacts(node.op);
    switch (op.eval) {
    case Eval::Push:
	if (node.op == Op::Const) {
	    Put(op.code, 0, node.value);
	} else if (node.op == Op::Var) {
	    Put(op.code, slots_[static_cast<std::size_t>(node.index)]);
	} else {
	    Put(op.code, node.op == Op::State ? node.index : 0);
	}
	Push();
	return;
    case Eval::Operand:
	Emit(e_.Kid(n, 0));
	return;
    case Eval::OnTop:
	Emit(e_.Kid(n, 0));
	Put(op.code);
	return;
    case Eval::BinaryLeaf:
	Emit(e_.Kid(n, 0));
	if (EmitWithLeaf(op, e_.At(e_.Kid(n, 1)))) {
	    return;
	}
	Emit(e_.Kid(n, 1));
	Put(op.code);
	depth_--;
	return;
    case Eval::Binary:
	Emit(e_.Kid(n, 0));
	Emit(e_.Kid(n, 1));
	Put(op.code);
	depth_--;
	return;
    case Eval::ShortCircuit:
	EmitLogical(n, op.code);
	return;
    case Eval::Branch:
	EmitCond(n, op.code);
	return;
    case Eval::Call:
	EmitCall(n);
	return;
    }
}

/*
 * + - * / with a constant or a state variable on the right: one
 * instruction that takes the operand itself, the same operation on the
 * same values as pushing it first.
 */
bool
Emitter::EmitWithLeaf(const OpInfo &op, const Node &right)
{
    if (right.op == Op::Const) {
	Put(op.withConst, 0, right.value);
	return true;
    }
    if (right.op == Op::State) {
	Put(op.withState, right.index);
	return true;
    }
    return false;
}

/*
 * a && b: [a] JZ false; [b] JZ false; 1; Jump end; false: 0; end.
 * a || b: the same with JNZ and the constants exchanged.  b is evaluated
 * only when Tcl evaluates it, so a failure in b happens only then.
 */
void
Emitter::EmitLogical(std::int32_t n, Code test)
{
    bool isAnd = test == Code::JumpIfZero;
    int base = depth_;
    Emit(e_.Kid(n, 0));
    std::int32_t j1 = Put(test);
    depth_--;
    Emit(e_.Kid(n, 1));
    std::int32_t j2 = Put(test);
    depth_--;
    Put(Code::Const, 0, isAnd ? 1.0 : 0.0);
    std::int32_t jEnd = Put(Code::Jump);
    std::int32_t other = Put(Code::Const, 0, isAnd ? 0.0 : 1.0);
    p_.code[Pos(j1)].arg = other;
    p_.code[Pos(j2)].arg = other;
    p_.code[Pos(jEnd)].arg = Here();
    depth_ = base;
    Push();
}

/* c ? a : b: [c] JZ else; [a]; Jump end; else: [b]; end. */
void
Emitter::EmitCond(std::int32_t n, Code test)
{
    int base = depth_;
    Emit(e_.Kid(n, 0));
    std::int32_t jElse = Put(test);
    depth_--;
    Emit(e_.Kid(n, 1));
    std::int32_t jEnd = Put(Code::Jump);
    depth_ = base;
    p_.code[Pos(jElse)].arg = Here();
    Emit(e_.Kid(n, 2));
    p_.code[Pos(jEnd)].arg = Here();
    depth_ = base;
    Push();
}

void
Emitter::EmitCall(std::int32_t n)
{
    const Node &node = e_.At(n);
    const BuiltinInfo &info = Builtin(node.func);
    p_.funcs |= MaskOf(node.func);
    for (int k = 0; k < node.count; k++) {
	Emit(e_.Kid(n, k));
    }
    Instr in;
    in.arg = 1;
    in.value = 0.0;
    switch (info.kind) {
    case FuncKind::Identity:
	return;
    case FuncKind::Unary:
	in.code = Code::Call1;
	in.arg = 1;
	in.fn1 = info.fn1;
	break;
    case FuncKind::Binary:
	in.code = Code::Call2;
	in.arg = 2;
	in.fn2 = info.fn2;
	break;
    case FuncKind::Minimum:
    case FuncKind::Maximum:
	in.code = info.kind == FuncKind::Minimum ? Code::Min : Code::Max;
	in.arg = node.count;
	in.value = 0.0;
	break;
    }
    p_.code.push_back(in);
    depth_ -= in.arg - 1;
}

}   /* namespace */

bool
CompileProgram(const Expr &expr, const std::vector<std::int32_t> &varSlots,
	Program *program)
{
    Emitter emitter(expr, varSlots, program);
    return emitter.Run();
}

/*
 *----------------------------------------------------------------------
 *
 * Evaluate --
 *
 *	Runs the instructions.  Comparisons of finite values and the truth
 *	tests of && || ?: and ! are exact; min and max keep the first of
 *	equal arguments, as Tcl's functions do.
 *
 *----------------------------------------------------------------------
 */

EvalOutcome
Evaluate(const Program &program, const double *y, double t,
	const double *vars, double *value)
{
    double stack[kMaxStack];
    int sp = 0;
    const Instr *code = program.code.data();
    const std::int32_t size = static_cast<std::int32_t>(program.code.size());

    for (std::int32_t pc = 0; pc < size; pc++) {
	const Instr &in = code[pc];
	double r = 0.0;
	bool onTop = false;	/* r replaces the top, else the top two */
	switch (in.code) {
	case Code::Const:
	    stack[sp++] = in.value;
	    continue;
	case Code::State:
	    stack[sp++] = y[in.arg];
	    continue;
	case Code::IndVar:
	    stack[sp++] = t;
	    continue;
	case Code::Var:
	    stack[sp++] = vars[in.arg];
	    continue;
	case Code::Neg:
	    stack[sp - 1] = -stack[sp - 1];
	    continue;
	case Code::Add:
	    r = stack[sp - 2] + stack[sp - 1];
	    break;
	case Code::Sub:
	    r = stack[sp - 2] - stack[sp - 1];
	    break;
	case Code::Mul:
	    r = stack[sp - 2] * stack[sp - 1];
	    break;
	case Code::Div:
	    r = stack[sp - 2] / stack[sp - 1];
	    break;
	case Code::Pow:
	    r = std::pow(stack[sp - 2], stack[sp - 1]);
	    break;
	case Code::AddC:
	    r = stack[sp - 1] + in.value;
	    onTop = true;
	    break;
	case Code::SubC:
	    r = stack[sp - 1] - in.value;
	    onTop = true;
	    break;
	case Code::MulC:
	    r = stack[sp - 1] * in.value;
	    onTop = true;
	    break;
	case Code::DivC:
	    r = stack[sp - 1] / in.value;
	    onTop = true;
	    break;
	case Code::AddY:
	    r = stack[sp - 1] + y[in.arg];
	    onTop = true;
	    break;
	case Code::SubY:
	    r = stack[sp - 1] - y[in.arg];
	    onTop = true;
	    break;
	case Code::MulY:
	    r = stack[sp - 1] * y[in.arg];
	    onTop = true;
	    break;
	case Code::DivY:
	    r = stack[sp - 1] / y[in.arg];
	    onTop = true;
	    break;
	case Code::Lt:
	    stack[sp - 2] = stack[sp - 2] < stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Le:
	    stack[sp - 2] = stack[sp - 2] <= stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Gt:
	    stack[sp - 2] = stack[sp - 2] > stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Ge:
	    stack[sp - 2] = stack[sp - 2] >= stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Eq:
	    stack[sp - 2] = stack[sp - 2] == stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Ne:
	    stack[sp - 2] = stack[sp - 2] != stack[sp - 1] ? 1.0 : 0.0;
	    sp--;
	    continue;
	case Code::Not:
	    stack[sp - 1] = stack[sp - 1] == 0.0 ? 1.0 : 0.0;
	    continue;
	case Code::Call1:
	    r = in.fn1(stack[sp - 1]);
	    if (!std::isfinite(r)) {
		return EvalOutcome::Fallback;
	    }
	    stack[sp - 1] = r;
	    continue;
	case Code::Call2:
	    r = in.fn2(stack[sp - 2], stack[sp - 1]);
	    break;
	case Code::Min:
	case Code::Max: {
	    double *args = stack + sp - in.arg;
	    r = args[0];
	    for (std::int32_t k = 1; k < in.arg; k++) {
		if (in.code == Code::Max ? args[k] > r : args[k] < r) {
		    r = args[k];
		}
	    }
	    sp -= in.arg - 1;
	    stack[sp - 1] = r;
	    continue;
	}
	case Code::JumpIfZero:
	    if (stack[--sp] == 0.0) {
		pc = in.arg - 1;
	    }
	    continue;
	case Code::JumpIfNonzero:
	    if (stack[--sp] != 0.0) {
		pc = in.arg - 1;
	    }
	    continue;
	case Code::Jump:
	    pc = in.arg - 1;
	    continue;
	}
	/* Arithmetic: the finite result replaces its operands. */
	if (!std::isfinite(r)) {
	    return EvalOutcome::Fallback;
	}
	if (onTop) {
	    stack[sp - 1] = r;
	} else {
	    stack[sp - 2] = r;
	    sp--;
	}
    }
    *value = stack[0];
    return EvalOutcome::Value;
}

}   /* namespace model */
}   /* namespace kivran */
