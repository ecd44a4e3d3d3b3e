# models.tcl --
#
#	The problems of the model-evaluation benchmark (bench/native/
#	tcl_models.cpp) written as Tcl models, term for term the same as the
#	C++ right-hand sides there: Robertson, HIRES, van der Pol, the
#	20-species air-pollution model and a 100-equation Brusselator (50
#	points) with Jacobian expressions, the Pleiades (non-stiff) without.  ::benchmodels::get name returns a dictionary with the
#	keys names, model, jacobian (empty when none), y0, t0, tEnd and
#	atolScale, and h0 where the first step is given.

namespace eval ::benchmodels {}

proc ::benchmodels::robertson {} {
    dict create names {y1 y2 y3} \
	model {
	    y1 {-0.04*$y1 + 1.0e4*$y2*$y3}
	    y2 {0.04*$y1 - 1.0e4*$y2*$y3 - 3.0e7*$y2*$y2}
	    y3 {3.0e7*$y2*$y2}
	} \
	jacobian {
	    {-0.04 {1.0e4*$y3} {1.0e4*$y2}}
	    {0.04 {-1.0e4*$y3 - 6.0e7*$y2} {-1.0e4*$y2}}
	    {0 {6.0e7*$y2} 0}
	} \
	y0 {1.0 0.0 0.0} t0 0.0 tEnd 40.0 atolScale {1e-6 1e-10 1e-6}
}

proc ::benchmodels::hires {} {
    dict create names {y1 y2 y3 y4 y5 y6 y7 y8} \
	model {
	    y1 {-1.71*$y1 + 0.43*$y2 + 8.32*$y3 + 0.0007}
	    y2 {1.71*$y1 - 8.75*$y2}
	    y3 {-10.03*$y3 + 0.43*$y4 + 0.035*$y5}
	    y4 {8.32*$y2 + 1.71*$y3 - 1.12*$y4}
	    y5 {-1.745*$y5 + 0.43*$y6 + 0.43*$y7}
	    y6 {-280.0*$y6*$y8 + 0.69*$y4 + 1.71*$y5 - 0.43*$y6 + 0.69*$y7}
	    y7 {280.0*$y6*$y8 - 1.81*$y7}
	    y8 {-280.0*$y6*$y8 + 1.81*$y7}
	} \
	jacobian {
	    {-1.71 0.43 8.32 0 0 0 0 0}
	    {1.71 -8.75 0 0 0 0 0 0}
	    {0 0 -10.03 0.43 0.035 0 0 0}
	    {0 8.32 1.71 -1.12 0 0 0 0}
	    {0 0 0 0 -1.745 0.43 0.43 0}
	    {0 0 0 0.69 1.71 {-280.0*$y8 - 0.43} 0.69 {-280.0*$y6}}
	    {0 0 0 0 0 {280.0*$y8} -1.81 {280.0*$y6}}
	    {0 0 0 0 0 {-280.0*$y8} 1.81 {-280.0*$y6}}
	} \
	y0 {1.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0057} t0 0.0 tEnd 321.8122 \
	atolScale {1 1 1 1 1 1 1 1}
}

proc ::benchmodels::vanderpol {} {
    dict create names {y1 y2} \
	model {
	    y1 {$y2}
	    y2 {1000.0*(1.0 - $y1*$y1)*$y2 - $y1}
	} \
	jacobian {
	    {0 1}
	    {{-2.0*1000.0*$y1*$y2 - 1.0} {1000.0*(1.0 - $y1*$y1)}}
	} \
	y0 {2.0 0.0} t0 0.0 tEnd 3000.0 atolScale {1 1}
}

