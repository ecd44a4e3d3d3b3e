/*
 * builtins_test.cpp --
 *
 *	The table of built-in functions and the command the package gives a
 *	function Tcl lacks: that command must behave as Tcl's own math
 *	functions do, so it is checked against them (sqrt and atan2 of the
 *	interpreter) for values, messages and error codes.
 */

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/builtins.h"
#include "support/tcl_env.h"

namespace {

using namespace kivran::model;

/* Result, message and errorCode of a command, as one string. */
std::string
Outcome(Tcl_Interp *interp, const std::string &script)
{
    int code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    std::string out = std::to_string(code) + " " + Tcl_GetStringResult(interp);
    if (code == TCL_ERROR) {
	out += " | ";
	out += Tcl_GetVar2(interp, "errorCode", nullptr, TCL_GLOBAL_ONLY);
    }
    return out;
}

TEST(ModelBuiltins, PackageCommandMatchesTclOwn)
{
    /* ::pkgfn's expressions resolve sqrt and atan2 to the package's */
    Tcl_Interp *interp = kivran_test::interp();
    for (Func func : {Func::Sqrt, Func::Atan2}) {
	const BuiltinInfo &row = Builtin(func);
	std::string name = std::string("::pkgfn::tcl::mathfunc::") + row.name;
	Tcl_CreateObjCommand(interp, name.c_str(), PackageFunctionCmd,
		const_cast<BuiltinInfo *>(&row), nullptr);
    }
    const std::vector<std::string> calls = {
	"sqrt 6.25", "sqrt 9", "sqrt 0x10", "sqrt -1", "sqrt abc", "sqrt",
	"sqrt 1 2", "atan2 1 -2", "atan2 1", "atan2 1 2 3", "atan2 x 1",
	"atan2 0 0",
    };
    for (const std::string &call : calls) {
	EXPECT_EQ(Outcome(interp, "::pkgfn::tcl::mathfunc::" + call),
		Outcome(interp, "::tcl::mathfunc::" + call)) << call;
    }
    const std::vector<std::string> exprs = {
	"sqrt(-1)", "sqrt(2)", "atan2(1, 1) * 4", "sqrt(1, 2)", "atan2(1)",
	"sqrt(\"x\")",
    };
    for (const std::string &text : exprs) {
	EXPECT_EQ(Outcome(interp, "namespace eval ::pkgfn {expr {" + text
		+ "}}"), Outcome(interp, "expr {" + text + "}")) << text;
    }
    Tcl_DeleteNamespace(Tcl_FindNamespace(interp, "::pkgfn", nullptr, 0));
}

/* A unary or binary function has its C routine (the table's compile-time
 * check sees only that it has none of the other kind). */
TEST(ModelBuiltins, RowsHaveTheRoutineOfTheirKind)
{
    for (int f = 0; f < static_cast<int>(Func::Count); f++) {
	const BuiltinInfo &row = Builtin(static_cast<Func>(f));
	if (row.kind == FuncKind::Unary) {
	    EXPECT_NE(row.fn1, nullptr) << row.name;
	} else if (row.kind == FuncKind::Binary) {
	    EXPECT_NE(row.fn2, nullptr) << row.name;
	}
    }
}

TEST(ModelBuiltins, NamesLookUpTheirOwnRow)
{
    for (int f = 0; f < static_cast<int>(Func::Count); f++) {
	const BuiltinInfo &row = Builtin(static_cast<Func>(f));
	Func found = Func::Count;
	ASSERT_TRUE(LookupBuiltin(row.name, std::strlen(row.name), &found));
	EXPECT_EQ(found, static_cast<Func>(f)) << row.name;
    }
    Func none = Func::Count;
    EXPECT_FALSE(LookupBuiltin("sqr", 3, &none));
    EXPECT_FALSE(LookupBuiltin("sqrtx", 5, &none));
}

}   /* namespace */
