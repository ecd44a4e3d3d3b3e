# nested.tcl --
#
#	A model whose derivative calls another solver.  The outer problem
#	dx/dt = -z(t) x takes its rate z(t) from an inner problem,
#	dz/ds = cos(s), z(0) = 0, integrated from 0 to t at every evaluation
#	(so z(t) = sin(t) and x(t) = exp(cos(t) - 1)).  Each solver keeps its
#	own state and messages; only a solver running itself is refused.
#
#	Run with:  TCLLIBPATH=build tclsh examples/nested.tcl

if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

# The inner solver has its own independent variable s, so that it does
# not overwrite the outer t.
set inner [::kivran::odesolv -indvar s -rtol 1e-10 -atol 1e-12 z {cos($s)}]

# The rate at time t: a fresh inner problem from s = 0 to s = t.
proc rate {t} {
    global inner s z
    set s 0.0
    set z 0.0
    if {$t != 0.0} {
	$inner run $t
    }
    return $z
}

set outer [::kivran::odesolv -rtol 1e-8 -atol 1e-10 x {-[rate $t] * $x}]
set t 0.0
set x 1.0
puts [format "%6s %20s %20s" t x exp(cos(t)-1)]
foreach tout {1 2 3 4 5 6} {
    $outer continue $tout
    puts [format "%6g %20.12g %20.12g" $t $x [expr {exp(cos($t) - 1)}]]
}
puts "outer: [dict get [$outer status] nfe] evaluations, each running the\
	inner solver"

# A solver cannot run itself from its own model:
set selfish [::kivran::odesolv y {-$y + [$selfish run 1]}]
set y 1.0
set t 0.0
catch {$selfish run 1} message
puts "running a solver from its own model: $message"
