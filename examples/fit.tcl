# fit.tcl --
#
#	Fitting rate constants to measured data with forward sensitivities.
#	The consecutive reaction A -> B -> C (rate constants k1, k2) is
#	"measured": its concentrations a and b at 24 times, with Gaussian
#	noise from a fixed seed.  Levenberg-Marquardt then recovers k1 and
#	k2 from the data alone: the Jacobian of the residuals is -dy/dk, the
#	sensitivities that ::kivran::sensitivity adds to the model, integrated
#	with the state in one trajectory per iteration; tcllib's
#	math::linearalgebra solves the small damped normal equations.  The
#	fitted values are printed with their standard errors, and the script
#	exits 1 unless the true constants lie within two standard errors.
#
#	Run with:  TCLLIBPATH=build tclsh examples/fit.tcl
#	or, to draw the data and the fitted curves with Plotchart and write
#	the picture to a file (PostScript for a .ps or .eps name, PNG for a
#	.png name, which needs the Img package):
#	           TCLLIBPATH=build wish examples/fit.tcl fit.png
#
#	Needs tcllib (Debian: tcllib); the picture needs Tk and tklib, and
#	for PNG files Img (Debian: libtk-img).

package require math::linearalgebra

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

# A picture file name is checked before the fit runs.
if {[llength $argv] == 1} {
    package require Tk
    source [file join [file dirname [info script]] picture.tcl]
    checkPictureFile [lindex $argv 0]
}

namespace eval fit {
    namespace path ::math::linearalgebra

    variable model {a {-$k1*$a} b {$k1*$a - $k2*$b}}
    variable parameters {k1 k2}
    # The model followed by S(a,k1) S(b,k1) S(a,k2) S(b,k2).
    variable augmented [::kivran::sensitivity $model $parameters]
    variable trueValues {0.8 0.3}
    variable sigma 0.01
    variable times {}
    for {set i 1} {$i <= 24} {incr i} {
	lappend times [expr {0.5 * $i}]
    }
}

# Integrates the augmented model with rate constants k from a(0) = 1,
# b(0) = 0 and returns its rows {t a b S(a,k1) S(b,k1) S(a,k2) S(b,k2)}
# at the times.
proc fit::simulate {k times} {
    variable augmented
    lassign $k k1 k2
    set t 0.0
    set a 1.0
    set b 0.0
    foreach name {S(a,k1) S(b,k1) S(a,k2) S(b,k2)} {
	set $name 0.0
    }
    set solver [::kivran::odesolv -rtol 1e-8 -atol 1e-10 $augmented]
    try {
	return [::kivran::trajectory $solver $times]
    } finally {
	rename $solver {}
    }
}

# A normal deviate of standard deviation sigma (Box-Muller).
proc fit::noise {sigma} {
    set u [expr {1.0 - rand()}]
    expr {$sigma * sqrt(-2.0 * log($u)) * cos(2.0 * acos(-1) * rand())}
}

# The residuals (data minus model, a and b at each time), the Jacobian
# of the model values with respect to k1 and k2 (one row per residual),
# and the sum of squares, at rate constants k.
proc fit::linearise {k data} {
    variable times
    set residuals {}
    set jacobian {}
    foreach row [simulate $k $times] observed $data {
	lassign $row t a b sa1 sb1 sa2 sb2
	lassign $observed da db
	lappend residuals [expr {$da - $a}] [expr {$db - $b}]
	lappend jacobian [list $sa1 $sa2] [list $sb1 $sb2]
    }
    list $residuals $jacobian [dotproduct $residuals $residuals]
}

