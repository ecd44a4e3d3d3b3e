# longrun.tcl --
#
#	Long runs with constant memory.  Drives solvers through a million
#	steps (or the count given) with continue, and then repeats every kind
#	of failure many times, and checks that the process does not grow:
#	the resident size may not grow by more than a small allowance over
#	each half of the run after a warm-up.  A leak grows in both halves;
#	one-off work (the model's machine code and the generator's library,
#	made once the evaluator has spent as long on a unit as its generation
#	costs, which for a small model may come late in the run) in one only.  Valgrind cannot see objects that the interpreter's
#	allocator keeps in its pools; a leak of such objects per call, per
#	step or per failure shows here as growth.
#
#	    TCLLIBPATH=build tclsh fuzz/longrun.tcl ?-steps N? ?-faults N?
#		?-allowance KB?
#
#	Phases:
#	  oscillator  a non-stiff oscillator with a root function, one call
#		      per unit of time (roots stop the calls twice a period)
#	  vanderpol   the stiff van der Pol oscillator (mu = 1000), which
#		      switches between the methods twice a period, with the
#		      switch messages recorded (-ixpr 1)
#	  faults      failing derivatives, Jacobians and root functions,
#		      write-back failures, driver failures, recursive calls
#		      and solvers created and deleted, over and over
#	The exit status is 0 when no phase grew beyond the allowance.

package require Kivran

array set opt {-steps 1000000 -faults 20000 -allowance 512}
array set opt $argv

# Resident set size of this process in kB (Linux).
proc rss {} {
    set f [open /proc/self/status]
    set text [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $text -> kb
    return $kb
}

# Calls continue until the solver has taken steps steps; returns the
# calls and the resident sizes once a tenth of the steps are done (the
# interpreter's pools have then reached their size), half-way between
# that and the end, and at the end.
proc drive {s dt steps} {
    upvar #0 t t
    set calls 0
    set warm [expr {$steps / 10}]
    set half [expr {($warm + $steps) / 2}]
    set before {}
    set mid {}
    while 1 {
	set nst [dict get [$s status] nst]
	if {$before eq {} && $nst >= $warm} {
	    set before [rss]
	}
	if {$mid eq {} && $nst >= $half} {
	    set mid [rss]
	}
	if {$nst >= $steps} {
	    break
	}
	set target [expr {$t + $dt}]
	while {$t < $target} {
	    uplevel #0 [list $s continue $target]
	    incr calls
	}
    }
    list $calls $before $mid [rss] $nst
}

# The growth is twice the smaller of the two halves' growths.
proc report {phase calls before mid after detail} {
    global opt failed
    set growth [expr {2 * min($mid - $before, $after - $mid)}]
    set verdict [expr {$growth <= $opt(-allowance) ? "ok" : "GREW"}]
    if {$verdict ne "ok"} {
	set failed 1
    }
    puts [format "%-11s %9s calls  rss %7d kB -> %7d kB -> %7d kB (%+d kB)\
	    %s  %s" $phase $calls $before $mid $after $growth $verdict $detail]
}

set failed 0
puts "longrun: $opt(-steps) steps per integration phase,\
	$opt(-faults) rounds of faults, allowance $opt(-allowance) kB"

# --- Phase 1: non-stiff oscillator with roots -------------------------------
set start [clock milliseconds]
set s [::kivran::odesolv -rtol 1e-9 -atol 1e-12 -roots rv -findroots {{$x}} \
    x {$v} v {-$x}]
set x 1.0
set v 0.0
set t 0.0
$s run 1e-3
lassign [drive $s 1.0 $opt(-steps)] calls before mid after nst
set err [expr {abs($x - cos($t))}]
report oscillator $calls $before $mid $after \
    "nst $nst, t $t, |x - cos t| $err, [expr {[clock milliseconds] - $start}] ms"
rename $s {}

# --- Phase 2: stiff van der Pol, switching methods --------------------------
set start [clock milliseconds]
set s [::kivran::odesolv -ixpr 1 -mxstep 50000 -rtol 1e-6 -atol 1e-8 \
    y {$w} w {1000.0*(1 - $y*$y)*$w - $y}]
set y 2.0
set w 0.0
set t 0.0
$s run 1.0
lassign [drive $s 500.0 $opt(-steps)] calls before mid after nst
report vanderpol $calls $before $mid $after \
    "nst $nst, t $t, last method [dict get [$s status] mused],\
	[expr {[clock milliseconds] - $start}] ms"
rename $s {}

# --- Phase 3: every kind of failure, over and over ---------------------------
proc failOnce {k} {
    global x t rv
    switch -- [expr {$k % 8}] {
	0 {
	    # A derivative that fails part way through the run.
	    set s [::kivran::odesolv x {$t < 0.5 ? -$x : [error boom]}]
	}
	1 {
	    # A Jacobian that fails at its first formation.
	    set s [::kivran::odesolv -jacobian {{{[error nojac]}}} x {-1e4*$x}]
	}
	2 {
	    # A root function that fails after the first root check.
	    set s [::kivran::odesolv -findroots {{$t < 0.1 ? $x : $nosuch}} \
		x {-$x}]
	}
	3 {
	    # A write-back refused by a trace.
	    set s [::kivran::odesolv x {-$x}]
	    trace add variable x write {apply {{args} {
		if {$::t == 1.0} {error ro}
	    }}}
	}
	4 {
	    # The driver's own failure: too few steps.
	    set s [::kivran::odesolv -mxstep 2 x {-$x}]
	}
	5 {
	    # A model that runs its own solver.
	    set s [::kivran::odesolv x {-$x + [$::self run 1]}]
	}
	6 {
	    # A solver deleted by its own model.
	    set s [::kivran::odesolv x {-$x + [rename $::self {}; expr 0]}]
	}
	7 {
	    # A creation that fails.
	    catch {::kivran::odesolv -atol {1 2 3} x {-$x}}
	    set s [::kivran::odesolv -roots rv -findroots {{$x - 0.5}} x {-$x}]
	}
    }
    set ::self $s
    set x 1.0
    set t 0.0
    catch {$s run 1.0}
    catch {$s status}
    catch {$s continue 2.0}
    foreach tr [trace info variable x] {
	trace remove variable x {*}$tr
    }
    if {[llength [info commands $s]]} {
	rename $s {}
    }
}

set start [clock milliseconds]
set warm [expr {$opt(-faults) / 10}]
set half [expr {($warm + $opt(-faults)) / 2}]
for {set k 0} {$k < $opt(-faults)} {incr k} {
    if {$k == $warm} {
	set before [rss]
    }
    if {$k == $half} {
	set mid [rss]
    }
    failOnce $k
}
report faults $opt(-faults) $before $mid [rss] \
    "[llength [info commands ::kivran::solver*]] solvers left,\
	[expr {[clock milliseconds] - $start}] ms"

exit $failed
