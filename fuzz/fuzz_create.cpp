/*
 * fuzz_create.cpp --
 *
 *	Fuzz harness of the creation command ::kivran::odesolv: random word
 *	lists of options (whole, abbreviated, ambiguous, unknown), option
 *	values (numbers at the edges of the double and integer ranges,
 *	non-numbers, lists of tolerances, broken lists), models given as
 *	separate words or one list, root-function lists and raw bytes.
 *
 *	Expectations checked on every command:
 *	- it returns TCL_OK with a new solver command, whose status before any
 *	  run is the 13 unconditional pairs with istate 1, or TCL_ERROR with
 *	  one of the creation command's messages (the fixed literals, the
 *	  usage message, the option lookup's message, the interpreter's
 *	  conversion and list messages, the size refusal);
 *	- a failed creation leaves no command behind.
 *	Solvers are left alive at random and then freed with their
 *	interpreter, so the leak checker sees every release path; sometimes
 *	::kivran::odesolv is deleted first while solvers live.  One input in
 *	sixteen goes to a long-lived interpreter with the Tcl library (and so
 *	tcllib's symbolic differentiator, when installed), which asks for a
 *	Jacobian of whatever model the words give.
 */

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivran/odesolv.h"

using kivran_fuzz::ByteReader;
using kivran_fuzz::fail;

