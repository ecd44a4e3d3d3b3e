# rk_compare.tcl --
#
#	Kivran against tcllib's fixed-step Runge-Kutta (math::calculus
#	rungeKuttaStep, classical 4th order) driven from Tcl, at equal
#	achieved accuracy:
#	- non-stiff: the Kepler orbit with eccentricity 0.5 over one period,
#	  whose exact end point is the initial point;
#	- stiff: Robertson's kinetics to t = 40, against the reference values
#	  of the native comparison (GSL bsimp at 1e-14, agreeing with CVODE to
#	  12 digits).
#	For each, Kivran runs at a tolerance; the fixed-step method gets the
#	smallest number of steps found (by its error law, or by doubling once
#	it is stability-bound) that reaches at least the same correct digits.
#
#	The Runge-Kutta time is that of the run that met the target (a single
#	run: repeating the long stiff one would dominate the benchmark).
#
#	Usage: TCLLIBPATH=<build folder> tclsh rk_compare.tcl

source [file join [file dirname [info script]] common.tcl]
package require Kivran
package require math::calculus

# --- The problems, written for each side the way a script would write them.

set keplerModel {
    x {$vx}
    y {$vy}
    vx {-$x / pow($x*$x + $y*$y, 1.5)}
    vy {-$y / pow($x*$x + $y*$y, 1.5)}
}
set keplerStart [list 0.5 0.0 0.0 [expr {sqrt(3.0)}]]
set keplerEnd [expr {2.0 * acos(-1.0)}]

proc keplerDeriv {t s} {
    lassign $s x y vx vy
    set r3 [expr {pow($x*$x + $y*$y, 1.5)}]
    list $vx $vy [expr {-$x / $r3}] [expr {-$y / $r3}]
}

set robertsonModel {
    y1 {-0.04*$y1 + 1.0e4*$y2*$y3}
    y2 {0.04*$y1 - 1.0e4*$y2*$y3 - 3.0e7*$y2*$y2}
    y3 {3.0e7*$y2*$y2}
}
set robertsonStart {1.0 0.0 0.0}
set robertsonEnd 40.0
set robertsonRef {0.715827068719406 9.18553476455782e-06 0.284163745745824}

proc robertsonDeriv {t s} {
    lassign $s y1 y2 y3
    list [expr {-0.04*$y1 + 1.0e4*$y2*$y3}] \
	    [expr {0.04*$y1 - 1.0e4*$y2*$y3 - 3.0e7*$y2*$y2}] \
	    [expr {3.0e7*$y2*$y2}]
}

# runKivran --
#	Integrates model from t = 0 to tEnd; returns {seconds nfe nst end}.
#	The time is the median of reps runs (creation excluded).
proc runKivran {model start tEnd rtol atol reps} {
    set solver [::kivran::odesolv -rtol $rtol -atol $atol $model]
    set names {}
    foreach {name e} $model {
	lappend names $name
    }
    set times {}
    for {set r 0} {$r < $reps} {incr r} {
	set t 0.0
	foreach name $names v $start {
	    set $name $v
	}
	set t0 [clock microseconds]
	$solver run $tEnd
	lappend times [expr {([clock microseconds] - $t0) * 1.0e-6}]
    }
    set end {}
    foreach name $names {
	lappend end [set $name]
    }
    set status [$solver status]
    rename $solver {}
    list [::benchutil::median $times] [dict get $status nfe] \
	    [dict get $status nst] $end
}

# runRk4 --
#	nSteps fixed steps of rungeKuttaStep from t = 0 to tEnd; returns
#	{seconds end}, end empty when the values overflowed (instability).
proc runRk4 {deriv start tEnd nSteps} {
    set h [expr {double($tEnd) / $nSteps}]
    set s $start
    set t0 [clock microseconds]
    if {[catch {
	for {set k 0} {$k < $nSteps} {incr k} {
	    set s [::math::calculus::rungeKuttaStep [expr {$k * $h}] $h $s \
		    $deriv]
	}
    }]} {
	set s {}
    }
    list [expr {([clock microseconds] - $t0) * 1.0e-6}] $s
}