# The air-pollution model: 25 reactions r1 .. r25 among 20 species,
# each rate written out in every derivative that uses it.
proc ::benchmodels::pollution {} {
    set k {0.35 26.6 1.23e4 8.6e-4 8.2e-4 1.5e4 1.3e-4 2.4e4 1.65e4 9.0e3
	0.022 1.2e4 1.88 1.63e4 4.8e6 3.5e-4 0.0175 1.0e8 4.44e11 1240.0
	2.1 5.78 0.0474 1780.0 3.12}
    set factors {
	{1} {2 4} {5 2} {7} {7} {7 6} {9} {9 6} {11 2} {11 1} {13} {10 2}
	{14} {1 6} {3} {4} {4} {16} {16} {17 6} {19} {19} {1 4} {19 1} {20}
    }
    set r {}
    foreach rate $k species $factors {
	set term $rate
	foreach s $species {
	    append term "*\$y$s"
	}
	lappend r "($term)"
    }
    # Gains and losses of each species, by reaction number.
    set balance {
	{{2 3 9 11 12 22 25} {1 10 14 23 24}}
	{{1 21} {2 3 9 12}}
	{{1 17 19 22} {15}}
	{{15} {2 16 17 23}}
	{{4 4 6 7 13 20} {3}}
	{{3 18 18} {6 8 14 20}}
	{{13} {4 5 6}}
	{{4 5 6 7} {}}
	{{} {7 8}}
	{{7 9} {12}}
	{{8 11} {9 10}}
	{{9} {}}
	{{10} {11}}
	{{12} {13}}
	{{14} {}}
	{{16} {18 19}}
	{{} {20}}
	{{20} {}}
	{{23 25} {21 22 24}}
	{{24} {25}}
    }
    set names {}
    set model {}
    set i 0
    foreach pair $balance {
	incr i
	lassign $pair gains losses
	set e ""
	foreach g $gains {
	    append e " + [lindex $r [expr {$g - 1}]]"
	}
	foreach l $losses {
	    append e " - [lindex $r [expr {$l - 1}]]"
	}
	lappend names y$i
	lappend model y$i [string trimleft $e " +"]
    }
    # Jacobian entry (i, s): for every reaction, its coefficient in
    # species i times the rate's derivative with respect to y_s.
    set jacobian {}
    for {set i 1} {$i <= 20} {incr i} {
	lassign [lindex $balance [expr {$i - 1}]] gains losses
	set row {}
	for {set s 1} {$s <= 20} {incr s} {
	    set terms {}
	    set reaction 0
	    foreach rate $k species $factors {
		incr reaction
		set coef [expr {[llength [lsearch -all $gains $reaction]]
			- [llength [lsearch -all $losses $reaction]]}]
		set at [lsearch $species $s]
		if {$coef == 0 || $at < 0} {
		    continue
		}
		set term "$coef.0*$rate"
		foreach other [lreplace $species $at $at] {
		    append term "*\$y$other"
		}
		lappend terms $term
	    }
	    lappend row [expr {[llength $terms] ? [join $terms " + "] : "0"}]
	}
	lappend jacobian $row
    }
    set y0 [lrepeat 20 0.0]
    foreach {s v} {2 0.2 4 0.04 7 0.1 8 0.3 9 0.01 17 0.007} {
	lset y0 [expr {$s - 1}] $v
    }
    # The rates up to 4.4e11 make the driver's own first step far too
    # long for the Adams start; both sides of the benchmark start at 1e-10.
    dict create names $names model $model jacobian $jacobian y0 $y0 \
	t0 0.0 tEnd 60.0 atolScale [lrepeat 20 1.0] h0 1e-10
}

# The Pleiades: positions x1..x7, y1..y7, velocities u1..u7, v1..v7;
# star j has mass j.
proc ::benchmodels::pleiades {} {
    set names {}
    set model {}
    foreach c {x y} v {u v} {
	for {set i 1} {$i <= 7} {incr i} {
	    lappend names $c$i
	    lappend model $c$i "\$$v$i"
	}
    }
    foreach c {x y} v {u v} {
	for {set i 1} {$i <= 7} {incr i} {
	    set e ""
	    for {set j 1} {$j <= 7} {incr j} {
		if {$j == $i} {
		    continue
		}
		set d "(\$$c$j - \$$c$i)"
		set rsq "((\$x$j - \$x$i)*(\$x$j - \$x$i)\
			+ (\$y$j - \$y$i)*(\$y$j - \$y$i))"
		append e " + $j.0/($rsq*sqrt($rsq))*$d"
	    }
	    lappend names $v$i
	    lappend model $v$i [string trimleft $e " +"]
	}
    }
    set y0 {3.0 3.0 -1.0 -3.0 2.0 -2.0 2.0 3.0 -3.0 2.0 0.0 0.0 -4.0 4.0
	0.0 0.0 0.0 0.0 0.0 1.75 -1.5 0.0 0.0 0.0 -1.25 1.0 0.0 0.0}
    dict create names $names model $model jacobian {} y0 $y0 t0 0.0 \
	tEnd 3.0 atolScale [lrepeat 28 1.0]
}

