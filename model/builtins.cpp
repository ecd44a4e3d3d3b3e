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
#include "model/interp_state.h"

namespace kivran {
namespace model {
namespace {

/* Plain function pointers to the C library, as the interpreter calls it. */
double (*const cAcos)(double) = ::acos;
double (*const cAsin)(double) = ::asin;
double (*const cAtan)(double) = ::atan;
double (*const cCeil)(double) = ::ceil;
double (*const cCos)(double) = ::cos;
double (*const cCosh)(double) = ::cosh;
double (*const cExp)(double) = ::exp;
double (*const cFabs)(double) = ::fabs;
double (*const cFloor)(double) = ::floor;
double (*const cLog)(double) = ::log;
double (*const cLog10)(double) = ::log10;
double (*const cSin)(double) = ::sin;
double (*const cSinh)(double) = ::sinh;
double (*const cSqrt)(double) = ::sqrt;
double (*const cTan)(double) = ::tan;
double (*const cTanh)(double) = ::tanh;
double (*const cAtan2)(double, double) = ::atan2;
double (*const cFmod)(double, double) = ::fmod;
double (*const cHypot)(double, double) = ::hypot;
double (*const cPow)(double, double) = ::pow;

const BuiltinInfo builtins[] = {
    {"abs", FuncKind::Unary, 1, 1, cFabs, nullptr},
    {"acos", FuncKind::Unary, 1, 1, cAcos, nullptr},
    {"asin", FuncKind::Unary, 1, 1, cAsin, nullptr},
    {"atan", FuncKind::Unary, 1, 1, cAtan, nullptr},
    {"atan2", FuncKind::Binary, 2, 2, nullptr, cAtan2},
    {"ceil", FuncKind::Unary, 1, 1, cCeil, nullptr},
    {"cos", FuncKind::Unary, 1, 1, cCos, nullptr},
    {"cosh", FuncKind::Unary, 1, 1, cCosh, nullptr},
    {"double", FuncKind::Identity, 1, 1, nullptr, nullptr},
    {"exp", FuncKind::Unary, 1, 1, cExp, nullptr},
    {"floor", FuncKind::Unary, 1, 1, cFloor, nullptr},
    {"fmod", FuncKind::Binary, 2, 2, nullptr, cFmod},
    {"hypot", FuncKind::Binary, 2, 2, nullptr, cHypot},
    {"log", FuncKind::Unary, 1, 1, cLog, nullptr},
    {"log10", FuncKind::Unary, 1, 1, cLog10, nullptr},
    {"max", FuncKind::Maximum, 1, -1, nullptr, nullptr},
    {"min", FuncKind::Minimum, 1, -1, nullptr, nullptr},
    {"pow", FuncKind::Binary, 2, 2, nullptr, cPow},
    {"sin", FuncKind::Unary, 1, 1, cSin, nullptr},
    {"sinh", FuncKind::Unary, 1, 1, cSinh, nullptr},
    {"sqrt", FuncKind::Unary, 1, 1, cSqrt, nullptr},
    {"tan", FuncKind::Unary, 1, 1, cTan, nullptr},
    {"tanh", FuncKind::Unary, 1, 1, cTanh, nullptr},
};

static_assert(sizeof(builtins) / sizeof(builtins[0])
	== static_cast<std::size_t>(Func::Count),
	"one table entry per function, in the order of enum Func");

constexpr int kFuncCount = static_cast<int>(Func::Count);

/* The commands of enum CoreCommand, in its order. */
const char *const coreNames[] = {"::trace", "::tcl::info::args",
	"::tcl::info::body"};
constexpr int kCoreCount = sizeof(coreNames) / sizeof(coreNames[0]);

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
struct Reference {
    Tcl_CmdInfo info[kFuncCount];
    Tcl_CmdInfo core[kCoreCount];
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
 *	Records every built-in C command and core command as a fresh
 *	interpreter has them.  The script library is not run: that costs
 *	more than the interpreter itself, and only min and max come from it
 *	(LibraryProcs).  Called once per process (the initialisation of a
 *	local static, which C++ makes thread-safe).
 *
 *----------------------------------------------------------------------
 */

Reference
CaptureReference()
{
    Reference reference;
    Tcl_Interp *fresh = Tcl_CreateInterp();
    for (int f = 0; f < kFuncCount; f++) {
	char name[64];
	CommandName(static_cast<Func>(f), name, sizeof(name));
	std::memset(&reference.info[f], 0, sizeof(Tcl_CmdInfo));
	Tcl_Command token = Tcl_FindCommand(fresh, name, nullptr,
		TCL_GLOBAL_ONLY);
	if (token != nullptr) {
	    Tcl_GetCommandInfoFromToken(token, &reference.info[f]);
	}
    }
    /*
     * Client data of the fresh interpreter's own would not outlive it: such
     * a command is not called (none of these has any).
     */
    for (int k = 0; k < kCoreCount; k++) {
	if (Tcl_GetCommandInfo(fresh, coreNames[k], &reference.core[k]) == 0
		|| reference.core[k].objClientData != nullptr) {
	    std::memset(&reference.core[k], 0, sizeof(Tcl_CmdInfo));
	}
    }
    Tcl_DeleteInterp(fresh);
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

/*
 *----------------------------------------------------------------------
 *
 * SameAsReference --
 *
 *	Whether the command `token` of interp is built-in f: the same C
 *	implementation, or a procedure with the same arguments and body; and
 *	in either case without execution traces, which would see the calls.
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
    Tcl_Obj *full = Tcl_NewObj();
    Tcl_IncrRefCount(full);
    Tcl_GetCommandFullName(interp, token, full);
    bool same;
    if (ref.info[f].objProc == nullptr) {
	std::string args, body;
	same = CoreText(interp, CoreCommand::InfoArgs, {full}, &args)
		&& CoreText(interp, CoreCommand::InfoBody, {full}, &body)
		&& (SameProcText(KnownProcs(), f, args, body)
		|| SameProcText(TheLibraryProcs(), f, args, body));
    } else {
	same = info.objProc == ref.info[f].objProc
		&& info.objClientData == ref.info[f].objClientData;
    }
    std::string traces;
    same = same && CoreText(interp, CoreCommand::Trace,
	    {Tcl_NewStringObj("info", -1), Tcl_NewStringObj("execution", -1),
	    full}, &traces) && traces.empty();
    Tcl_DecrRefCount(full);
    return same;
}

}   /* namespace */

const BuiltinInfo &
Builtin(Func func)
{
    return builtins[static_cast<int>(func)];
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
    SavedInterpState saved(interp);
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
    objv.push_back(Tcl_NewStringObj(coreNames[static_cast<int>(command)], -1));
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
