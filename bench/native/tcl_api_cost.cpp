/*
 * tcl_api_cost.cpp --
 *
 *	The floor under any Tcl layer that evaluates a model the way ours
 *	does.  For the chain models of bench/tcl/overhead.tcl (1, 10 and 100
 *	equations) it times, per derivative evaluation, inside one Tcl
 *	procedure of one interpreter:
 *	  - the bare Tcl loop of overhead.tcl: `set` the independent and the
 *	    state variables to doubles, `expr $e` on every expression object;
 *	  - the same work through the C calls the model callbacks use: a
 *	    command that sets the variables with Tcl_ObjSetVar2 and new double
 *	    objects and evaluates each expression object with
 *	    Tcl_ExprDoubleObj, in the calling procedure's frame;
 *	  - one evaluation of a single script that computes all derivatives
 *	    (`list [expr {e1}] [expr {e2}] ...`, compiled once), after the
 *	    same variable writes: a different way a layer could evaluate a
 *	    model, shown for comparison.
 *	With the path of the Kivran library as argument, it also loads the
 *	package and times `run` of a solver of the same model in the same
 *	procedure, interleaved with the loops above, so that the share of the
 *	layer and the integrator beyond the Tcl calls themselves shows
 *	without the noise of separate processes.  Times are medians over the
 *	repetitions, ratios the medians of the repetitions' ratios.  Prints a
 *	Markdown table.
 *
 *	Usage: kivran_tcl_api_cost ?path/to/libkivran.so?
 */

#include <cstdio>

#include <tcl.h>

namespace {

/*
 * apiEval names exprs count --
 *	count times: set t and every variable named in names to a new double
 *	object, then evaluate every object of exprs with Tcl_ExprDoubleObj.
 */
int
ApiEvalCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "names exprs count");
	return TCL_ERROR;
    }
    int nNames = 0, nExprs = 0, count = 0;
    Tcl_Obj **names = nullptr, **exprs = nullptr;
    if (Tcl_ListObjGetElements(interp, objv[1], &nNames, &names) != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[2], &nExprs, &exprs)
		    != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *tName = Tcl_NewStringObj("t", -1);
    Tcl_IncrRefCount(tName);
    int code = TCL_OK;
    double sink = 0.0;
    for (int k = 0; k < count && code == TCL_OK; ++k) {
	if (Tcl_ObjSetVar2(interp, tName, nullptr, Tcl_NewDoubleObj(0.25),
		TCL_LEAVE_ERR_MSG) == nullptr) {
	    code = TCL_ERROR;
	    break;
	}
	for (int i = 0; i < nNames; ++i) {
	    if (Tcl_ObjSetVar2(interp, names[i], nullptr,
		    Tcl_NewDoubleObj(0.75), TCL_LEAVE_ERR_MSG) == nullptr) {
		code = TCL_ERROR;
		break;
	    }
	}
	for (int i = 0; i < nExprs && code == TCL_OK; ++i) {
	    double value = 0.0;
	    code = Tcl_ExprDoubleObj(interp, exprs[i], &value);
	    sink += value;
	}
    }
    Tcl_DecrRefCount(tName);
    if (code == TCL_OK) {
	Tcl_SetObjResult(interp, Tcl_NewDoubleObj(sink));
    }
    return code;
}

