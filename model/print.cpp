/*
 * print.cpp --
 *
 *	Parsed expressions back to Tcl expression text (see print.h).
 *	Precedence is that of Tcl's expression grammar, in which the unary
 *	operators bind tighter than ** ("-2**2" is 4); an operand of ** or of
 *	a unary operator that is not a plain operand is parenthesised even
 *	where Tcl would not need it, so that no reader misreads it.
 */

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/builtins.h"
#include "model/operators.h"
#include "model/print.h"

namespace kivran {
namespace model {
namespace {

/*
 * A name that "$name" reads whole: letters, digits, underscores and
 * namespace separators "::".
 */
bool
IsPlainName(const std::string &name, std::size_t begin, std::size_t end)
{
    if (begin == end) {
	return false;
    }
    for (std::size_t i = begin; i < end; i++) {
	char c = name[i];
	if (c == ':') {
	    if (i + 1 >= end || name[i + 1] != ':') {
		return false;
	    }
	    i++;
	} else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
		|| (c >= '0' && c <= '9') || c == '_')) {
	    return false;
	}
    }
    return true;
}

/* An array index that "$a(index)" reads unchanged: no substitutions. */
bool
IsPlainIndex(const std::string &name, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; i++) {
	if (std::strchr("$[]\\(){}\"; \t\n\r", name[i]) != nullptr) {
	    return false;
	}
    }
    return true;
}

/* A variable reference: $name, $array(index) or ${name}. */
bool
PrintVar(const std::string &name, std::string &out)
{
    std::size_t open = name.find('(');
    if (IsPlainName(name, 0, name.size())
	    || (open != std::string::npos && name.back() == ')'
	    && IsPlainName(name, 0, open)
	    && IsPlainIndex(name, open + 1, name.size() - 1))) {
	out += '$';
	out += name;
	return true;
    }
    if (name.empty() || name.find_first_of("{}") != std::string::npos) {
	return false;
    }
    out += "${";
    out += name;
    out += '}';
    return true;
}

int
PrecedenceOf(const Expr &expr, std::int32_t n)
{
    const Node &node = expr.At(n);
    if (node.op == Op::Const) {
	bool negative = node.type == ValueType::Int ? node.intValue < 0
		: std::signbit(node.value);
	return negative ? PREC_UNARY : PREC_PRIMARY;
    }
    return OpFacts(node.op).precedence;
}

class Printer {
public:
    Printer(const Expr &e, const NameTable &n, std::string &o)
	: expr(e), names(n), out(o) {}

    bool Print(std::int32_t n);

private:
    /* Prints n, in parentheses when it binds less than least. */
    bool Operand(std::int32_t n, int least)
    {
	bool wrap = PrecedenceOf(expr, n) < least;
	if (wrap) {
	    out += '(';
	}
	bool ok = Print(n);
	if (wrap) {
	    out += ')';
	}
	return ok;
    }
    bool Leaf(const Node &node);

    const Expr &expr;
    const NameTable &names;
    std::string &out;
};

bool
Printer::Leaf(const Node &node)
{
    switch (node.op) {
    case Op::Const:
	if (node.type == ValueType::Int) {
	    out += std::to_string(node.intValue);
	    return true;
	}
	return FormatReal(node.value, out);
    case Op::State:
	return PrintVar(names.stateNames[static_cast<std::size_t>(node.index)],
		out);
    case Op::IndVar:
	return PrintVar(names.indVarName, out);
    default:
	return PrintVar(expr.vars[static_cast<std::size_t>(node.index)], out);
    }
}

bool
Printer::Print(std::int32_t n)
{
    const Node &node = expr.At(n);
    const OpInfo &op = OpFacts(node.op);
    switch (op.form) {
    case Form::Leaf:
	return Leaf(node);
    case Form::Call:
	out += Builtin(node.func).name;
	out += '(';
	for (int i = 0; i < node.count; i++) {
	    if (i > 0) {
		out += ", ";
	    }
	    if (!Print(expr.Kid(n, i))) {
		return false;
	    }
	}
	out += ')';
	return true;
    case Form::Ternary:
	/* ?: groups to the right: only the condition and then need care */
	if (!Operand(expr.Kid(n, 0), op.precedence + 1)) {
	    return false;
	}
	out += op.text;
	if (!Operand(expr.Kid(n, 1), op.precedence + 1)) {
	    return false;
	}
	out += ' ';
	out += kCondElse;
	out += ' ';
	return Operand(expr.Kid(n, 2), op.precedence);
    case Form::Prefix:
	/* no unary operator directly under another: "--$x" misleads */
	out += op.text;
	return Operand(expr.Kid(n, 0), op.precedence + 1);
    case Form::Infix:
	break;
    }
    /*
     * Grouping to the left, the right operand needs parentheses at the
     * same precedence; grouping to the right (**), the left operand is
     * kept plain.
     */
    bool left = op.assoc == Assoc::Left;
    if (!Operand(expr.Kid(n, 0), left ? op.precedence : PREC_PRIMARY)) {
	return false;
    }
    out += op.text;
    return Operand(expr.Kid(n, 1), left ? op.precedence + 1 : op.precedence);
}

}   /* namespace */

bool
FormatReal(double value, std::string &out)
{
    if (!std::isfinite(value)) {
	return false;
    }
    char buffer[40];
    for (int digits = 15; digits <= 17; digits++) {
	std::snprintf(buffer, sizeof(buffer), "%.*g", digits, value);
	if (std::strtod(buffer, nullptr) == value) {
	    break;
	}
    }
    out += buffer;
    if (std::strpbrk(buffer, ".e") == nullptr) {
	out += ".0";
    }
    return true;
}

bool
PrintExpr(const Expr &expr, std::int32_t n, const NameTable &names,
	std::string &out)
{
    Printer printer(expr, names, out);
    return printer.Print(n);
}

}   /* namespace model */
}   /* namespace kivran */
