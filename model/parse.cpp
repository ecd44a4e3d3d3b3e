/*
 * parse.cpp --
 *
 *	The model compiler's front end: reads the text of one Tcl expression
 *	into the parsed form of expr.h, folds its constant parts with Tcl's
 *	own evaluator, and gives every node Tcl's type.  The
 *	parser follows Tcl's precedence for the operators it knows:
 *	    ?:  <  ||  <  &&  <  == !=  <  < <= > >=  <  + -  <  * / %
 *	    <  **  <  unary - + !
 *	where ** is right-associative and takes a unary operand on either
 *	side (-2**2 is 4).  Anything it does not follow exactly (command
 *	substitution, strings, braces, bitwise, shift and string operators,
 *	words such as true or eq, backslashes) refuses the expression, which
 *	then stays with Tcl.
 */

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/builtins.h"
#include "model/expr.h"
#include "model/operators.h"
#include "tclutil/interp_state.h"
#include "tclutil/obj_ref.h"

namespace kivran {
namespace model {

namespace {

/* Nesting of parentheses, calls and unary operators the parser accepts. */
constexpr int kMaxNesting = 64;

/*
 * Longest path from the root of a parsed form to a leaf (a sum of n terms
 * is a path of n nodes).  Folding, the program compiler, the
 * differentiator and the printer walk the form recursively, and the
 * parser itself recurses into the branches of ?: (a chain of n of them is
 * that deep): the bound keeps them all far from the end of the stack.
 * Deeper expressions are evaluated by Tcl.
 */
constexpr std::int32_t kMaxDepth = 1000;

/* The interpreter's object types, looked up by name (public API). */
struct TclTypes {
    const Tcl_ObjType *doubleType = Tcl_GetObjType("double");
    const Tcl_ObjType *intType = Tcl_GetObjType("int");
    const Tcl_ObjType *wideType = Tcl_GetObjType("wideInt");
};

bool
IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
	    || c == '\r';
}

bool
IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool
IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool
IsWordChar(char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '_';
}

/* A constant as the interpreter computed it. */
struct Folded {
    bool ok = false;		/* a number of a kind the form can hold */
    ValueType type = ValueType::Double;
    double value = 0.0;
    std::int64_t intValue = 0;
};

/*
 *----------------------------------------------------------------------
 *
 * ClassifyNumber --
 *
 *	Reads a value the interpreter produced as an integer that fits 64
 *	bits or as a double (infinities included).  Bignums, strings and
 *	booleans are not held by the form.
 *
 *----------------------------------------------------------------------
 */

Folded
ClassifyNumber(Tcl_Obj *value)
{
    static const TclTypes types;
    Folded folded;
    Tcl_WideInt wide = 0;
    /*
     * The conversion also accepts (and wraps) integers up to 2^64 - 1,
     * which the interpreter holds as bignums: only its own integer types
     * count.
     */
    if (Tcl_GetWideIntFromObj(nullptr, value, &wide) == TCL_OK
	    && value->typePtr != nullptr
	    && (value->typePtr == types.intType
		    || value->typePtr == types.wideType)) {
	folded.ok = true;
	folded.type = ValueType::Int;
	folded.intValue = static_cast<std::int64_t>(wide);
	folded.value = static_cast<double>(folded.intValue);
	return folded;
    }
    double number = 0.0;
    if (Tcl_GetDoubleFromObj(nullptr, value, &number) == TCL_OK
	    && types.doubleType != nullptr
	    && value->typePtr == types.doubleType) {
	folded.ok = true;
	folded.type = ValueType::Double;
	folded.value = number;
    }
    return folded;
}

/*
 *----------------------------------------------------------------------
 *
 * FastLiteral --
 *
 *	Reads a plain decimal literal without the interpreter: an integer of
 *	up to 18 digits with no leading zero, or a decimal fraction or
 *	exponent form whose integer part has no leading zero, converted by
 *	strtod (correctly rounded, as the interpreter's own conversion).
 *	Returns false for anything that needs a closer look (octal, hex,
 *	binary, huge integers, overflow, underflow to zero or to a subnormal,
 *	words such as Inf): the interpreter then reads it.
 *
 *----------------------------------------------------------------------
 */

bool
FastLiteral(const char *text, std::size_t length, Folded *out)
{
    if (length == 0 || length > 64) {
	return false;
    }
    std::size_t p = 0, intDigits = 0, fracDigits = 0;
    bool nonzeroMantissa = false;
    while (p < length && IsDigit(text[p])) {
	nonzeroMantissa |= text[p] != '0';
	p++;
	intDigits++;
    }
    if (intDigits > 1 && text[0] == '0') {
	return false;		/* octal in this Tcl, or an error */
    }
    bool isDouble = false;
    if (p < length && text[p] == '.') {
	isDouble = true;
	p++;
	while (p < length && IsDigit(text[p])) {
	    nonzeroMantissa |= text[p] != '0';
	    p++;
	    fracDigits++;
	}
    }
    if (intDigits + fracDigits == 0) {
	return false;
    }
    if (p < length && (text[p] == 'e' || text[p] == 'E')) {
	isDouble = true;
	p++;
	if (p < length && (text[p] == '+' || text[p] == '-')) {
	    p++;
	}
	std::size_t expDigits = 0;
	while (p < length && IsDigit(text[p])) {
	    p++;
	    expDigits++;
	}
	if (expDigits == 0 || expDigits > 4) {
	    return false;
	}
    }
    if (p != length) {
	return false;
    }

    char buffer[72];
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    if (!isDouble) {
	if (intDigits > 18) {
	    return false;
	}
	out->ok = true;
	out->type = ValueType::Int;
	out->intValue = std::strtoll(buffer, nullptr, 10);
	out->value = static_cast<double>(out->intValue);
	return true;
    }
    errno = 0;
    double value = std::strtod(buffer, nullptr);
    if (errno != 0 || !std::isfinite(value)
	    || (value == 0.0 && nonzeroMantissa)
	    || (value != 0.0 && !std::isnormal(value))) {
	return false;
    }
    out->ok = true;
    out->type = ValueType::Double;
    out->value = value;
    return true;
}

/*
 * The recursive-descent parser.  Each Parse routine returns the index of
 * the node it built, or 0 after a refusal (which stops everything).
 */
class Parser {
public:
    Parser(const char *text, std::size_t length, const NameTable &names,
	    Expr *out)
	: text_(text), length_(length), names_(names), e_(*out)
    {
    }

