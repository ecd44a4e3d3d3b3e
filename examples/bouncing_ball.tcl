# bouncing_ball.tcl --
#
#	A ball dropped from 10 m: dh/dt = v, dv/dt = -g.  The root function
#	h stops the integration when the ball reaches the floor; the script
#	then reverses and damps the velocity and starts a new problem from
#	there with run.
#
#	Run with:  TCLLIBPATH=build tclsh examples/bouncing_ball.tcl

if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

set g 9.81		;# gravity, m/s^2
set restitution 0.8	;# fraction of the speed kept at each bounce

# -findroots lists the root functions; -roots names the variable that
# receives the indices of those that have a root where the run stopped.
set ball [::kivran::odesolv -rtol 1e-10 -atol 1e-12 \
	-findroots {{$h}} -roots hit \
	h {$v} v {-$g}]

set t 0.0
set h 10.0
set v 0.0
set tend 10.0

puts [format "%8s %12s %12s" "bounce" "t (s)" "speed (m/s)"]
set bounces 0
# After each bounce the state changes abruptly, so every call starts a new
# problem from the variables with run (continue would carry on with the
# integrator's own, unreflected state).
while {$t < $tend && $bounces < 12} {
    $ball run $tend
    if {![llength $hit]} {
	break			;# reached tend without touching the floor
    }
    incr bounces
    puts [format "%8d %12.6f %12.6f" $bounces $t [expr {abs($v)}]]
    # Reflect and damp; put the ball exactly on the floor so that the new
    # problem does not start slightly below it.
    set v [expr {-$restitution * $v}]
    set h 0.0
}
puts [format "at t = %.3f s the ball is %.4f m high" $t $h]

# The exact bounce times, for comparison: the first fall takes
# sqrt(2 h0 / g), each later flight 2 v / g with v shrinking by the
# restitution factor.
set v0 [expr {sqrt(2 * $g * 10.0)}]
set tb [expr {$v0 / $g}]
puts [format "exact first bounces: %.6f %.6f %.6f" $tb \
	[expr {$tb + 2 * $restitution * $v0 / $g}] \
	[expr {$tb + 2 * $restitution * $v0 / $g \
		+ 2 * $restitution**2 * $v0 / $g}]]
rename $ball {}
