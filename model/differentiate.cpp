/*
 * differentiate.cpp --
 *
 *	The derivative rules and the folding constructors of derivative
 *	nodes (see differentiate.h).  Folding is real arithmetic: constants
 *	combine as doubles, constants move to the front of products and
 *	negations into subtractions, so that a derivative reads as a person
 *	would write it and an identically zero entry is one constant 0.
 */

#include <cmath>
#include <vector>

#include "model/differentiate.h"

namespace kivran {
namespace model {
namespace {

/* The natural logarithm of 10, for d/dx log10(u) = u'/(u ln 10). */
constexpr double kLn10 = 2.302585092994045684017991454684364208;

using NodeId = std::int32_t;

/*
 *----------------------------------------------------------------------
 *
 * Builder --
 *
 *	The folding constructors.  Each returns an existing node where the
 *	result is one (x + 0, 1*x), a new real constant where all operands
 *	are constants, and otherwise a new node in a canonical shape.
 *
 *----------------------------------------------------------------------
 */

class Builder {
public:
    Builder(Expr &e, FuncMask *used) : expr(e), introduced(used) {}

    const Node &At(NodeId n) const { return expr.At(n); }
    NodeId Kid(NodeId n, int i) const { return expr.Kid(n, i); }
    bool IsConst(NodeId n) const { return At(n).op == Op::Const; }
    bool IsZero(NodeId n) const { return IsZeroNode(expr, n); }
    bool IsOne(NodeId n) const { return IsConst(n) && At(n).value == 1.0; }
    double Value(NodeId n) const { return At(n).value; }

    NodeId Real(double value) { return expr.AddConst(value); }
    /* The structural 0 and 1, one node each per differentiation. */
    NodeId Zero() { return zero != 0 ? zero : (zero = Real(0.0)); }
    NodeId One() { return one != 0 ? one : (one = Real(1.0)); }
    NodeId Make(Op op, std::initializer_list<NodeId> kids,
	    Func func = Func::Count);
    NodeId Call(Func func, std::initializer_list<NodeId> args);
    NodeId CallList(Func func, const std::vector<NodeId> &args);

    NodeId Neg(NodeId a);
    NodeId Add(NodeId a, NodeId b);
    NodeId Sub(NodeId a, NodeId b);
    NodeId Mul(NodeId a, NodeId b);
    NodeId Div(NodeId a, NodeId b);
    NodeId Pow(NodeId a, NodeId b, bool asCall = false);
    NodeId Cond(NodeId c, NodeId a, NodeId b);

private:
    /* c*x with a negative constant c. */
    bool IsNegativeProduct(NodeId n) const
    {
	return At(n).op == Op::Mul && IsConst(Kid(n, 0))
		&& Value(Kid(n, 0)) < 0.0;
    }
    bool IsNegativeConst(NodeId n) const
    {
	return IsConst(n) && Value(n) < 0.0;
    }