# The Brusselator on 50 points: u_i, v_i interleaved, boundary values
# u = 1, v = 3, coupling alpha (N + 1)^2 with alpha = 1/50.
proc ::benchmodels::brusselator100 {} {
    set n 50
    set c [expr {(1.0 / 50.0) * ($n + 1.0) * ($n + 1.0)}]
    set names {}
    set model {}
    set y0 {}
    set pi [expr {acos(-1.0)}]
    for {set i 1} {$i <= $n} {incr i} {
	set uL [expr {$i > 1 ? "\$u[expr {$i - 1}]" : "1.0"}]
	set vL [expr {$i > 1 ? "\$v[expr {$i - 1}]" : "3.0"}]
	set uR [expr {$i < $n ? "\$u[expr {$i + 1}]" : "1.0"}]
	set vR [expr {$i < $n ? "\$v[expr {$i + 1}]" : "3.0"}]
	lappend names u$i v$i
	lappend model u$i "1.0 + \$u$i*\$u$i*\$v$i - 4.0*\$u$i\
		+ $c*($uL - 2.0*\$u$i + $uR)"
	lappend model v$i "3.0*\$u$i - \$u$i*\$u$i*\$v$i\
		+ $c*($vL - 2.0*\$v$i + $vR)"
	lappend y0 [expr {1.0 + sin(2.0 * $pi * $i / ($n + 1.0))}] 3.0
    }
    # The Jacobian: 100 x 100, all but six diagonals the literal 0.
    set jacobian {}
    for {set i 1} {$i <= $n} {incr i} {
	set rowU [lrepeat [expr {2 * $n}] 0]
	set rowV [lrepeat [expr {2 * $n}] 0]
	set iu [expr {2 * $i - 2}]
	set iv [expr {2 * $i - 1}]
	lset rowU $iu "2.0*\$u$i*\$v$i - 4.0 - 2.0*$c"
	lset rowU $iv "\$u$i*\$u$i"
	lset rowV $iu "3.0 - 2.0*\$u$i*\$v$i"
	lset rowV $iv "-\$u$i*\$u$i - 2.0*$c"
	if {$i > 1} {
	    lset rowU [expr {$iu - 2}] $c
	    lset rowV [expr {$iv - 2}] $c
	}
	if {$i < $n} {
	    lset rowU [expr {$iu + 2}] $c
	    lset rowV [expr {$iv + 2}] $c
	}
	lappend jacobian $rowU $rowV
    }
    dict create names $names model $model jacobian $jacobian y0 $y0 \
	t0 0.0 tEnd 10.0 atolScale [lrepeat 100 1.0]
}

# The Oregonator (the Belousov-Zhabotinskii reaction), stiff, t = 0 .. 360.
proc ::benchmodels::oregonator {} {
    dict create names {y1 y2 y3} \
	model {
	    y1 {77.27*($y2 + $y1*(1.0 - 8.375e-6*$y1 - $y2))}
	    y2 {($y3 - (1.0 + $y1)*$y2)/77.27}
	    y3 {0.161*($y1 - $y3)}
	} \
	jacobian {
	    {{77.27*(1.0 - 2.0*8.375e-6*$y1 - $y2)} {77.27*(1.0 - $y1)} 0}
	    {{-$y2/77.27} {-(1.0 + $y1)/77.27} {1.0/77.27}}
	    {0.161 0 -0.161}
	} \
	y0 {1.0 2.0 3.0} t0 0.0 tEnd 360.0 atolScale {1 1 1}
}

# The Lorenz system (sigma 10, rho 28, beta 8/3), non-stiff, t = 0 .. 20.
proc ::benchmodels::lorenz {} {
    dict create names {x y z} \
	model {
	    x {10.0*($y - $x)}
	    y {$x*(28.0 - $z) - $y}
	    z {$x*$y - 8.0/3.0*$z}
	} \
	jacobian {} y0 {1.0 1.0 1.0} t0 0.0 tEnd 20.0 atolScale {1 1 1}
}

# The Arenstorf orbit over one period, as users write it: each distance
# to earth and moon spelt out in both accelerations.
proc ::benchmodels::arenstorf {} {
    set m 0.012277471
    set e [expr {1.0 - $m}]
    set d1 "((\$x + $m)*(\$x + $m) + \$y*\$y)"
    set d2 "((\$x - $e)*(\$x - $e) + \$y*\$y)"
    dict create names {x y u v} \
	model [list x {$u} y {$v} \
	    u "\$x + 2.0*\$v - $e*(\$x + $m)/($d1*sqrt($d1))\
		- $m*(\$x - $e)/($d2*sqrt($d2))" \
	    v "\$y - 2.0*\$u - $e*\$y/($d1*sqrt($d1))\
		- $m*\$y/($d2*sqrt($d2))"] \
	jacobian {} y0 {0.994 0.0 0.0 -2.00158510637908252240537862224} \
	t0 0.0 tEnd 17.0652165601579625588917206249 atolScale {1 1 1 1}
}

proc ::benchmodels::get {name} {
    return [::benchmodels::$name]
}

# ::benchmodels::solver --
#	A solver of problem p at tolerance tol, as the benchmark runs it.
proc ::benchmodels::solver {p tol} {
    set atol {}
    foreach s [dict get $p atolScale] {
	lappend atol [expr {$tol * $s}]
    }
    set options [list -rtol $tol -atol $atol -mxstep 10000000]
    if {[dict exists $p h0]} {
	lappend options -h0 [dict get $p h0]
    }
    if {[dict get $p jacobian] ne ""} {
	lappend options -jacobian [dict get $p jacobian]
    }
    return [::kivran::odesolv {*}$options [dict get $p model]]
}

# ::benchmodels::start --
#	Sets the global variables of problem p to its initial point.
proc ::benchmodels::start {p} {
    set ::t [dict get $p t0]
    foreach name [dict get $p names] value [dict get $p y0] {
	set ::$name $value
    }
}
