/*
 * builtins.cpp --
 *
 *	The table of built-in math functions and the check that a name still
 *	resolves to the interpreter's own function (see builtins.h).
 *
 *	The interpreter computes each of these functions of doubles by one
 *	call of the C library (abs of a double by its magnitude, min and max
 *	by comparison), then turns a NaN into an error; the evaluator here
 *	makes the same calls and leaves every non-finite value to Tcl.
 */

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/builtins.h"
#include "tclutil/interp_state.h"
#include "tclutil/keywords.h"
#include "tclutil/obj_ref.h"

namespace kivran {
namespace model {
namespace {

/* The C library's routine of that name, as the interpreter calls it. */
constexpr double (*C1(double (*fn)(double)))(double)
{
    return fn;
}
constexpr double (*C2(double (*fn)(double, double)))(double, double)
{
    return fn;
}

constexpr TypeRule kDouble = TypeRule::Double;
constexpr TypeRule kOfArgs = TypeRule::OfArguments;
constexpr FuncOrigin kTcl = FuncOrigin::Tcl;

/*
 * The functions.  Adding one: its value in enum Func, its row here, its
 * case in the differentiator's switch on DerivRule and, where Tcl has no
 * such function, FuncOrigin::Package (the package then defines its
 * command).
 */
constexpr BuiltinInfo builtins[] = {
    {Func::Abs, "abs", FuncKind::Unary, 1, 1, C1(::fabs), nullptr,
	kOfArgs, DerivRule::Abs, kTcl},
    {Func::Acos, "acos", FuncKind::Unary, 1, 1, C1(::acos), nullptr,
	kDouble, DerivRule::Acos, kTcl},
    {Func::Asin, "asin", FuncKind::Unary, 1, 1, C1(::asin), nullptr,
	kDouble, DerivRule::Asin, kTcl},
    {Func::Atan, "atan", FuncKind::Unary, 1, 1, C1(::atan), nullptr,
	kDouble, DerivRule::Atan, kTcl},
    {Func::Atan2, "atan2", FuncKind::Binary, 2, 2, nullptr, C2(::atan2),
	kDouble, DerivRule::Atan2, kTcl},
    {Func::Ceil, "ceil", FuncKind::Unary, 1, 1, C1(::ceil), nullptr,
	kDouble, DerivRule::PiecewiseConstant, kTcl},
    {Func::Cos, "cos", FuncKind::Unary, 1, 1, C1(::cos), nullptr,
	kDouble, DerivRule::Cos, kTcl},
    {Func::Cosh, "cosh", FuncKind::Unary, 1, 1, C1(::cosh), nullptr,
	kDouble, DerivRule::Cosh, kTcl},
    {Func::Double, "double", FuncKind::Identity, 1, 1, nullptr, nullptr,
	kDouble, DerivRule::Identity, kTcl},
    {Func::Exp, "exp", FuncKind::Unary, 1, 1, C1(::exp), nullptr,
	kDouble, DerivRule::Exp, kTcl},
    {Func::Floor, "floor", FuncKind::Unary, 1, 1, C1(::floor), nullptr,
	kDouble, DerivRule::PiecewiseConstant, kTcl},
    {Func::Fmod, "fmod", FuncKind::Binary, 2, 2, nullptr, C2(::fmod),
	kDouble, DerivRule::Fmod, kTcl},
    {Func::Hypot, "hypot", FuncKind::Binary, 2, 2, nullptr, C2(::hypot),
	kDouble, DerivRule::Hypot, kTcl},
    {Func::Log, "log", FuncKind::Unary, 1, 1, C1(::log), nullptr,
	kDouble, DerivRule::Log, kTcl},
    {Func::Log10, "log10", FuncKind::Unary, 1, 1, C1(::log10), nullptr,
	kDouble, DerivRule::Log10, kTcl},
    {Func::Max, "max", FuncKind::Maximum, 1, -1, nullptr, nullptr,
	kOfArgs, DerivRule::Maximum, kTcl},
    {Func::Min, "min", FuncKind::Minimum, 1, -1, nullptr, nullptr,
	kOfArgs, DerivRule::Minimum, kTcl},
    {Func::Pow, "pow", FuncKind::Binary, 2, 2, nullptr, C2(::pow),
	kDouble, DerivRule::Power, kTcl},
    {Func::Sin, "sin", FuncKind::Unary, 1, 1, C1(::sin), nullptr,
	kDouble, DerivRule::Sin, kTcl},
    {Func::Sinh, "sinh", FuncKind::Unary, 1, 1, C1(::sinh), nullptr,
	kDouble, DerivRule::Sinh, kTcl},
    {Func::Sqrt, "sqrt", FuncKind::Unary, 1, 1, C1(::sqrt), nullptr,
	kDouble, DerivRule::Sqrt, kTcl},
    {Func::Tan, "tan", FuncKind::Unary, 1, 1, C1(::tan), nullptr,
	kDouble, DerivRule::Tan, kTcl},
    {Func::Tanh, "tanh", FuncKind::Unary, 1, 1, C1(::tanh), nullptr,
	kDouble, DerivRule::Tanh, kTcl},
};

constexpr int kFuncCount = static_cast<int>(Func::Count);

/* Each row stands at its own place and has no routine of another kind.
 * (That it has the routine of its own kind is checked by the model tests:
 * whether the address of a library function is null is no constant when
 * the undefined-behaviour sanitizer keeps null-pointer checks.) */
constexpr bool
RowsInOrder()
{
    for (int f = 0; f < kFuncCount; f++) {
	const BuiltinInfo &row = builtins[f];
	bool fnOk = row.kind == FuncKind::Unary ? row.fn2 == nullptr
		: row.kind == FuncKind::Binary ? row.fn1 == nullptr
		: row.fn1 == nullptr && row.fn2 == nullptr;
	bool packageOk = row.origin == FuncOrigin::Tcl
		|| row.kind == FuncKind::Unary || row.kind == FuncKind::Binary;
	if (static_cast<int>(row.func) != f || !fnOk || !packageOk) {
	    return false;
	}
    }
    return true;
}

static_assert(sizeof(builtins) / sizeof(builtins[0])
	== static_cast<std::size_t>(Func::Count),
	"one table entry per function");
static_assert(RowsInOrder(), "the rows follow enum Func, none with a C"
	" routine of another kind (a package function is Unary or Binary)");

/* The commands of enum CoreCommand, in its order. */
constexpr tclutil::Keyword<CoreCommand> coreNames[] = {
    {"::trace", CoreCommand::Trace},
    {"::tcl::info::args", CoreCommand::InfoArgs},
    {"::tcl::info::body", CoreCommand::InfoBody},
    {nullptr, {}}
};
static_assert(tclutil::KeywordsInOrder(coreNames),
	"core commands in the order of CoreCommand");
constexpr int kCoreCount = sizeof(coreNames) / sizeof(coreNames[0]) - 1;

/* The client data of a package function's command: its row. */
void *
PackageClientData(int f)
{
    return const_cast<BuiltinInfo *>(&builtins[f]);
}

/* Name of the command a function call resolves to. */
void
CommandName(Func func, char *buffer, std::size_t size)
{
    const char *prefix = "tcl::mathfunc::";
    std::size_t used = std::strlen(prefix);
    std::memcpy(buffer, prefix, used);
    const char *name = builtins[static_cast<int>(func)].name;
    std::size_t length = std::strlen(name);
    if (used + length + 1 > size) {
	length = size - used - 1;
    }
    std::memcpy(buffer + used, name, length);
    buffer[used + length] = '\0';
}

/*
 * The built-ins as a fresh interpreter has them before its script library
 * runs: the command procedure and client data of each C command (a
 * function the library defines, min and max, has an empty record), and
 * the implementations of the core commands.
 */
/*
 * The commands that the library's min and max call, as their bodies name
 * them (the function double through expr): a body runs them as its own
 * namespace resolves them, so a script that defines ::tcl::mathfunc::llength
 * or redefines ::set changes what min and max do in Tcl.
 */
const char *const procCommandNames[] = {
    "if", "llength", "return", "set", "foreach", "catch", "expr",
    "tcl::mathfunc::double"
};
constexpr int kProcCommandCount =
	sizeof(procCommandNames) / sizeof(procCommandNames[0]);

struct Reference {
    Tcl_CmdInfo info[kFuncCount];
    Tcl_CmdInfo core[kCoreCount];
    Tcl_CmdInfo procCommands[kProcCommandCount];	/* from ::tcl::mathfunc */
};

/*
 * The functions that the interpreter's script library defines as
 * procedures (init.tcl), by argument list and body.  Known: the texts of
 * the library as Tcl 8.6 ships it, which a procedure of that name must
 * match word for word; library: the texts as a fresh interpreter with its
 * script library has them, looked up only for a procedure that differs
 * from the known text (another Tcl release).
 */
struct LibraryProcs {
    std::string args[kFuncCount];
    std::string body[kFuncCount];
    bool isProc[kFuncCount];
};

/*
 * The body of the library's min (sign "<", start "Inf") or max (">",
 * "-Inf"), as `info body` gives it.
 */
std::string
KnownMinMaxBody(const char *name, const char *less, const char *start)
{
    return std::string("\n"
	    "\t    if {![llength $args]} {\n"
	    "\t\treturn -code error  \"not enough arguments to math function "
	    "\\\"") + name + "\\\"\"\n"
	    "\t    }\n"
	    "\t    set val " + start + "\n"
	    "\t    foreach arg $args {\n"
	    "\t\t# This will handle forcing the numeric value without\n"
	    "\t\t# ruining the internal type of a numeric object\n"
	    "\t\tif {[catch {expr {double($arg)}} err]} {\n"
	    "\t\t    return -code error $err\n"
	    "\t\t}\n"
	    "\t\tif {$arg " + less + " $val} {set val $arg}\n"
	    "\t    }\n"
	    "\t    return $val\n"
	    "\t";
}

LibraryProcs
KnownLibraryProcs()
{
    LibraryProcs known;
    for (int f = 0; f < kFuncCount; f++) {
	known.isProc[f] = false;
    }
    int min = static_cast<int>(Func::Min), max = static_cast<int>(Func::Max);
    known.isProc[min] = known.isProc[max] = true;
    known.args[min] = known.args[max] = "args";
    known.body[min] = KnownMinMaxBody("min", "<", "Inf");
    known.body[max] = KnownMinMaxBody("max", ">", "-Inf");
    return known;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalWords --
 *
 *	Evaluates the words of a command at global level and returns its
 *	result as a string, or false on an error.  The interpreter's result
 *	is the caller's to save.
 *
 *----------------------------------------------------------------------
 */

bool
EvalWords(Tcl_Interp *interp, std::initializer_list<Tcl_Obj *> words,
	std::string *result)
{
    Tcl_Obj *objv[4] = {nullptr, nullptr, nullptr, nullptr};
    int objc = 0;
    for (Tcl_Obj *word : words) {
	objv[objc] = word;
	Tcl_IncrRefCount(objv[objc]);
	objc++;
    }
    int code = Tcl_EvalObjv(interp, objc, objv, TCL_EVAL_GLOBAL);
    for (int k = 0; k < objc; k++) {
	Tcl_DecrRefCount(objv[k]);
    }
    if (code != TCL_OK) {
	return false;
    }
    *result = Tcl_GetStringResult(interp);
    return true;
}

/* "::info args|body name" of a procedure; false if name is none. */
bool
ProcText(Tcl_Interp *interp, const char *what, Tcl_Obj *name,
	std::string *text)
{
    return EvalWords(interp, {Tcl_NewStringObj(what, -1), name}, text);
}

/* The result of a core command as a string, or false on an error. */
bool
CoreText(Tcl_Interp *interp, CoreCommand command,
	std::initializer_list<Tcl_Obj *> args, std::string *text)
{
    if (CallCoreCommand(interp, command, args) != TCL_OK) {
	return false;
    }
    *text = Tcl_GetStringResult(interp);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CaptureReference --
 *
 *	Records every built-in C command and core command as the thread's
 *	private interpreter has them, which are a fresh interpreter's.  The
 *	script library is not run: that costs more than the interpreter
 *	itself, and only min and max come from it (LibraryProcs).  Called
 *	once per process (the initialisation of a local static, which C++
 *	makes thread-safe).
 *
 *----------------------------------------------------------------------
 */

Reference
CaptureReference()
{
    Reference reference;
    Tcl_Interp *own = tclutil::PrivateInterp();
    for (int f = 0; f < kFuncCount; f++) {
	char name[64];
	CommandName(static_cast<Func>(f), name, sizeof(name));
	std::memset(&reference.info[f], 0, sizeof(Tcl_CmdInfo));
	if (builtins[f].origin == FuncOrigin::Package) {
	    reference.info[f].objProc = PackageFunctionCmd;
	    reference.info[f].objClientData = PackageClientData(f);
	    continue;
	}
	Tcl_Command token = Tcl_FindCommand(own, name, nullptr,
		TCL_GLOBAL_ONLY);
	if (token != nullptr) {
	    Tcl_GetCommandInfoFromToken(token, &reference.info[f]);
	}
    }
    Tcl_Namespace *mathfunc = Tcl_FindNamespace(own, "::tcl::mathfunc",
	    nullptr, TCL_GLOBAL_ONLY);
    for (int k = 0; k < kProcCommandCount; k++) {
	std::memset(&reference.procCommands[k], 0, sizeof(Tcl_CmdInfo));
	Tcl_Command token = mathfunc == nullptr ? nullptr
		: Tcl_FindCommand(own, procCommandNames[k], mathfunc, 0);
	if (token != nullptr) {
	    Tcl_GetCommandInfoFromToken(token, &reference.procCommands[k]);
	}
    }
    /*
     * Client data of the private interpreter's own would not outlive its
     * thread: such a command is not called (none of these has any).
     */
    for (int k = 0; k < kCoreCount; k++) {
	Tcl_CmdInfo &info = reference.core[k];
	if (Tcl_GetCommandInfo(own, coreNames[k].name, &info) == 0
		|| info.objClientData != nullptr) {
	    std::memset(&reference.core[k], 0, sizeof(Tcl_CmdInfo));
	}
    }
    return reference;
}

/*
 *----------------------------------------------------------------------
 *
 * CaptureLibraryProcs --
 *
 *	Records the procedures among the built-ins as a fresh interpreter
 *	with its script library has them.  A built-in missing there, or a C
 *	command, keeps isProc false.
 *
 *----------------------------------------------------------------------
 */

LibraryProcs
CaptureLibraryProcs()
{
    LibraryProcs procs;
    Tcl_Interp *fresh = Tcl_CreateInterp();
    bool library = Tcl_Init(fresh) == TCL_OK;
    for (int f = 0; f < kFuncCount; f++) {
	char name[64];
	CommandName(static_cast<Func>(f), name, sizeof(name));
	Tcl_Obj *full = Tcl_NewStringObj("::", -1);
	Tcl_AppendToObj(full, name, -1);
	Tcl_IncrRefCount(full);
	procs.isProc[f] = library
		&& ProcText(fresh, "::tcl::info::args", full, &procs.args[f])
		&& ProcText(fresh, "::tcl::info::body", full, &procs.body[f]);
	Tcl_DecrRefCount(full);
    }
    Tcl_DeleteInterp(fresh);
    return procs;
}

/* The reference, captured at the first use in the process. */
const Reference &
TheReference()
{
    static const Reference ref = CaptureReference();
    return ref;
}

/* The library's procedures: the known texts, and the captured ones. */
const LibraryProcs &
KnownProcs()
{
    static const LibraryProcs known = KnownLibraryProcs();
    return known;
}

const LibraryProcs &
TheLibraryProcs()
{
    static const LibraryProcs library = CaptureLibraryProcs();
    return library;
}

/* Whether procedure text (args, body) is the library's built-in f. */
bool
SameProcText(const LibraryProcs &procs, int f, const std::string &args,
	const std::string &body)
{
    return procs.isProc[f] && args == procs.args[f] && body == procs.body[f];
}

/* Whether the command token has execution traces (or cannot tell). */
bool
ExecutionTraced(Tcl_Interp *interp, Tcl_Command token)
{
    tclutil::ObjRef full(Tcl_NewObj());
    Tcl_GetCommandFullName(interp, token, full.get());
    std::string traces;
    return !CoreText(interp, CoreCommand::Trace,
	    {Tcl_NewStringObj("info", -1), Tcl_NewStringObj("execution", -1),
	    full.get()}, &traces) || !traces.empty();
}

/*
 *----------------------------------------------------------------------
 *
 * ProcCommandsPristine --
 *
 *	Whether every command the library's min and max call resolves, from
 *	the namespace of the procedure named by fullName, to the command a
 *	fresh interpreter has there.  Execution traces on those commands are
 *	not looked for: asking costs more than a short run, and a natively
 *	evaluated min or max not entering them is a difference of counting,
 *	as that of info cmdcount (see the manual).
 *
 *----------------------------------------------------------------------
 */

bool
ProcCommandsPristine(Tcl_Interp *interp, const Reference &ref,
	const std::string &fullName)
{
    std::size_t colons = fullName.rfind("::");
    std::string nsName = colons == std::string::npos || colons == 0 ? "::"
	    : fullName.substr(0, colons);
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, nsName.c_str(), nullptr,
	    TCL_GLOBAL_ONLY);
    if (ns == nullptr) {
	return false;
    }
    for (int k = 0; k < kProcCommandCount; k++) {
	const Tcl_CmdInfo &want = ref.procCommands[k];
	Tcl_Command token = Tcl_FindCommand(interp, procCommandNames[k], ns, 0);
	Tcl_CmdInfo info;
	if (token == nullptr || want.objProc == nullptr
		|| Tcl_GetCommandInfoFromToken(token, &info) == 0
		|| info.objProc != want.objProc
		|| info.objClientData != want.objClientData) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SameAsReference --
 *
 *	Whether the command `token` of interp is built-in f: the same C
 *	implementation, or a procedure with the same arguments and body
 *	whose own commands are pristine (ProcCommandsPristine); and in either
 *	case without execution traces, which would see the calls.
 *
 *----------------------------------------------------------------------
 */

bool
SameAsReference(Tcl_Interp *interp, const Reference &ref, int f,
	Tcl_Command token)
{
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfoFromToken(token, &info) == 0) {
	return false;
    }
    tclutil::ObjRef fullName(Tcl_NewObj());
    Tcl_Obj *full = fullName.get();
    Tcl_GetCommandFullName(interp, token, full);
    bool same;
    if (ref.info[f].objProc == nullptr) {
	std::string args, body;
	same = CoreText(interp, CoreCommand::InfoArgs, {full}, &args)
		&& CoreText(interp, CoreCommand::InfoBody, {full}, &body)
		&& (SameProcText(KnownProcs(), f, args, body)
		|| SameProcText(TheLibraryProcs(), f, args, body))
		&& ProcCommandsPristine(interp, ref, Tcl_GetString(full));
    } else {
	same = info.objProc == ref.info[f].objProc
		&& info.objClientData == ref.info[f].objClientData;
    }
    return same && !ExecutionTraced(interp, token);
}

}   /* namespace */

const BuiltinInfo &
Builtin(Func func)
{
    return builtins[static_cast<int>(func)];
}

FuncMask
CalledFunctions(const Expr &expr)
{
    FuncMask mask = 0;
    for (const Node &node : expr.nodes) {
	if (node.op == Op::Call && node.func != Func::Count) {
	    mask |= MaskOf(node.func);
	}
    }
    return mask;
}

bool
LookupBuiltin(const char *name, std::size_t length, Func *func)
{
    for (int f = 0; f < kFuncCount; f++) {
	const char *candidate = builtins[f].name;
	if (std::strlen(candidate) == length
		&& std::memcmp(candidate, name, length) == 0) {
	    *func = static_cast<Func>(f);
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ForeignFunctions --
 *
 *	Resolves each function of `used` as the interpreter would for an
 *	expression evaluated in its current namespace (that namespace, its
 *	namespace path, then the global namespace) and compares the command
 *	found with the built-in.  The interpreter's result and error
 *	information are left as they were.
 *
 * Results:
 *	The mask of the functions that resolve to anything else, or to
 *	nothing.
 *
 *----------------------------------------------------------------------
 */

FuncMask
ForeignFunctions(Tcl_Interp *interp, FuncMask used)
{
    if (used == 0) {
	return 0;
    }
    const Reference &ref = TheReference();
    tclutil::SavedInterpState saved(interp);
    FuncMask foreign = 0;
    for (int f = 0; f < kFuncCount; f++) {
	Func func = static_cast<Func>(f);
	if ((used & MaskOf(func)) == 0) {
	    continue;
	}
	char name[64];
	CommandName(func, name, sizeof(name));
	Tcl_Command token = Tcl_FindCommand(interp, name, nullptr, 0);
	if (token == nullptr || !SameAsReference(interp, ref, f, token)) {
	    foreign |= MaskOf(func);
	}
    }
    return foreign;
}

/*
 *----------------------------------------------------------------------
 *
 * DefinePackageFunctions --
 *
 *	See builtins.h.  A command of that name that exists already (a
 *	later Tcl's own) is left as it is, and the reference check then
 *	calls the function foreign.
 *
 *----------------------------------------------------------------------
 */

void
DefinePackageFunctions(Tcl_Interp *interp)
{
    for (int f = 0; f < kFuncCount; f++) {
	if (builtins[f].origin != FuncOrigin::Package) {
	    continue;
	}
	char name[64];
	CommandName(static_cast<Func>(f), name, sizeof(name));
	std::string full = std::string("::") + name;
	if (Tcl_FindCommand(interp, full.c_str(), nullptr, TCL_GLOBAL_ONLY)
		== nullptr) {
	    Tcl_CreateObjCommand(interp, full.c_str(), PackageFunctionCmd,
		    PackageClientData(f), nullptr);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PackageFunctionCmd --
 *
 *	See builtins.h.  Results: TCL_OK with the double value, as Tcl's
 *	own functions give it; TCL_ERROR with Tcl's own message and
 *	errorCode for a wrong argument count or an argument that is no
 *	number.
 *
 *----------------------------------------------------------------------
 */

int
PackageFunctionCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const BuiltinInfo &row = *static_cast<const BuiltinInfo *>(clientData);
    bool binary = row.kind == FuncKind::Binary;
    int wanted = binary ? 3 : 2;
    if (objc != wanted) {
	Tcl_Obj *message = Tcl_NewStringObj(objc > wanted ? "too many"
		: "not enough", -1);
	Tcl_AppendStringsToObj(message, " arguments for math function \"",
		row.name, "\"", static_cast<char *>(nullptr));
	Tcl_SetObjResult(interp, message);
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS",
		static_cast<char *>(nullptr));
	return TCL_ERROR;
    }
    double a = 0.0, b = 0.0;
    if (Tcl_GetDoubleFromObj(interp, objv[1], &a) != TCL_OK
	    || (binary && Tcl_GetDoubleFromObj(interp, objv[2], &b) != TCL_OK)) {
	return TCL_ERROR;
    }
    /* A NaN is returned: an expression turns it into its domain error. */
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(binary ? row.fn2(a, b)
	    : row.fn1(a)));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CallCoreCommand --
 *
 *	Calls the command procedure of the core command directly (see
 *	builtins.h): no command lookup, so no renamed or wrapping command,
 *	and no execution traces.
 *
 * Results:
 *	The command's completion code, with its result in the interpreter;
 *	TCL_ERROR when the reference lacks the command.
 *
 *----------------------------------------------------------------------
 */

int
CallCoreCommand(Tcl_Interp *interp, CoreCommand command,
	std::initializer_list<Tcl_Obj *> args)
{
    const Tcl_CmdInfo &info = TheReference().core[static_cast<int>(command)];
    std::vector<Tcl_Obj *> objv;
    objv.push_back(Tcl_NewStringObj(tclutil::KeywordName(coreNames, command),
	    -1));
    objv.insert(objv.end(), args.begin(), args.end());
    for (Tcl_Obj *word : objv) {
	Tcl_IncrRefCount(word);
    }
    int code = TCL_ERROR;
    if (info.objProc != nullptr) {
	/* A command sets its result only when it has one. */
	Tcl_ResetResult(interp);
	code = info.objProc(info.objClientData, interp,
		static_cast<int>(objv.size()), objv.data());
    }
    for (Tcl_Obj *word : objv) {
	Tcl_DecrRefCount(word);
    }
    return code;
}

}   /* namespace model */
}   /* namespace kivran */
