/*
 * expr.cpp --
 *
 *	Building the parsed form (expr.h), and the one rule for the type of
 *	a node's value that the parser and the differentiator share.
 */

#include "model/builtins.h"
#include "model/expr.h"

namespace kivran {
namespace model {

// Appends nodes to an expression's flat arrays and works out the type of a node's value. The
// constant, unary and binary helpers fill in a Node and pass it to Add, which links the children,
// so these must be in the array before their parent. ResultType reads the children's stored types
// and returns the answer without storing it.
std::int32_t
Expr::Add(Node node, const std::int32_t *children, int count)
{
    // Taken before the pushes: with 5 entries in kids, two children land in kids[5] and kids[6].
    // The children array must not point into kids, which may reallocate.
    node.first = static_cast<std::int32_t>(kids.size());
    node.count = count;
    for (int k = 0; k < count; k++) {
	kids.push_back(children[k]);
    }
    nodes.push_back(node);
    return static_cast<std::int32_t>(nodes.size() - 1);
}

std::int32_t
Expr::AddConst(double value)
{
    Node node;
    node.op = Op::Const;
    node.type = ValueType::Double;
    node.value = value;
    return Add(node, nullptr, 0);
}

std::int32_t
Expr::AddIntConst(std::int64_t value)
{
    Node node;
    node.op = Op::Const;
    node.type = ValueType::Int;
    node.intValue = value;
    node.value = static_cast<double>(value);
    return Add(node, nullptr, 0);
}

std::int32_t
Expr::AddUnary(Op op, std::int32_t a)
{
    // The type stays at Node's default, Double, whatever the operand's type.
    Node node;
    node.op = op;
    return Add(node, &a, 1);
}

std::int32_t
Expr::AddBinary(Op op, std::int32_t a, std::int32_t b)
{
    Node node;
    node.op = op;
    std::int32_t children[2] = {a, b};
    return Add(node, children, 2);
}

std::int32_t
NameTable::StateIndex(const std::string &name) const
{
    // Hashes only names appended since the last lookup, so names already indexed must not change.
    // A repeat overwrites: x, y, x gives 2 for x.
    for (; indexed_ < stateNames.size(); indexed_++) {
	index_[stateNames[indexed_]] = static_cast<std::int32_t>(indexed_);
    }
    auto found = index_.find(name);
    return found != index_.end() ? found->second : -1;
}

std::int32_t
Expr::VarIndex(const std::string &name)
{
    // Compares exact spelling, so k and ::k get separate entries.
    for (std::size_t k = 0; k < vars.size(); k++) {
	if (vars[k] == name) {
	    return static_cast<std::int32_t>(k);
	}
    }
    vars.push_back(name);
    return static_cast<std::int32_t>(vars.size() - 1);
}

ValueType
ResultType(const Expr &expr, Op op, Func func, const std::int32_t *kids,
	int count)
{
    auto typeAt = [&](int i) { return expr.At(kids[i]).type; };
    switch (op) {
    case Op::Const:
    case Op::State:
    case Op::IndVar:
	return ValueType::Double;
    case Op::Var:
	return ValueType::Mixed;
    case Op::Neg:
    case Op::Plus:
	return typeAt(0);
    case Op::Not: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Eq: case Op::Ne: case Op::And: case Op::Or:
	return ValueType::Int;
    case Op::Cond:
	// The condition's type plays no part; an Int and a Double branch give Mixed.
	return typeAt(1) == typeAt(2) ? typeAt(1) : ValueType::Mixed;
    case Op::Call:
	if (Builtin(func).type == TypeRule::Double) {
	    return ValueType::Double;
	}
	for (int i = 1; i < count; i++) {
	    if (typeAt(i) != typeAt(0)) {
		return ValueType::Mixed;
	    }
	}
	return typeAt(0);
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
	break;
    }
    // Tested first because one Double operand settles it, even beside a Mixed one; Int with Mixed
    // stays Mixed.
    if (typeAt(0) == ValueType::Double || typeAt(1) == ValueType::Double) {
	return ValueType::Double;
    }
    return typeAt(0) == ValueType::Int && typeAt(1) == ValueType::Int
	    ? ValueType::Int : ValueType::Mixed;
}

}   /* namespace model */
}   /* namespace kivran */
