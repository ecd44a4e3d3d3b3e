# trajectory.tcl --
#
#	::kivran::trajectory against the loop a script would otherwise
#	write: continue to each output time (going on after each stop at a
#	root) and lappend a row of the variables.  Both make the same
#	integrator calls, so the difference is what the layer does per
#	output point.  The harmonic oscillator with one root function, at
#	1000 and 10000 output points; times are medians of the repetitions.
#
#	Usage: TCLLIBPATH=<build folder> tclsh trajectory.tcl

source [file join [file dirname [info script]] common.tcl]
::benchutil::disableSymdiff
package require Kivran

proc oscillator {} {
    global t x v
    lassign {0.0 1.0 0.0} t x v
    ::kivran::odesolv -rtol 1e-8 -atol 1e-10 -findroots {{$x}} \
	    x {$v} v {-$x}
}

proc byContinue {s times} {
    global t x v
    set rows {}
    foreach tout $times {
	$s continue $tout
	while {[dict get [$s status] istate] == 3} {
	    $s continue $tout
	}
	lappend rows [list $t $x $v]
    }
    return $rows
}

proc median {values} {
    lindex [lsort -real $values] [expr {[llength $values] / 2}]
}

foreach points {1000 10000} {
    set times {}
    for {set i 1} {$i <= $points} {incr i} {
	lappend times [expr {$i * 0.01}]
    }
    set loopTimes {}
    set trajTimes {}
    for {set r 0} {$r < 7} {incr r} {
	set s [oscillator]
	set start [clock microseconds]
	set rows1 [byContinue $s $times]
	lappend loopTimes [expr {[clock microseconds] - $start}]
	rename $s {}

	set s [oscillator]
	set start [clock microseconds]
	set rows2 [::kivran::trajectory $s $times]
	lappend trajTimes [expr {[clock microseconds] - $start}]
	set nst [dict get [$s status] nst]
	rename $s {}
	if {$rows1 ne $rows2} {
	    error "the rows differ"
	}
    }
    set loop [median $loopTimes]
    set traj [median $trajTimes]
    puts [format "%6d points, %5d steps: continue loop %8.1f us/point,\
	    trajectory %8.1f us/point, ratio %.2f" $points $nst \
	    [expr {double($loop) / $points}] [expr {double($traj) / $points}] \
	    [expr {double($traj) / $loop}]]
}