namespace {

const char *const optionWords[] = {
    "-atol", "-findroots", "-h0", "-hmax", "-hmin", "-indvar", "-ixpr",
    "-jacobian", "-mxhnil", "-mxordn", "-mxords", "-mxstep", "-roots",
    "-rtol", "--", "-rt", "-h", "-i", "-r", "-j", "-m", "-mxo", "-a",
    "-f", "-", "-x", "-atolx", "-RTOL", "--x"
};

const char *const valueWords[] = {
    "0", "1", "-1", "2", "12", "13", "5", "6", "100", "1e-6", "1e-12",
    "1e308", "-1e308", "1e-320", "4.9e-324", "Inf", "-Inf", "NaN", "0x10",
    "2147483647", "2147483648", "-2147483648", "-2147483649",
    "99999999999999999999", "1.5", "0.5", "abc", "", " ", "1 2", "1e",
    "0b101", "1_000", "--1"
};

const char *const listWords[] = {
    "{}", "{1e-6 1e-8}", "{1e-6 1e-8 1e-10}", "{1 2 3 4 5 6 7 8 9 10}",
    "{1e-6 abc}", "{1e-6", "1e-6}", "{a b} c", "\"a", "{a}b", "{{x - 1} {y}}",
    "{{$x - 0.5}}", "{$x {$y - 1} {$t - 2}}", "{{-1 0} {0 -1}}",
    "{{-1}}", "{{a b} {c d}}", "{{1 2 3}}", "{{} {}}", "{[error boom]}",
    "{$x}", "\\{"
};

const char *const nameWords[] = {
    "x", "y", "z", "t", "s", "-x", "x(1)", "a b", "", "::x", "arr(i j)",
    "1", "$x", "[x]"
};

const char *const exprWords[] = {
    "-$x", "$y", "{-$x}", "-$x*$y", "1", "$t", "[error boom]", "$nosuch",
    "exp(1000)", "1/0", "1.0/0", "{", "}", "sqrt(-1)", "-$x + [string cat]",
    "$x ** 2", "pow($x, 3) - $y", "sin($t)"
};

const char *const modelWords[] = {
    "{x {-$x}}", "{x {-$x} y {$x}}", "{x -$x y $x z {-$x*$z}}", "{}", "x",
    "{x {-$x} y}", "{x {-$x}", "{{x y} {-1}}", "{x {} y {}}",
    "{x {$x ** 2} y {exp($y)}}", "{-- {-$x}}", "{x(1) {-$x(1)}}"
};

/* The start of every message the creation command may fail with. */
const char *const messageStarts[] = {
    "list of variables and derivatives must have an even number of elements",
    "-atol must specify either a scalar or a list with one element per variable",
    "wrong # args: should be \"::kivran::odesolv ?-flag value?... ?--? ?varName varValue?...\"",
    "bad option \"", "ambiguous option \"",
    "expected floating-point number but got \"",
    "expected integer but got \"",
    "integer value too large to represent",
    "floating point value is Not a Number",
    "unmatched open brace in list", "unmatched open quote in list",
    "list element in braces followed by \"",
    "list element in quotes followed by \"",
    "cannot allocate work arrays for ",
    "state variable \"", "independent variable \"", "roots variable \"",
    "invalid command name \"::kivran::odesolv\""
};

bool
isCreationMessage(const char *message)
{
    for (const char *start : messageStarts) {
	if (std::strncmp(message, start, std::strlen(start)) == 0) {
	    return true;
	}
    }
    return false;
}

/* One word of the command, by category. */
Tcl_Obj *
randomWord(ByteReader &in)
{
    switch (in.pick(16)) {
    case 0: case 1: case 2: case 3:
	return Tcl_NewStringObj(in.from(optionWords), -1);
    case 4: case 5: case 6:
	return Tcl_NewStringObj(in.from(valueWords), -1);
    case 7: case 8:
	return Tcl_NewStringObj(in.from(listWords), -1);
    case 9: case 10:
	return Tcl_NewStringObj(in.from(nameWords), -1);
    case 11: case 12:
	return Tcl_NewStringObj(in.from(exprWords), -1);
    case 13:
	return Tcl_NewStringObj(in.from(modelWords), -1);
    case 14: {
	std::string raw = in.bytes(12);
	return Tcl_NewStringObj(raw.data(), static_cast<int>(raw.size()));
    }
    default: {
	/* A number read by the interpreter as an integer or a double. */
	Tcl_Obj *obj = in.pick(2) ? Tcl_NewIntObj(in.int32())
		: Tcl_NewDoubleObj(static_cast<double>(in.int32()) / 1024.0);
	return obj;
    }
    }
}

/*
 * Runs one creation command built from the input and checks its outcome;
 * creatorDeleted says that ::kivran::odesolv is gone, so it must fail.
 */
void
createOnce(Tcl_Interp *interp, ByteReader &in, bool creatorDeleted)
{
    std::vector<Tcl_Obj *> words;
    words.push_back(Tcl_NewStringObj("::kivran::odesolv", -1));
    int count = in.pick(20);
    for (int k = 0; k < count; k++) {
	words.push_back(randomWord(in));
    }
    for (Tcl_Obj *word : words) {
	Tcl_IncrRefCount(word);
    }

    int before = kivran_fuzz::solverCount(interp);
    int code = Tcl_EvalObjv(interp, static_cast<int>(words.size()),
	    words.data(), TCL_EVAL_GLOBAL);
    std::string result = Tcl_GetStringResult(interp);
    for (Tcl_Obj *word : words) {
	Tcl_DecrRefCount(word);
    }

    int after = kivran_fuzz::solverCount(interp);
    if (code == TCL_OK) {
	if (creatorDeleted) {
	    fail("creation succeeded although ::kivran::odesolv was deleted");
	}
	if (result.compare(0, 16, "::kivran::solver") != 0
		|| after != before + 1) {
	    fail("creation returned \"%s\" (%d solvers before, %d after)",
		    result.c_str(), before, after);
	}
	std::string status = "llength [" + result + " status]";
	if (Tcl_Eval(interp, status.c_str()) != TCL_OK
		|| std::strcmp(Tcl_GetStringResult(interp), "26") != 0) {
	    fail("status of a new solver: %s", Tcl_GetStringResult(interp));
	}
	std::string istate = "dict get [" + result + " status] istate";
	if (Tcl_Eval(interp, istate.c_str()) != TCL_OK
		|| std::strcmp(Tcl_GetStringResult(interp), "1") != 0) {
	    fail("istate of a new solver: %s", Tcl_GetStringResult(interp));
	}
	/* Delete some solvers now; the others go with the interpreter. */
	if (in.pick(2) == 0) {
	    std::string del = "rename " + result + " {}";
	    kivran_fuzz::mustEval(interp, del.c_str());
	}
	return;
    }
    if (code != TCL_ERROR) {
	fail("creation returned code %d", code);
    }
    if (!isCreationMessage(result.c_str())) {
	fail("creation failed with an unexpected message: \"%s\"",
		result.c_str());
    }
    if (after != before) {
	fail("a failed creation changed the solver count (%d to %d)", before,
		after);
    }
}

/* Commands through which this input reaches the interpreter. */
void
runInput(Tcl_Interp *interp, ByteReader &in)
{
    int commands = 1 + in.pick(4);
    bool creatorDeleted = false;
    for (int c = 0; c < commands; c++) {
	if (!creatorDeleted && in.pick(16) == 0) {
	    kivran_fuzz::mustEval(interp, "rename ::kivran::odesolv {}");
	    creatorDeleted = true;
	}
	createOnce(interp, in, creatorDeleted);
    }
}

}   /* namespace */

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ByteReader in(data, size);
    if (in.pick(16) == 0) {
	/* A long-lived interpreter with the Tcl library's packages. */
	static Tcl_Interp *withLibrary = kivran_fuzz::newKivranInterp(true);
	runInput(withLibrary, in);
	kivran_fuzz::mustEval(withLibrary,
		"foreach s [info commands ::kivran::solver*] {rename $s {}}");
	if (Tcl_FindCommand(withLibrary, "::kivran::odesolv", nullptr, 0)
		== nullptr && Kivran_Init(withLibrary) != TCL_OK) {
	    fail("Kivran_Init again: %s", Tcl_GetStringResult(withLibrary));
	}
	return 0;
    }
    Tcl_Interp *interp = kivran_fuzz::newKivranInterp(false);
    runInput(interp, in);
    Tcl_DeleteInterp(interp);
    return 0;
}