# Levenberg-Marquardt from the start k: each step solves
# (J'J + lambda diag(J'J)) dk = J'r, and lambda falls after a step that
# lowers the sum of squares and rises after one that does not.  Returns
# the fitted k, J'J there, the sum of squares and the iterations taken.
proc fit::levenbergMarquardt {k data} {
    lassign [linearise $k $data] r jac ssr
    set lambda 1e-3
    for {set iteration 1} {$iteration <= 100} {incr iteration} {
	set jt [transpose $jac]
	set normal [matmul $jt $jac]
	set damped $normal
	foreach i {0 1} {
	    setelem damped $i $i [expr {(1.0 + $lambda) * [getelem $normal $i $i]}]
	}
	set step [solveGauss $damped [matmul $jt $r]]
	set trial [add $k $step]
	lassign [linearise $trial $data] rTrial jacTrial ssrTrial
	if {$ssrTrial < $ssr} {
	    set converged [expr {[norm_max $step] <= 1e-10 * [norm_max $trial]}]
	    lassign [list $trial $rTrial $jacTrial $ssrTrial] k r jac ssr
	    set lambda [expr {$lambda / 10.0}]
	    if {$converged} {
		break
	    }
	} else {
	    set lambda [expr {$lambda * 10.0}]
	}
    }
    set jt [transpose $jac]
    list $k [matmul $jt $jac] $ssr $iteration
}

# Standard errors of the fit: the square roots of the diagonal of
# s^2 (J'J)^-1, with s^2 the sum of squares over the degrees of freedom.
proc fit::standardErrors {normal ssr count} {
    set s2 [expr {$ssr / ($count - 2)}]
    set errors {}
    foreach i {0 1} {
	set unit [mkVector 2 0.0]
	setelem unit $i 1.0
	set column [solveGauss $normal $unit]
	lappend errors [expr {sqrt($s2 * [lindex $column $i])}]
    }
    return $errors
}

# --- The synthetic measurements -------------------------------------------
expr {srand(20261231)}
set data {}
foreach row [fit::simulate $fit::trueValues $fit::times] {
    lassign $row t a b
    lappend data [list [expr {$a + [fit::noise $fit::sigma]}] \
	    [expr {$b + [fit::noise $fit::sigma]}]]
}

# --- The fit ----------------------------------------------------------------
lassign [fit::levenbergMarquardt {0.4 0.6} $data] fitted normal ssr iterations
set errors [fit::standardErrors $normal $ssr [expr {2 * [llength $data]}]]
puts "Levenberg-Marquardt: $iterations iterations, sum of squares\
	[format %.4g $ssr] over [expr {2 * [llength $data]}] residuals"
set recovered 1
foreach name $fit::parameters value $fitted error $errors truth $fit::trueValues {
    set within [expr {abs($value - $truth) <= 2.0 * $error}]
    puts [format "%-3s = %.5f +- %.5f   (true %.2f, %s)" $name $value $error \
	    $truth [expr {$within ? "within two standard errors"
		: "OUTSIDE two standard errors"}]]
    set recovered [expr {$recovered && $within}]
}

# --- With a file name: the data and the fitted curves, as a picture ---------
if {[llength $argv] == 1} {
    package require Plotchart
    wm title . "Fitted rate constants"
    canvas .c -width 640 -height 420 -background white
    pack .c -fill both -expand 1
    set plot [::Plotchart::createXYPlot .c {0 12 2} {0 1 0.2}]
    $plot title [format "A -> B -> C fitted: k1 = %.3f, k2 = %.3f" {*}$fitted]
    $plot xtext "t"
    $plot ytext "concentration"
    $plot legendconfig -spacing [legendSpacing]
    foreach {series colour symbol} {a blue circle b red up} {
	$plot dataconfig $series -colour $colour
	$plot dataconfig $series-data -type symbol -symbol $symbol \
		-colour $colour
	$plot legend $series "$series fitted"
	$plot legend $series-data "$series measured"
    }
    foreach time $fit::times observed $data {
	$plot plot a-data $time [lindex $observed 0]
	$plot plot b-data $time [lindex $observed 1]
    }
    set fine {}
    for {set i 1} {$i <= 240} {incr i} {
	lappend fine [expr {0.05 * $i}]
    }
    foreach row [fit::simulate $fitted $fine] {
	lassign $row t a b
	$plot plot a $t $a
	$plot plot b $t $b
    }
    writePicture .c [lindex $argv 0]
}
exit [expr {$recovered ? 0 : 1}]