    Expr &expr;
    FuncMask *introduced;
    NodeId zero = 0;
    NodeId one = 0;
};

NodeId
Builder::Make(Op op, std::initializer_list<NodeId> kids, Func func)
{
    Node node;
    node.op = op;
    node.func = func;
    node.type = ResultType(expr, op, func, kids.begin(),
	    static_cast<int>(kids.size()));
    return expr.Add(node, kids.begin(), static_cast<int>(kids.size()));
}

NodeId
Builder::CallList(Func func, const std::vector<NodeId> &args)
{
    Node node;
    node.op = Op::Call;
    node.func = func;
    int count = static_cast<int>(args.size());
    node.type = ResultType(expr, Op::Call, func, args.data(), count);
    *introduced |= MaskOf(func);
    return expr.Add(node, args.data(), count);
}

NodeId
Builder::Call(Func func, std::initializer_list<NodeId> args)
{
    return CallList(func, std::vector<NodeId>(args));
}

NodeId
Builder::Neg(NodeId a)
{
    if (IsZero(a)) {
	return a;
    }
    if (IsConst(a)) {
	return Real(-Value(a));
    }
    if (At(a).op == Op::Neg) {
	return Kid(a, 0);
    }
    if (At(a).op == Op::Mul && IsConst(Kid(a, 0))) {
	return Mul(Real(-Value(Kid(a, 0))), Kid(a, 1));
    }
    return Make(Op::Neg, {a});
}

NodeId
Builder::Add(NodeId a, NodeId b)
{
    if (IsZero(a)) {
	return b;
    }
    if (IsZero(b)) {
	return a;
    }
    if (IsConst(a) && IsConst(b)) {
	return Real(Value(a) + Value(b));
    }
    if (At(b).op == Op::Neg) {
	return Sub(a, Kid(b, 0));
    }
    if (At(a).op == Op::Neg) {
	return Sub(b, Kid(a, 0));
    }
    if (IsNegativeConst(b) || IsNegativeProduct(b)) {
	return Sub(a, Neg(b));
    }
    return Make(Op::Add, {a, b});
}

NodeId
Builder::Sub(NodeId a, NodeId b)
{
    if (IsZero(b)) {
	return a;
    }
    if (IsZero(a)) {
	return Neg(b);
    }
    if (IsConst(a) && IsConst(b)) {
	return Real(Value(a) - Value(b));
    }
    if (At(b).op == Op::Neg) {
	return Add(a, Kid(b, 0));
    }
    if (IsNegativeConst(b) || IsNegativeProduct(b)) {
	return Add(a, Neg(b));
    }
    return Make(Op::Sub, {a, b});
}

NodeId
Builder::Mul(NodeId a, NodeId b)
{
    if (IsZero(a) || IsZero(b)) {
	return Zero();
    }
    if (IsOne(a)) {
	return b;
    }
    if (IsOne(b)) {
	return a;
    }
    if (IsConst(a) && IsConst(b)) {
	return Real(Value(a) * Value(b));
    }
    if (IsConst(b)) {
	return Mul(b, a);
    }
    if (IsConst(a)) {
	double c = Value(a);
	if (c == -1.0) {
	    return Neg(b);
	}
	if (At(b).op == Op::Neg) {
	    return Mul(Real(-c), Kid(b, 0));
	}
	if (At(b).op == Op::Mul && IsConst(Kid(b, 0))) {
	    return Mul(Real(c * Value(Kid(b, 0))), Kid(b, 1));
	}
    }
    if (At(b).op == Op::Neg) {
	/* u*-v: the sign goes out, where a sum can absorb it */
	return Neg(Mul(a, Kid(b, 0)));
    }
    return Make(Op::Mul, {a, b});
}

/*
 *----------------------------------------------------------------------
 *
 * Div --
 *
 *	u'/c keeps the division (correctly rounded, and as a person writes
 *	it); only a constant over a constant folds.  A division the
 *	derivative introduces must stay a real one where both operands may
 *	hold integers (u'/v with u' = $k and v = $m, or v the model's integer
 *	2: the model divided a double), so an integer constant divisor
 *	becomes a real one and an otherwise integer-capable numerator is
 *	multiplied by the real 1.0 first.
 *
 *----------------------------------------------------------------------
 */

NodeId
Builder::Div(NodeId a, NodeId b)
{
    if (IsZero(a)) {
	return Zero();
    }
    if (IsOne(b)) {
	return a;
    }
    if (IsConst(a) && IsConst(b) && Value(b) != 0.0) {
	return Real(Value(a) / Value(b));
    }
    if (IsConst(b) && At(b).type == ValueType::Int) {
	b = Real(Value(b));
    }
    if (At(a).type != ValueType::Double && At(b).type != ValueType::Double) {
	a = Make(Op::Mul, {One(), a});
    }
    return Make(Op::Div, {a, b});
}

/* a**b, or the call pow(a, b) (asCall), folded alike. */
NodeId
Builder::Pow(NodeId a, NodeId b, bool asCall)
{
    if (IsZero(b)) {
	return One();
    }
    if (IsOne(b)) {
	return a;
    }
    if (IsConst(a) && IsConst(b)) {
	return Real(std::pow(Value(a), Value(b)));
    }
    return asCall ? Call(Func::Pow, {a, b}) : Make(Op::Pow, {a, b});
}

NodeId
Builder::Cond(NodeId c, NodeId a, NodeId b)
{
    if (IsConst(a) && IsConst(b) && Value(a) == Value(b)) {
	return a;
    }
    return Make(Op::Cond, {c, a, b});
}

/*
 *----------------------------------------------------------------------
 *
 * Deriver --
 *
 *	One differentiation with respect to one state variable.  A subtree
 *	that does not mention the variable yields a structural zero at once
 *	and every rule short-cuts on zero operands, so the work and the new
 *	nodes are proportional to the part of the expression that depends
 *	on the variable.
 *
 *----------------------------------------------------------------------
 */

class Deriver {
public:
    Deriver(Expr &e, std::int32_t s, FuncMask *introduced)
	: b(e, introduced), state(s) {}