const char *const kScript = R"TCL(
proc median {values} {
    set s [lsort -real $values]
    set n [llength $s]
    if {$n % 2} { return [lindex $s [expr {$n / 2}]] }
    expr {([lindex $s [expr {$n / 2 - 1}]] + [lindex $s [expr {$n / 2}]]) / 2.0}
}
proc fmt {s} {
    if {$s >= 1e-3} { return [format "%.3g ms" [expr {$s * 1e3}]] }
    return [format "%.3g us" [expr {$s * 1e6}]]
}
proc measure {n count reps} {
    set model {}
    for {set i 0} {$i < $n} {incr i} {
	set next [expr {($i + 1) % $n}]
	lappend model y$i "-0.5*\$y$i + 0.1*\$y$next"
    }
    set names {}
    set exprs {}
    set braced {}
    foreach {name e} $model {
	lappend names $name
	lappend exprs $e
	append braced " \[expr {$e}\]"
    }
    set script "list$braced"
    set tv [expr {0.25 * 1.0}]
    set v [expr {0.75 * 1.0}]
    set t $tv
    foreach name $names { set $name $v }
    foreach e $exprs { expr $e }
    apiEval $names $exprs 2
    eval $script
    set solver {}
    if {$::kivranLib ne ""} {
	set solver [::kivran::odesolv -rtol 1e-8 -atol 1e-10 $model]
    }
    set bare {}
    set api {}
    set one {}
    set run {}
    set rApi {}
    set rOne {}
    set rRun {}
    set rRunApi {}
    for {set r 0} {$r < $reps} {incr r} {
	set start [clock microseconds]
	for {set k 0} {$k < $count} {incr k} {
	    set t $tv
	    foreach name $names { set $name $v }
	    foreach e $exprs { set d [expr $e] }
	}
	lappend bare [expr {([clock microseconds] - $start) * 1e-6 / $count}]
	set start [clock microseconds]
	apiEval $names $exprs $count
	lappend api [expr {([clock microseconds] - $start) * 1e-6 / $count}]
	set start [clock microseconds]
	for {set k 0} {$k < $count} {incr k} {
	    set t $tv
	    foreach name $names { set $name $v }
	    set d [eval $script]
	}
	lappend one [expr {([clock microseconds] - $start) * 1e-6 / $count}]
	if {$solver ne ""} {
	    set runs [expr {$count >= 320 ? $count / 160 : 1}]
	    set nfe 0
	    set elapsed 0
	    for {set k 0} {$k < $runs} {incr k} {
		set t 0.0
		foreach name $names { set $name 1.0 }
		set start [clock microseconds]
		$solver run 20.0
		incr elapsed [expr {[clock microseconds] - $start}]
		incr nfe [dict get [$solver status] nfe]
	    }
	    lappend run [expr {$elapsed * 1e-6 / $nfe}]
	}
	lappend rApi [expr {[lindex $api end] / [lindex $bare end]}]
	lappend rOne [expr {[lindex $one end] / [lindex $bare end]}]
	if {$solver ne ""} {
	    lappend rRun [expr {[lindex $run end] / [lindex $bare end]}]
	    lappend rRunApi [expr {[lindex $run end] / [lindex $api end]}]
	}
    }
    set result [list [median $bare] [median $api] [median $rApi] \
	    [median $one] [median $rOne]]
    if {$solver ne ""} {
	rename $solver {}
	return [concat $result [list [median $run] [median $rRun] \
		[median $rRunApi]]]
    }
    concat $result {-1 -1 -1}
}
if {$::kivranLib ne ""} {
    load $::kivranLib Kivran
}
puts [join {"| equations | bare Tcl loop | C calls of the callbacks | ratio "
    "| one script per evaluation | ratio | per f eval in run "
    "| ratio to bare | ratio to C calls |"} ""]
puts "|---|---|---|---|---|---|---|---|---|"
foreach {n count reps} {1 20000 15 10 4000 15 100 400 15} {
    lassign [measure $n $count $reps] bare api rApi one rOne run rRun rRunApi
    set runCells "- | - | -"
    if {$run > 0} {
	set runCells [format "%s | %.3f | %.3f" [fmt $run] $rRun $rRunApi]
    }
    puts [format "| %d | %s | %s | %.3f | %s | %.3f | %s |" $n [fmt $bare] \
	    [fmt $api] $rApi [fmt $one] $rOne $runCells]
}
)TCL";

}   /* namespace */

int
main(int argc, char **argv)
{
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_SetVar(interp, "kivranLib", argc > 1 ? argv[1] : "", TCL_GLOBAL_ONLY);
    Tcl_CreateObjCommand(interp, "apiEval", ApiEvalCmd, nullptr, nullptr);
    /* The procedure frame matters: run the measurement inside a proc. */
    const int code = Tcl_Eval(interp, kScript);
    if (code != TCL_OK) {
	std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    }
    Tcl_DeleteInterp(interp);
    return code == TCL_OK ? 0 : 1;
}
