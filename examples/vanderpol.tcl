# vanderpol.tcl --
#
#	The van der Pol oscillator x'' = mu (1 - x^2) x' - x, as the system
#
#	    dx/dt = v
#	    dv/dt = mu (1 - x^2) v - x
#
#	with mu = 1000, which is very stiff: the solver soon switches to BDF
#	and then needs the Jacobian of the model.  Four ways to provide it,
#	each run reporting what ::kivran::linalg says the solver uses:
#
#	1. the default: the built-in differentiator's exact Jacobian (a
#	   package math::symdiff, where one is installed, would be asked
#	   instead; tcllib's math::calculus::symdiff is not looked for);
#	2. -jacobian with hand-written expressions: row j holds the partial
#	   derivatives of the j-th derivative with respect to each variable;
#	3. difference quotients, which the integrator forms itself from the
#	   derivatives, chosen with ::kivran::linalg -jacobian differences
#	   (also what a solver gets whose model cannot be differentiated);
#	4. -jacobian {}: no symbolic Jacobian is made, but the empty list is
#	   the solver's Jacobian, so the solver works only as long as the
#	   problem stays non-stiff.
#
#	Run with:  TCLLIBPATH=build tclsh examples/vanderpol.tcl

if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

set model {
    x {$v}
    v {$mu*(1 - $x*$x)*$v - $x}
}
set handJacobian {
    {0.0                  1.0}
    {{-2*$mu*$x*$v - 1}   {$mu*(1 - $x*$x)}}
}

# Integrates one oscillation and reports the counters, with the
# Jacobian the solver uses (::kivran::linalg, after its options
# linalgOptions).
proc solve {label options model {linalgOptions {}}} {
    global mu x v t
    set s [::kivran::odesolv -rtol 1e-6 -atol 1e-8 -mxstep 100000 \
	    {*}$options $model]
    set jacobian [dict get [::kivran::linalg $s {*}$linalgOptions] jacobian]
    set mu 1000.0
    set x 2.0
    set v 0.0
    set t 0.0
    if {[catch {$s run 3000} message]} {
	set outcome "failed at t = [format %.4g $t]: [string trim $message]"
    } else {
	set outcome [format "x(3000) = %.6f" $x]
    }
    set st [$s status]
    rename $s {}
    format "%-28s %-12s nst %5d  nfe %6d  nje %4d  %s" $label $jacobian \
	    [dict get $st nst] [dict get $st nfe] [dict get $st nje] $outcome
}

puts "van der Pol, mu = 1000, from x = 2 to t = 3000"
puts [format "%-28s %s" "" "jacobian"]
puts [solve "1. default" {} $model]
puts [solve "2. -jacobian by hand" [list -jacobian $handJacobian] $model]
puts [solve "3. difference quotients" {} $model {-jacobian differences}]

# 4. -jacobian {}: fine while non-stiff (mu = 1 over a short time), an
# error as soon as the stiff method needs the Jacobian.
set s [::kivran::odesolv -jacobian {} $model]
lassign {1.0 2.0 0.0 0.0} mu x v t
$s run 10
puts [format "%-28s %-12s mu = 1, x(10) = %.6f, method %d" "4. -jacobian {}" \
	[dict get [::kivran::linalg $s] jacobian] $x [dict get [$s status] mused]]
rename $s {}
puts [solve "4. -jacobian {}, mu = 1000" {-jacobian {}} $model]