    NodeId D(NodeId n);

private:
    NodeId Kid(NodeId n, int i) const { return b.Kid(n, i); }
    NodeId Zero() { return b.Zero(); }
    NodeId Power(NodeId n, NodeId u, NodeId v);
    NodeId Extremum(NodeId n, bool isMin);
    NodeId Call(NodeId n);
    template <typename Rule> NodeId OfOne(NodeId n, Rule rule);
    template <typename Rule> NodeId OfTwo(NodeId n, Rule rule);
    NodeId LogOf(NodeId u);

    Builder b;
    std::int32_t state;
};

NodeId
Deriver::D(NodeId n)
{
    const Node &node = b.At(n);
    switch (node.op) {
    case Op::State:
	return node.index == state ? b.One() : Zero();
    case Op::Const:
    case Op::IndVar:
    case Op::Var:
	return Zero();
    case Op::Plus:
	return D(Kid(n, 0));
    case Op::Neg:
	return b.Neg(D(Kid(n, 0)));

    /* Piecewise constant: the derivative is 0 wherever one exists. */
    case Op::Not: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Eq: case Op::Ne: case Op::And: case Op::Or:
	return Zero();

    case Op::Add:
	return b.Add(D(Kid(n, 0)), D(Kid(n, 1)));
    case Op::Sub:
	return b.Sub(D(Kid(n, 0)), D(Kid(n, 1)));
    case Op::Mul: {
	NodeId u = Kid(n, 0), v = Kid(n, 1);
	NodeId du = D(u), dv = D(v);
	return b.Add(b.Mul(du, v), b.Mul(u, dv));
    }
    case Op::Div: {
	/* (u/v)' = u'/v - u v'/v^2 */
	NodeId u = Kid(n, 0), v = Kid(n, 1);
	NodeId du = D(u), dv = D(v);
	NodeId first = b.Div(du, v);
	if (b.IsZero(dv)) {
	    return first;
	}
	return b.Sub(first, b.Div(b.Mul(u, dv), b.Mul(v, v)));
    }
    case Op::Pow:
	return Power(n, Kid(n, 0), Kid(n, 1));
    case Op::Cond:
	return b.Cond(Kid(n, 0), D(Kid(n, 1)), D(Kid(n, 2)));
    case Op::Call:
	return Call(n);
    }
    return Zero();
}

/*
 *----------------------------------------------------------------------
 *
 * LogOf --
 *
 *	log(u), folded when u is a constant (a non-positive constant folds
 *	to a non-finite number, which the printer refuses).
 *
 *----------------------------------------------------------------------
 */

NodeId
Deriver::LogOf(NodeId u)
{
    if (b.IsConst(u)) {
	return b.Real(std::log(b.At(u).value));
    }
    return b.Call(Func::Log, {u});
}

/*
 *----------------------------------------------------------------------
 *
 * Power --
 *
 *	d(u^v) for u**v and pow(u, v), n being the power itself: v u^(v-1) u'
 *	for a constant exponent, u^v log(u) v' for a constant base, and
 *	u^v (v' log(u) + v u'/u) otherwise.  The lowered power is always the
 *	call pow(u, v-1): Tcl's ** fails for a zero base and a negative
 *	exponent ($y**0.5 is 0 at y = 0, but 0.0**-0.5 an error), where pow
 *	gives the pole its infinity, and otherwise computes the same double
 *	(a lowered exponent of 1 leaves u itself).  The lowered exponent is
 *	real, so it never becomes integer exponentiation.
 *
 *----------------------------------------------------------------------
 */

NodeId
Deriver::Power(NodeId n, NodeId u, NodeId v)
{
    NodeId du = D(u), dv = D(v);
    bool constBase = b.IsZero(du);
    bool constExponent = b.IsZero(dv);
    if (constBase && constExponent) {
	return Zero();
    }
    if (constExponent) {
	NodeId lowered = b.Sub(v, b.One());
	NodeId power = b.Pow(u, lowered, true);
	return b.Mul(b.Mul(v, power), du);
    }
    if (constBase) {
	return b.Mul(b.Mul(n, LogOf(u)), dv);
    }
    return b.Mul(n, b.Add(b.Mul(dv, LogOf(u)), b.Div(b.Mul(v, du), u)));
}

/*
 *----------------------------------------------------------------------
 *
 * Extremum --
 *
 *	min (max) returns the first argument strictly below (above) all
 *	before it, so its derivative is that argument's: a chain of ?: over
 *	the same comparisons, min(a, b)' = b < a ? b' : a'.
 *
 *----------------------------------------------------------------------
 */

NodeId
Deriver::Extremum(NodeId n, bool isMin)
{
    int count = b.At(n).count;
    std::vector<NodeId> seen{Kid(n, 0)};
    NodeId best = Kid(n, 0);
    NodeId d = D(best);
    for (int i = 1; i < count; i++) {
	NodeId arg = Kid(n, i);
	NodeId test = b.Make(isMin ? Op::Lt : Op::Gt, {arg, best});
	d = b.Cond(test, D(arg), d);
	if (i + 1 < count) {
	    seen.push_back(arg);
	    best = b.CallList(isMin ? Func::Min : Func::Max, seen);
	}
    }
    return d;
}

/* f(u) for a rule of one argument: rule(u, u'), 0 where u' is 0. */
template <typename Rule>
NodeId
Deriver::OfOne(NodeId n, Rule rule)
{
    NodeId u = Kid(n, 0);
    NodeId du = D(u);
    if (b.IsZero(du)) {
	return Zero();
    }
    return rule(u, du);
}

/* f(u, v) for a rule of two arguments: rule(u, v, u', v'). */
template <typename Rule>
NodeId
Deriver::OfTwo(NodeId n, Rule rule)
{
    NodeId u = Kid(n, 0), v = Kid(n, 1);
    NodeId du = D(u), dv = D(v);
    if (b.IsZero(du) && b.IsZero(dv)) {
	return Zero();
    }
    return rule(u, v, du, dv);
}

/*
 *----------------------------------------------------------------------
 *
 * Call --
 *
 *	The derivative of the call n by its function's rule.  The switch
 *	has no default: a function added without a rule stops the build.
 *
 *----------------------------------------------------------------------
 */

NodeId
Deriver::Call(NodeId n)
{
    using R = DerivRule;
    switch (Builtin(b.At(n).func).derivative) {
    case R::Abs:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Cond(b.Make(Op::Lt, {u, Zero()}), b.Neg(du), du);
	});
    case R::Acos:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Neg(b.Div(du,
		    b.Call(Func::Sqrt, {b.Sub(b.One(), b.Mul(u, u))})));
	});
    case R::Asin:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Div(du,
		    b.Call(Func::Sqrt, {b.Sub(b.One(), b.Mul(u, u))}));
	});
    case R::Atan:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Div(du, b.Add(b.One(), b.Mul(u, u)));
	});
    case R::Atan2:	/* atan2(u, v) is the angle of the point (v, u) */
	return OfTwo(n, [&](NodeId u, NodeId v, NodeId du, NodeId dv) {
	    return b.Div(b.Sub(b.Mul(v, du), b.Mul(u, dv)),
		    b.Add(b.Mul(u, u), b.Mul(v, v)));
	});
    case R::PiecewiseConstant:
	return OfOne(n, [&](NodeId, NodeId) { return Zero(); });
    case R::Cos:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Neg(b.Mul(b.Call(Func::Sin, {u}), du));
	});
    case R::Cosh:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Mul(b.Call(Func::Sinh, {u}), du);
	});
    case R::Identity:
	return OfOne(n, [&](NodeId, NodeId du) { return du; });
    case R::Exp:
	return OfOne(n, [&](NodeId, NodeId du) { return b.Mul(n, du); });
    case R::Fmod:	/* u - trunc(u/v) v, the quotient piecewise constant */
	return OfTwo(n, [&](NodeId u, NodeId v, NodeId du, NodeId dv) {
	    if (b.IsZero(dv)) {
		return du;
	    }
	    return b.Sub(du, b.Mul(b.Div(b.Sub(u, n), v), dv));
	});
    case R::Hypot:
	return OfTwo(n, [&](NodeId u, NodeId v, NodeId du, NodeId dv) {
	    return b.Div(b.Add(b.Mul(u, du), b.Mul(v, dv)), n);
	});
    case R::Log:
	return OfOne(n, [&](NodeId u, NodeId du) { return b.Div(du, u); });
    case R::Log10:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Div(du, b.Mul(u, b.Real(kLn10)));
	});
    case R::Maximum:
	return Extremum(n, false);
    case R::Minimum:
	return Extremum(n, true);
    case R::Power:
	return Power(n, Kid(n, 0), Kid(n, 1));
    case R::Sin:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Mul(b.Call(Func::Cos, {u}), du);
	});
    case R::Sinh:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Mul(b.Call(Func::Cosh, {u}), du);
	});
    case R::Sqrt:
	return OfOne(n, [&](NodeId, NodeId du) {
	    return b.Div(du, b.Mul(b.Real(2.0), n));
	});
    case R::Tan:
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Div(du, b.Pow(b.Call(Func::Cos, {u}), b.Real(2.0)));
	});
    case R::Tanh:	/* 1/cosh^2 keeps its accuracy where tanh is near 1 */
	return OfOne(n, [&](NodeId u, NodeId du) {
	    return b.Div(du, b.Pow(b.Call(Func::Cosh, {u}), b.Real(2.0)));
	});
    }
    return Zero();
}

}   /* namespace */