# matchRk4 --
#	The smallest step count found that gives at least target digits:
#	first doubling until the result is finite and improving, then the
#	fourth-order error law to aim at the target.  Returns
#	{nSteps seconds digits}.
proc matchRk4 {deriv start tEnd ref floor target nFirst} {
    set n $nFirst
    for {set attempt 0} {$attempt < 12} {incr attempt} {
	lassign [runRk4 $deriv $start $tEnd $n] seconds end
	set d [expr {[llength $end] ? [::benchutil::digits $end $ref $floor] : -1.0}]
	if {$d >= $target} {
	    return [list $n $seconds $d]
	}
	if {$d <= 0.0} {
	    set n [expr {2 * $n}]
	} else {
	    # error ~ n^-4: aim 5% past the target, at least 10% more steps
	    set aim [expr {$n * pow(10.0, ($target - $d) / 4.0) * 1.05}]
	    set n [expr {max(int(ceil($aim)), int(ceil(1.1 * $n)))}]
	}
    }
    return [list $n $seconds $d]
}

puts "### Kivran against tcllib's fixed-step Runge-Kutta\n"
puts "Both driven from Tcl in one interpreter; Kivran's time is the\
	median of repeated \`run\`s (creation excluded), the Runge-Kutta time\
	one run of the loop over \`::math::calculus::rungeKuttaStep\` with the\
	step count found to reach at least Kivran's achieved digits.  RK4 makes\
	4 derivative evaluations per step.\n"
puts "| problem | Kivran rtol | Kivran digits | Kivran time | Kivran f evals\
	| RK4 steps | RK4 digits | RK4 time | RK4 f evals | time ratio RK4/Kivran\
	| f-eval ratio |"
puts "|---|---|---|---|---|---|---|---|---|---|---|"

proc report {label rtol kd kt knfe rn rt rd} {
    puts [format "| %s | %.0e | %.2f | %s | %d | %d | %.2f | %s | %d | %.0f | %.0f |" \
	    $label $rtol $kd [::benchutil::fmtTime $kt] $knfe $rn $rd \
	    [::benchutil::fmtTime $rt] [expr {4 * $rn}] [expr {$rt / $kt}] \
	    [expr {4.0 * $rn / $knfe}]]
}

# Warm-up: compiles the expressions and procedures, fills the allocator.
runKivran $keplerModel $keplerStart $keplerEnd 1e-6 1e-6 2
runKivran $robertsonModel $robertsonStart $robertsonEnd 1e-6 1e-12 2
runRk4 keplerDeriv $keplerStart $keplerEnd 100
runRk4 robertsonDeriv $robertsonStart 1.0 2000

foreach rtol {1e-6 1e-9} {
    lassign [runKivran $keplerModel $keplerStart $keplerEnd $rtol $rtol 20] \
	    kt knfe knst kend
    set kd [::benchutil::digits $kend $keplerStart]
    lassign [matchRk4 keplerDeriv $keplerStart $keplerEnd $keplerStart 1.0 \
	    $kd 25] rn rt rd
    report "Kepler e = 0.5, one period (non-stiff)" $rtol $kd $kt $knfe \
	    $rn $rt $rd
}

# Robertson: absolute tolerances scaled per component as in the native
# comparison (y2 stays below 4e-5).
set rtol 1e-6
set atol [list [expr {$rtol * 1e-6}] [expr {$rtol * 1e-10}] [expr {$rtol * 1e-6}]]
lassign [runKivran $robertsonModel $robertsonStart $robertsonEnd $rtol $atol 20] \
	kt knfe knst kend
set kd [::benchutil::digits $kend $robertsonRef 1e-30]
lassign [matchRk4 robertsonDeriv $robertsonStart $robertsonEnd $robertsonRef \
	1e-30 $kd 12500] rn rt rd
report "Robertson, t = 0 .. 40 (stiff)" $rtol $kd $kt $knfe $rn $rt $rd
