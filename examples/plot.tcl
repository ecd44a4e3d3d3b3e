# plot.tcl --
#
#	An epidemic (the SIR model) integrated with ::kivran::trajectory and
#	drawn with tklib's Plotchart, its events marked on the curves: the
#	peak of the infection (where dI/dt falls through 0) and the times
#	the infected share crosses 10% on the way up and on the way down.
#
#	Run with:  TCLLIBPATH=build wish examples/plot.tcl
#	or, to write the picture to a file and exit (PostScript for a .ps or
#	.eps name, PNG for a .png name, which needs the Img package):
#	           TCLLIBPATH=build wish examples/plot.tcl sir.png
#
#	Needs Tk and tklib (Debian: tk, tklib), and for PNG files Img
#	(Debian: libtk-img).

package require Tk
package require Plotchart

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}
source [file join [file dirname [info script]] picture.tcl]
if {[llength $argv] == 1} {
    checkPictureFile [lindex $argv 0]
}

# Susceptible, infected and recovered shares of a population; beta is
# the contact rate, gamma the recovery rate.
set beta 0.3
set gamma 0.1
set solver [::kivran::odesolv -rtol 1e-8 -atol 1e-10 \
    -findroots {{$beta * $S * $I - $gamma * $I} {$I - 0.1}} \
    S {-$beta * $S * $I} \
    I {$beta * $S * $I - $gamma * $I} \
    R {$gamma * $I}]
set t 0.0
set S 0.99
set I 0.01
set R 0.0

# Output every day for 160 days.  Root function 0 is dI/dt: only its
# falls (-1) are peaks, its rises are passed over.  Root function 1 is
# recorded both ways (0).  Neither ends the trajectory (no -terminal).
set times {}
for {set day 1} {$day <= 160} {incr day} {
    lappend times $day
}
set rows [::kivran::trajectory $solver $times -events events \
    -direction {-1 0}]
rename $solver {}

# The plot: one series per variable, the events as symbols.
wm title . "SIR epidemic"
canvas .c -width 640 -height 420 -background white
pack .c -fill both -expand 1
set plot [::Plotchart::createXYPlot .c {0 160 20} {0 1 0.2}]
$plot title "SIR model, beta = $beta, gamma = $gamma"
$plot xtext "t (days)"
$plot ytext "share"
$plot legendconfig -spacing [legendSpacing]
foreach {series colour} {S blue I red R darkgreen} {
    $plot dataconfig $series -colour $colour
    $plot legend $series $series
}
foreach row $rows {
    lassign $row day s i r
    $plot plot S $day $s
    $plot plot I $day $i
    $plot plot R $day $r
}
$plot dataconfig peak -type symbol -symbol downfilled -colour black
$plot dataconfig threshold -type symbol -symbol circle -colour orange
$plot legend peak "peak of I"
$plot legend threshold "I = 10%"
# The legend's corners all hide a curve (R near 1 on the right, S near 1
# on the left, S and I near 0): move it to the free space on the right,
# between them, its right edge at day 155, its middle at a share of 0.5.
lassign [.c bbox legendobj] left top right bottom
lassign [::Plotchart::coordsToPixel .c 155 0.5] x y
.c move legendobj [expr {$x - $right}] [expr {$y - ($top + $bottom) / 2}]
foreach event $events {
    # The state is S I R, in model order.
    set i [lindex [dict get $event state] 1]
    set series [expr {[dict get $event root] == 0 ? "peak" : "threshold"}]
    $plot plot $series [dict get $event t] $i
    puts [format "%-9s t = %7.3f  I = %.4f  direction %2d" $series \
	    [dict get $event t] $i [dict get $event direction]]
}

# With a file name: write the picture and leave.
if {[llength $argv] == 1} {
    writePicture .c [lindex $argv 0]
    exit 0
}