void
PrepareForDifferentiation(Expr &expr)
{
    for (std::size_t n = 1; n < expr.nodes.size(); n++) {
	Node &node = expr.nodes[n];
	if (node.op == Op::Const) {
	    continue;
	}
	const NodeId *kids = expr.kids.data() + node.first;
	node.type = ResultType(expr, node.op, node.func, kids, node.count);
    }
}

bool
IsZeroNode(const Expr &expr, std::int32_t n)
{
    const Node &node = expr.At(n);
    return node.op == Op::Const && node.value == 0.0;
}

std::int32_t
Differentiate(Expr &expr, std::int32_t state, FuncMask *introduced)
{
    Deriver deriver(expr, state, introduced);
    return deriver.D(expr.root);
}

std::int32_t
LinearCombination(Expr &expr, const std::int32_t *coefficients,
	const std::int32_t *terms, int count, std::int32_t extra)
{
    FuncMask none = 0;
    Builder b(expr, &none);
    NodeId sum = b.Zero();
    for (int i = 0; i < count; i++) {
	NodeId c = coefficients[i];
	/* -u*s reads as a subtraction: the sign goes out of the product */
	if (b.At(c).op == Op::Neg && !b.IsZero(sum)) {
	    sum = b.Sub(sum, b.Mul(b.Kid(c, 0), terms[i]));
	} else {
	    sum = b.Add(sum, b.Mul(c, terms[i]));
	}
    }
    return extra != 0 ? b.Add(sum, extra) : sum;
}

}   /* namespace model */
}   /* namespace kivran */
