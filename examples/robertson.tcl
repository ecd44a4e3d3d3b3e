# robertson.tcl --
#
#	Robertson's chemical kinetics, the classic stiff test problem:
#
#	    dy1/dt = -0.04 y1 + 1e4 y2 y3
#	    dy2/dt =  0.04 y1 - 1e4 y2 y3 - 3e7 y2^2
#	    dy3/dt =  3e7 y2^2
#
#	with y(0) = (1, 0, 0), integrated from t = 0 to 4e10.  The solver
#	starts with the non-stiff Adams method and switches to BDF once the
#	fast reaction has settled; -ixpr 1 makes it report the switch.  Two
#	root functions mark where y1 falls to 0.5 and where y3 reaches 0.9.
#	The script prints the solution at every decade of t, the roots and
#	messages met on the way, and the integrator's counters; the
#	Jacobian line is what ::kivran::linalg reports for the solver.
#
#	Run with:  TCLLIBPATH=build tclsh examples/robertson.tcl

if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

set model {
    y1 {-0.04*$y1 + 1e4*$y2*$y3}
    y2 {0.04*$y1 - 1e4*$y2*$y3 - 3e7*$y2*$y2}
    y3 {3e7*$y2*$y2}
}
set rootFunctions {{$y1 - 0.5} {$y3 - 0.9}}
set rootNames {"y1 = 0.5" "y3 = 0.9"}

# One absolute tolerance per component: y2 stays below 4e-5.
set solver [::kivran::odesolv -rtol 1e-6 -atol {1e-10 1e-14 1e-10} \
	-ixpr 1 -findroots $rootFunctions -roots found $model]
puts "Robertson's problem, rtol 1e-6, atol {1e-10 1e-14 1e-10}"
# What the solver uses, as ::kivran::linalg reports it.
set linalg [::kivran::linalg $solver]
puts "Jacobian: [dict get {
    given "given with -jacobian"
    built-in "exact, from the built-in differentiator"
    package "from the package math::symdiff"
    differences "difference quotients"
    grouped-differences "difference quotients by groups of columns"
} [dict get $linalg jacobian]]; [dict get $linalg matrix] iteration matrix"

puts ""

lassign {0.0 1.0 0.0 0.0} t y1 y2 y3

# Each continue goes on to the next output point, or stops early at a
# root; the result of the call is the text of the integrator's messages.
set events {}
set table {}
foreach tout {0.4 4 40 400 4e3 4e4 4e5 4e6 4e7 4e8 4e9 4e10} {
    while 1 {
	set messages [$solver continue $tout]
	if {$messages ne ""} {
	    lappend events "messages of the call that returned at t = $t:"
	    foreach line [split [string trimright $messages \n] \n] {
		lappend events "    $line"
	    }
	}
	if {[llength $found]} {
	    foreach k $found {
		lappend events [format "t = %-12.6g root of %s (y1 = %.6f, y3 = %.6f)" \
			$t [lindex $rootNames $k] $y1 $y3]
	    }
	    continue
	}
	break
    }
    set status [$solver status]
    lappend table [format "%10.3g %15.8e %15.8e %15.8e %6d %3d %6s" $t $y1 $y2 $y3 \
	    [dict get $status nst] [dict get $status nqu] \
	    [lindex {- Adams BDF} [dict get $status mused]]]
}

puts [format "%10s %15s %15s %15s %6s %3s %6s" t y1 y2 y3 steps q method]
puts [join $table \n]
puts ""
puts "On the way:"
foreach event $events {
    puts "  $event"
}
puts ""

set status [$solver status]
puts "Counters (the integrator reached t = [dict get $status tcur]):"
foreach {key meaning} {
    nst   "steps taken"
    nfe   "derivative evaluations"
    nje   "Jacobian evaluations"
    nge   "root-function evaluations"
    nqu   "order of the last step"
    hu    "size of the last step"
    tsw   "t at the last method switch"
    mused "method of the last step (1 Adams, 2 BDF)"
    mcur  "method of the next step"
} {
    puts [format "  %-6s %-14s %s" $key [dict get $status $key] $meaning]
}
rename $solver {}
