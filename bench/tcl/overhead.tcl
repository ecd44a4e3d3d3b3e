# overhead.tcl --
#
#	What the Tcl layer adds to a derivative evaluation.  For models of 1,
#	10 and 100 equations (the non-stiff chain of common.tcl, integrated
#	with Adams throughout) it times `run` and divides by the number of
#	derivative evaluations, and times a plain Tcl loop in the same
#	procedure that does the same work per evaluation: set the independent
#	variable and every state variable to a double, and evaluate every
#	derivative expression from the very objects held by the solver.  The
#	ratio of the two is the overhead of our layer, the integrator's own
#	arithmetic included.
#
#	Usage: TCLLIBPATH=<build folder> tclsh overhead.tcl

source [file join [file dirname [info script]] common.tcl]
# The chain is non-stiff, so a Jacobian is never needed; without this a
# symbolic one would be built at creation, which takes seconds at n = 100.
::benchutil::disableSymdiff
package require Kivran

# measureOverhead --
#	Returns {nfe runTime perEvalInRun perIterationBare ratio mused} for a
#	chain of n equations.  Each repetition times one `run` and then the
#	bare loop over as many evaluations, so that both see the same state
#	of a shared machine (whose speed can change for seconds at a time);
#	the times are medians, the ratio the median of the repetitions'
#	ratios.
proc measureOverhead {n reps} {
    set model [::benchutil::chainModel $n]
    set solver [::kivran::odesolv -rtol 1e-8 -atol 1e-10 $model]

    # The same objects: the list elements of the model the solver holds.
    set names {}
    set exprs {}
    foreach {name e} $model {
	lappend names $name
	lappend exprs $e
    }
    set tv [expr {0.25 * 1.0}]
    set v [expr {0.75 * 1.0}]

    set t 0.0
    foreach name $names {
	set $name 1.0
    }
    $solver run 20.0
    set nfe [dict get [$solver status] nfe]

    set runTimes {}
    set loopTimes {}
    set ratios {}
    for {set r 0} {$r < $reps} {incr r} {
	set t 0.0
	foreach name $names {
	    set $name 1.0
	}
	set start [clock microseconds]
	$solver run 20.0
	set runTime [expr {([clock microseconds] - $start) * 1.0e-6}]

	set start [clock microseconds]
	for {set k 0} {$k < $nfe} {incr k} {
	    set t $tv
	    foreach name $names {
		set $name $v
	    }
	    foreach e $exprs {
		set d [expr $e]
	    }
	}
	set loopTime [expr {([clock microseconds] - $start) * 1.0e-6}]
	lappend runTimes $runTime
	lappend loopTimes $loopTime
	lappend ratios [expr {$runTime / $loopTime}]
    }
    set mused [dict get [$solver status] mused]
    rename $solver {}
    set runTime [::benchutil::median $runTimes]
    set loopTime [::benchutil::median $loopTimes]
    return [list $nfe $runTime [expr {$runTime / $nfe}] \
	    [expr {$loopTime / $nfe}] [::benchutil::median $ratios] $mused]
}

puts "### Tcl layer against bare Tcl\n"
puts "Chain model dy_i/dt = -0.5*y_i + 0.1*y_(i+1), t = 0 .. 20, rtol 1e-8,\
	atol 1e-10 (Adams throughout); medians of repeated runs in one\
	interpreter, inside one procedure.  \"Bare loop\" sets t and every\
	state variable to a double and evaluates every derivative expression\
	(`expr \$e` on the solver's own expression objects), once per\
	derivative evaluation of the run; each repetition times a run and\
	then the loop, and the ratio is the median of the repetitions'\
	ratios.\n"
puts "| equations | f evals per run | run (median) | per f eval in run |\
	bare loop per f eval | ratio | method used |"
puts "|---|---|---|---|---|---|---|"
foreach {n reps} {1 61 10 41 100 21} {
    # One warm-up pass compiles the expressions and fills the allocator.
    measureOverhead $n 2
    lassign [measureOverhead $n $reps] nfe runTime perRun perBare ratio mused
    puts [format "| %d | %d | %s | %s | %s | %.3f | %s |" $n $nfe \
	    [::benchutil::fmtTime $runTime] [::benchutil::fmtTime $perRun] \
	    [::benchutil::fmtTime $perBare] $ratio \
	    [expr {$mused == 1 ? "Adams" : "BDF"}]]
}
