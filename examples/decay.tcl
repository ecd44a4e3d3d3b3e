# decay.tcl --
#
#	Exponential decay dx/dt = -k x, x(0) = 1: the simplest model, with
#	the numerical solution printed next to the exact one, exp(-k t).
#
#	Run with:  TCLLIBPATH=build tclsh examples/decay.tcl

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

# The model is pairs of a variable name and the expression for its
# derivative.  Expressions see the script's variables: the state x, the
# independent variable t, and any parameter such as k.
set k 0.5
set solver [::kivran::odesolv -rtol 1e-8 -atol 1e-12 x {-$k * $x}]

# The solution starts from the current values of the variables.
set t 0.0
set x 1.0

puts [format "%6s %22s %22s %10s" t x exp(-k*t) "rel. error"]
foreach tout {0.5 1 2 4 8 16} {
    # run starts a new problem; continue goes on from where the last call
    # stopped.  Both write the solution at tout back into t and x.
    $solver continue $tout
    set exact [expr {exp(-$k * $t)}]
    puts [format "%6g %22.15g %22.15g %10.2e" $t $x $exact \
	    [expr {abs($x - $exact) / $exact}]]
}

# status reports the integrator's counters as a dictionary.
set status [$solver status]
puts "steps [dict get $status nst], derivative evaluations\
	[dict get $status nfe], last order [dict get $status nqu]"
rename $solver {}