    ParseResult Run();

private:
    const char *text_;
    std::size_t length_;
    std::size_t pos_ = 0;
    const NameTable &names_;
    Expr &e_;
    ParseResult result_;
    int nesting_ = 0;
    std::int32_t branches_ = 0;	/* ?: whose branches are being read */
    std::vector<bool> constTree_;	/* per node: numbers and operators */
    std::vector<std::int32_t> depth_;	/* per node: longest path down */

    std::int32_t Refuse(Refusal why, bool hazard = true)
    {
	if (result_.refusal == Refusal::None) {
	    result_.refusal = why;
	}
	result_.scriptHazard |= hazard;
	return 0;
    }
    bool Refused() const { return result_.refusal != Refusal::None; }

    /*
     * A refusal that does not stop the parse: the rest of the text is
     * still read, so that the functions and variables the expression
     * uses are all known when Tcl has to evaluate it.
     */
    void Defer(Refusal why)
    {
	if (deferred_ == Refusal::None) {
	    deferred_ = why;
	}
    }
    Refusal deferred_ = Refusal::None;

    void SkipSpace()
    {
	while (pos_ < length_ && IsSpace(text_[pos_])) {
	    pos_++;
	}
    }
    char Peek(std::size_t ahead = 0) const
    {
	return pos_ + ahead < length_ ? text_[pos_ + ahead] : '\0';
    }
    bool Accept(const char *token);
    bool AcceptOperator(Form form, int precedence, Op *op);

    std::int32_t NewNode(Node node, const std::int32_t *kids, int count,
	    std::size_t start);
    std::int32_t Binary(Op op, std::int32_t a, std::int32_t b,
	    std::size_t start);

    std::int32_t ParseCond();
    std::int32_t ParseLevel(int level);
    std::int32_t ParsePow();
    std::int32_t ParseUnary();
    std::int32_t ParsePrimary();
    std::int32_t ParseNumber();
    std::int32_t ParseVariable();
    std::int32_t ParseCall();

