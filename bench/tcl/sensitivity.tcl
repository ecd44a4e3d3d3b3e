# sensitivity.tcl --
#
#	The Kivran side of the sensitivity benchmark (kivran_sensitivity_bench
#	sources it into its interpreter): the Robertson kinetics with its
#	three rate constants as parameters, augmented by ::kivran::sensitivity
#	and integrated from Tcl through the output times 0.4, 4, ..., 4e10.

namespace eval sensbench {
    variable model {
	y1 {-$p1*$y1 + $p2*$y2*$y3}
	y2 {$p1*$y1 - $p2*$y2*$y3 - $p3*$y2**2}
	y3 {$p3*$y2**2}
    }
    variable parameters {p1 p2 p3}
    variable values {0.04 1e4 3e7}
}

# One integration: rtol, the state's absolute tolerances atol, and those
# of the sensitivities to each parameter in turn (a list of three lists).
# Returns a dict: create, run and repeat (microseconds: solver creation,
# the calls through all times, and the same again with the same solver),
# nst, nfe, nje, and rows (per output time the
# state then the sensitivities to p1, p2 and p3).
proc sensbench::run {rtol atol sensAtol times} {
    variable model
    variable parameters
    variable values
    set augmented [::kivran::sensitivity $model $parameters]
    foreach p $parameters value $values {
	set $p $value
    }
    set t 0.0
    lassign {1.0 0.0 0.0} y1 y2 y3
    foreach p $parameters {
	foreach y {y1 y2 y3} {
	    set S($y,$p) 0.0
	}
    }
    set atols [concat $atol {*}$sensAtol]
    set start [clock microseconds]
    set solver [::kivran::odesolv -rtol $rtol -atol $atols -mxstep 1000000 \
	    $augmented]
    set created [clock microseconds]
    set rows {}
    foreach tout $times {
	$solver continue $tout
	set row [list $y1 $y2 $y3]
	foreach p $parameters {
	    lappend row $S(y1,$p) $S(y2,$p) $S(y3,$p)
	}
	lappend rows $row
    }
    set done [clock microseconds]
    set status [$solver status]

    # The same problem again with the same solver: what is left once the
    # solver's one-off work (such as generating machine code) is done.
    set t 0.0
    lassign {1.0 0.0 0.0} y1 y2 y3
    foreach p $parameters {
	foreach y {y1 y2 y3} {
	    set S($y,$p) 0.0
	}
    }
    set again [clock microseconds]
    $solver run [lindex $times 0]
    foreach tout [lrange $times 1 end] {
	$solver continue $tout
    }
    set repeat [expr {[clock microseconds] - $again}]
    rename $solver {}
    dict create create [expr {$created - $start}] run [expr {$done - $created}] \
	    repeat $repeat nst [dict get $status nst] nfe [dict get $status nfe] \
	    nje [dict get $status nje] rows $rows
}