    Folded FoldText(std::size_t start, std::size_t end, Refusal *why);
    void FoldConstants(std::int32_t n);
    bool Infer(ValueType varType);
};

/*
 *----------------------------------------------------------------------
 *
 * Accept --
 *
 *	Consumes the operator token at the current position, after white
 *	space.  "*" does not match the first half of "**", "<" not that of
 *	"<=" or "<<", and so on, so that each token is Tcl's.
 *
 *----------------------------------------------------------------------
 */

bool
Parser::Accept(const char *token)
{
    SkipSpace();
    std::size_t n = std::strlen(token);
    if (pos_ + n > length_ || std::memcmp(text_ + pos_, token, n) != 0) {
	return false;
    }
    char next = Peek(n);
    if (n == 1) {
	char c = token[0];
	if ((c == '*' && next == '*') || (c == '<' && (next == '=' || next == '<'))
		|| (c == '>' && (next == '=' || next == '>'))
		|| (c == '&' && next == '&') || (c == '|' && next == '|')
		|| (c == '!' && next == '=')) {
	    return false;
	}
    }
    pos_ += n;
    return true;
}

/* Consumes the token of an operator of that form and precedence. */
bool
Parser::AcceptOperator(Form form, int precedence, Op *op)
{
    for (int k = 0; k < kOpCount; k++) {
	const OpInfo &info = OpFacts(static_cast<Op>(k));
	if (info.form == form && info.precedence == precedence
		&& Accept(info.token)) {
	    *op = info.op;
	    return true;
	}
    }
    return false;
}

std::int32_t
Parser::NewNode(Node node, const std::int32_t *kids, int count,
	std::size_t start)
{
    node.textStart = static_cast<std::int32_t>(start);
    node.textEnd = static_cast<std::int32_t>(pos_);
    std::int32_t depth = 1;
    for (int k = 0; k < count; k++) {
	depth = std::max(depth, depth_[Pos(kids[k])] + 1);
    }
    if (depth > kMaxDepth) {
	return Refuse(Refusal::TooDeep);
    }
    bool constant = node.op == Op::Const;
    if (node.op != Op::Call && node.op != Op::Const && count > 0) {
	constant = true;
	for (int k = 0; k < count; k++) {
	    constant = constant && constTree_[Pos(kids[k])];
	}
    }
    std::int32_t index = e_.Add(node, kids, count);
    constTree_.resize(e_.nodes.size(), false);
    constTree_[Pos(index)] = constant;
    depth_.resize(e_.nodes.size(), 0);
    depth_[Pos(index)] = depth;
    return index;
}

std::int32_t
Parser::Binary(Op op, std::int32_t a, std::int32_t b, std::size_t start)
{
    Node node;
    node.op = op;
    std::int32_t kids[2] = {a, b};
    return NewNode(node, kids, 2, start);
}

std::int32_t
Parser::ParseCond()
{
    SkipSpace();
    std::size_t start = pos_;
    std::int32_t cond = ParseLevel(PREC_OR);
    if (cond == 0 || !Accept(OpFacts(Op::Cond).token)) {
	return cond;
    }
    if (++branches_ > kMaxDepth) {
	return Refuse(Refusal::TooDeep);
    }
    std::int32_t yes = ParseCond();
    if (yes == 0) {
	return 0;
    }
    if (!Accept(kCondElse)) {
	return Refuse(Refusal::Syntax);
    }
    std::int32_t no = ParseCond();
    branches_--;
    if (no == 0) {
	return 0;
    }
    Node node;
    node.op = Op::Cond;
    std::int32_t kids[3] = {cond, yes, no};
    return NewNode(node, kids, 3, start);
}

/*
 * The left-associative binary operators, a level of precedence at a time
 * from || to * / (the level after is **).  At the level of * and /, %
 * is read too: a % of constants is folded by Tcl like any constant part
 * (it is built as a division node that folding replaces), any other % is
 * integer arithmetic.
 */
std::int32_t
Parser::ParseLevel(int level)
{
    if (level == PREC_POW) {
	return ParsePow();
    }
    SkipSpace();
    std::size_t start = pos_;
    std::int32_t a = ParseLevel(level + 1);
    while (a != 0) {
	bool modulo = level == PREC_MUL && Accept(kModuloToken);
	Op op = Op::Div;
	if (!modulo && !AcceptOperator(Form::Infix, level, &op)) {
	    break;
	}
	std::int32_t b = ParseLevel(level + 1);
	if (b == 0) {
	    return 0;
	}
	a = Binary(op, a, b, start);
	if (modulo && !constTree_[Pos(a)]) {
	    Defer(Refusal::IntegerArithmetic);
	}
    }
    return a;
}

std::int32_t
Parser::ParsePow()
{
    SkipSpace();
    std::size_t start = pos_;
    std::int32_t a = ParseUnary();
    if (a == 0 || !Accept(OpFacts(Op::Pow).token)) {
	return a;
    }
    if (++nesting_ > kMaxNesting) {
	return Refuse(Refusal::TooDeep);
    }
    std::int32_t b = ParsePow();
    nesting_--;
    return b == 0 ? 0 : Binary(Op::Pow, a, b, start);
}

std::int32_t
Parser::ParseUnary()
{
    SkipSpace();
    std::size_t start = pos_;
    Op op;
    if (!AcceptOperator(Form::Prefix, PREC_UNARY, &op)) {
	return Peek() == '~' ? Refuse(Refusal::Syntax) : ParsePrimary();
    }
    if (++nesting_ > kMaxNesting) {
	return Refuse(Refusal::TooDeep);
    }
    std::int32_t a = ParseUnary();
    nesting_--;
    if (a == 0) {
	return 0;
    }
    Node node;
    node.op = op;
    return NewNode(node, &a, 1, start);
}

std::int32_t
Parser::ParsePrimary()
{
    SkipSpace();
    char c = Peek();
    if (c == '(') {
	pos_++;
	if (++nesting_ > kMaxNesting) {
	    return Refuse(Refusal::TooDeep);
	}
	std::int32_t inner = ParseCond();
	nesting_--;
	if (inner == 0) {
	    return 0;
	}
	if (!Accept(")")) {
	    return Refuse(Refusal::Syntax);
	}
	return inner;
    }
    if (c == '$') {
	return ParseVariable();
    }
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
	return ParseNumber();
    }
    if (IsAlpha(c)) {
	return ParseCall();
    }
    if (c == '[') {
	return Refuse(Refusal::CommandSubstitution);
    }
    if (c == '\0' && pos_ >= length_) {
	return Refuse(Refusal::Empty);
    }
    return Refuse(Refusal::Syntax);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseNumber --
 *
 *	A numeric literal: the longest run of letters, digits, dots and
 *	underscores, with a sign after the exponent letter of a decimal
 *	number.  Plain decimal forms are read here; every other form goes to
 *	the interpreter, which either reads it as Tcl does or refuses it.
 *
 *----------------------------------------------------------------------
 */

std::int32_t
Parser::ParseNumber()
{
    std::size_t start = pos_;
    bool decimal = !(Peek() == '0' && IsAlpha(Peek(1)));
    while (pos_ < length_) {
	char c = text_[pos_];
	if (IsWordChar(c) || c == '.') {
	    pos_++;
	} else if ((c == '+' || c == '-') && decimal
		&& (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')
		&& IsDigit(Peek(1))) {
	    pos_++;
	} else {
	    break;
	}
    }
    Folded folded;
    if (!FastLiteral(text_ + start, pos_ - start, &folded)) {
	Refusal why = Refusal::None;
	folded = FoldText(start, pos_, &why);
	if (why != Refusal::None) {
	    Defer(why);
	}
    }
    Node node;
    node.op = Op::Const;
    node.type = folded.type;
    node.value = folded.value;
    node.intValue = folded.intValue;
    return NewNode(node, nullptr, 0, start);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseVariable --
 *
 *	$name, $ns::name, $name(index) with an index free of substitutions,
 *	or ${name}.  The name is matched against the state variables (the
 *	last of equal names, which is the value a run leaves there), then
 *	the independent variable; anything else is an other variable.
 *
 *----------------------------------------------------------------------
 */

std::int32_t
Parser::ParseVariable()
{
    std::size_t start = pos_;
    pos_++;
    std::string name;
    if (Peek() == '{') {
	std::size_t close = pos_ + 1;
	while (close < length_ && text_[close] != '}') {
	    close++;
	}
	if (close >= length_ || close == pos_ + 1) {
	    return Refuse(Refusal::Syntax);
	}
	name.assign(text_ + pos_ + 1, close - pos_ - 1);
	pos_ = close + 1;
    } else {
	std::size_t begin = pos_;
	while (pos_ < length_) {
	    if (IsWordChar(text_[pos_])) {
		pos_++;
	    } else if (text_[pos_] == ':' && Peek(1) == ':') {
		while (Peek() == ':') {
		    pos_++;
		}
	    } else {
		break;
	    }
	}
	if (pos_ == begin) {
	    return Refuse(Refusal::Syntax);
	}
	if (Peek() == '(') {
	    std::size_t close = pos_ + 1;
	    while (close < length_ && text_[close] != ')') {
		char c = text_[close];
		if (c == '$' || c == '[' || c == '\\' || c == '(' || c == '"'
			|| c == '{' || c == '}') {
		    return Refuse(Refusal::Syntax);
		}
		close++;
	    }
	    if (close >= length_) {
		return Refuse(Refusal::Syntax);
	    }
	    pos_ = close + 1;
	}
	name.assign(text_ + begin, pos_ - begin);
    }

    Node node;
    node.type = ValueType::Double;
    node.op = Op::Var;
    std::int32_t state = names_.StateIndex(name);
    if (state >= 0) {
	node.op = Op::State;
	node.index = state;
    }
    if (node.op == Op::Var && name == names_.indVarName) {
	node.op = Op::IndVar;
    }
    if (node.op == Op::Var) {
	node.type = ValueType::Mixed;
	node.index = e_.VarIndex(name);
    }
    return NewNode(node, nullptr, 0, start);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseCall --
 *
 *	name(arg, ...) for a built-in name, the parenthesis right after the
 *	name.  Other words (true, eq, Inf, a user's function) are refused;
 *	a user's function may run script.
 *
 *----------------------------------------------------------------------
 */

std::int32_t
Parser::ParseCall()
{
    std::size_t start = pos_;
    while (pos_ < length_ && IsWordChar(text_[pos_])) {
	pos_++;
    }
    std::size_t nameEnd = pos_;
    if (Peek() != '(') {
	return Refuse(Refusal::Syntax);
    }
    Func func;
    if (!LookupBuiltin(text_ + start, nameEnd - start, &func)) {
	return Refuse(Refusal::UnknownFunction);
    }
    pos_++;
    if (++nesting_ > kMaxNesting) {
	return Refuse(Refusal::TooDeep);
    }
    std::vector<std::int32_t> args;
    SkipSpace();
    if (Peek() != ')') {
	for (;;) {
	    std::int32_t arg = ParseCond();
	    if (arg == 0) {
		return 0;
	    }
	    args.push_back(arg);
	    if (!Accept(",")) {
		break;
	    }
	}
    }
    nesting_--;
    if (!Accept(")")) {
	return Refuse(Refusal::Syntax);
    }
    const BuiltinInfo &info = Builtin(func);
    int count = static_cast<int>(args.size());
    if (count < info.minArgs || (info.maxArgs >= 0 && count > info.maxArgs)) {
	Defer(Refusal::FunctionArity);
    }
    Node node;
    node.op = Op::Call;
    node.func = func;
    return NewNode(node, args.data(), count, start);
}

/*
 *----------------------------------------------------------------------
 *
 * FoldText --
 *
 *	Evaluates text_[start, end) with the interpreter's expression
 *	evaluator.  A failure sets *why: the expression must stay with Tcl,
 *	which reports the failure whenever the part is evaluated (or never,
 *	in an untaken branch).
 *
 *----------------------------------------------------------------------
 */

Folded
Parser::FoldText(std::size_t start, std::size_t end, Refusal *why)
{
    /*
     * A constant part holds only numbers and operators, which no script
     * can redefine, so any interpreter computes it as the script's own
     * would; a failing one (08, 1/0) must not set the script's
     * ::errorCode and ::errorInfo nor fire their traces.
     */
    Tcl_Interp *interp = tclutil::PrivateInterp();
    tclutil::ObjRef text(Tcl_NewStringObj(text_ + start,
	    static_cast<Tcl_Size>(end - start)));
    Tcl_Obj *value = nullptr;
    Folded folded;
    if (Tcl_ExprObj(interp, text.get(), &value) == TCL_OK) {
	folded = ClassifyNumber(value);
	Tcl_DecrRefCount(value);
	if (!folded.ok) {
	    *why = Refusal::ConstantNotNumber;
	}
    } else {
	*why = Refusal::ConstantError;
    }
    return folded;
}

/*
 *----------------------------------------------------------------------
 *
 * FoldConstants --
 *
 *	Replaces every largest subtree of numbers and operators below node n
 *	by its value as Tcl computes it.  A sign applied to a number is
 *	applied here (Tcl negates an integer or a double exactly so); every
 *	other constant operation is left to the interpreter.
 *
 *----------------------------------------------------------------------
 */

void
Parser::FoldConstants(std::int32_t n)
{
    Node &node = e_.nodes[Pos(n)];
    if (node.op == Op::Const || Refused()) {
	return;
    }
    if (!constTree_[Pos(n)]) {
	for (int k = 0; k < node.count; k++) {
	    FoldConstants(e_.Kid(n, k));
	}
	return;
    }
    Folded folded;
    const Node *kid = node.count == 1 ? &e_.nodes[Pos(e_.Kid(n, 0))] : nullptr;
    if (kid != nullptr && kid->op == Op::Const
	    && (node.op == Op::Plus || node.op == Op::Neg)
	    && !(kid->type == ValueType::Int
		    && kid->intValue == std::numeric_limits<std::int64_t>::min())) {
	folded.ok = true;
	folded.type = kid->type;
	bool negate = node.op == Op::Neg;
	folded.intValue = negate ? -kid->intValue : kid->intValue;
	folded.value = folded.type == ValueType::Int
		? static_cast<double>(folded.intValue)
		: negate ? -kid->value : kid->value;
    } else {
	Refusal why = Refusal::None;
	folded = FoldText(static_cast<std::size_t>(node.textStart),
		static_cast<std::size_t>(node.textEnd), &why);
	if (why != Refusal::None) {
	    Refuse(why, false);
	    return;
	}
    }
    node.op = Op::Const;
    node.type = folded.type;
    node.value = folded.value;
    node.intValue = folded.intValue;
    node.count = 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Infer --
 *
 *	Gives every node reachable from the root Tcl's type, with other
 *	variables of type varType, and refuses the first operation whose
 *	value would be Tcl's integer arithmetic or would need an integer the
 *	native form does not carry exactly.  Returns false on a refusal
 *	(left in result_ only when varType is Double).
 *
 *----------------------------------------------------------------------
 */

bool
Parser::Infer(ValueType varType)
{
    std::vector<bool> reached(e_.nodes.size(), false);
    reached[Pos(e_.root)] = true;
    for (std::size_t n = e_.nodes.size(); n-- > 1;) {
	if (!reached[n]) {
	    continue;
	}
	const Node &node = e_.nodes[n];
	for (int k = 0; k < node.count; k++) {
	    reached[Pos(e_.Kid(static_cast<std::int32_t>(n), k))]
		    = true;
	}
    }

    Refusal refusal = Refusal::None;
    for (std::size_t n = 1; n < e_.nodes.size() && refusal == Refusal::None;
	    n++) {
	if (!reached[n]) {
	    continue;
	}
	Node &node = e_.nodes[n];
	if (node.op == Op::Const) {
	    if (node.type == ValueType::Int
		    && (node.intValue > kMaxExactInt
			    || node.intValue < -kMaxExactInt)) {
		refusal = Refusal::BigInteger;
	    } else if (!std::isfinite(node.value)) {
		refusal = Refusal::ConstantNotNumber;
	    }
	    continue;
	}
	node.type = node.op == Op::Var ? varType : ResultType(e_, node.op,
		node.func, e_.kids.data() + node.first, node.count);
	if (OpFacts(node.op).arithmetic && node.type != ValueType::Double) {
	    refusal = Refusal::IntegerArithmetic;
	}
    }
    if (refusal != Refusal::None) {
	if (varType == ValueType::Double) {
	    Refuse(refusal, false);
	}
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Parser::Run --
 *
 *	Parses the whole text, folds it, and types it twice: with other
 *	variables as doubles (whether it compiles at all) and as possibly
 *	integers (whether it stays exact when they hold integers).
 *
 *----------------------------------------------------------------------
 */

ParseResult
Parser::Run()
{
    /* The common case of a Jacobian entry: one plain number. */
    std::size_t begin = 0, end = length_;
    while (begin < end && IsSpace(text_[begin])) {
	begin++;
    }
    while (end > begin && IsSpace(text_[end - 1])) {
	end--;
    }
    Folded literal;
    if (FastLiteral(text_ + begin, end - begin, &literal)) {
	Node node;
	node.op = Op::Const;
	node.type = literal.type;
	node.value = literal.value;
	node.intValue = literal.intValue;
	node.textStart = static_cast<std::int32_t>(begin);
	node.textEnd = static_cast<std::int32_t>(end);
	e_.root = e_.Add(node, nullptr, 0);
	result_.constant = true;
	result_.intVarsOk = true;
	result_.complete = true;
	return result_;
    }

    constTree_.assign(e_.nodes.size(), false);
    depth_.assign(e_.nodes.size(), 0);
    std::int32_t root = ParseCond();
    SkipSpace();
    if (root != 0 && pos_ != length_) {
	Refuse(Refusal::Syntax);
    }
    if (Refused()) {
	return result_;
    }
    e_.root = root;
    result_.complete = true;
    if (deferred_ != Refusal::None) {
	Refuse(deferred_, false);
	return result_;
    }

    if (constTree_[Pos(root)]) {
	/*
	 * The whole expression is constant.  Its value is what Tcl's own
	 * conversion to a double gives; when folding cannot hold the value
	 * (a bignum), that conversion is asked for directly.
	 */
	FoldConstants(root);
	Node &node = e_.nodes[Pos(root)];
	if (Refused()) {
	    tclutil::ObjRef text(Tcl_NewStringObj(text_,
		    static_cast<Tcl_Size>(length_)));
	    double value = 0.0;
	    int code = Tcl_ExprDoubleObj(tclutil::PrivateInterp(), text.get(),
		    &value);
	    if (code != TCL_OK) {
		return result_;
	    }
	    result_.refusal = Refusal::None;
	    node.op = Op::Const;
	    node.type = ValueType::Double;
	    node.count = 0;
	    node.value = value;
	}
	result_.constant = true;
	result_.intVarsOk = true;
	return result_;
    }

    FoldConstants(root);
    if (Refused() || !Infer(ValueType::Double)) {
	return result_;
    }
    result_.intVarsOk = Infer(ValueType::Mixed);
    Infer(ValueType::Double);
    return result_;
}

}   /* namespace */

ParseResult
ParseExpressionText(Tcl_Interp *interp, const char *text, std::size_t length,
	const NameTable &names, Expr *out)
{
    static_cast<void>(interp);	/* untouched: folding has its own */
    for (std::size_t k = 0; k < length; k++) {
	if (text[k] == '[') {
	    ParseResult refused;
	    refused.refusal = Refusal::CommandSubstitution;
	    refused.scriptHazard = true;
	    return refused;
	}
    }
    Parser parser(text, length, names, out);
    return parser.Run();
}

ParseResult
ParseExpression(Tcl_Interp *interp, Tcl_Obj *exprObj, const NameTable &names,
	Expr *out)
{
    Tcl_Size length = 0;
    const char *text = Tcl_GetStringFromObj(exprObj, &length);
    return ParseExpressionText(interp, text, static_cast<std::size_t>(length),
	    names, out);
}

/*
 *----------------------------------------------------------------------
 *
 * PlainNumber --
 *
 *	See expr.h.  A value counts as an integer when the interpreter reads
 *	it as one (so "017" is 15 and "0x10" 16, as in an expression).
 *
 *----------------------------------------------------------------------
 */

bool
PlainNumber(Tcl_Obj *value, ValueType *type, double *number,
	std::int64_t *integer)
{
    Folded folded = ClassifyNumber(value);
    if (!folded.ok || !std::isfinite(folded.value)
	    || (folded.type == ValueType::Int
		    && (folded.intValue > kMaxExactInt
			    || folded.intValue < -kMaxExactInt))) {
	return false;
    }
    *type = folded.type;
    *number = folded.value;
    *integer = folded.intValue;
    return true;
}

}   /* namespace model */
}   /* namespace kivran */
