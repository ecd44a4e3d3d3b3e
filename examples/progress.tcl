# progress.tcl --
#
#	A long integration in a Tk program: the Lorenz system over a long
#	time span with ::kivran::trajectory, a ttk progress bar and a Cancel
#	button driven by -progress.  The progress script updates the bar and
#	keeps the window alive; a press on Cancel makes it return break, and
#	the trajectory stops cleanly with the rows so far, which are then
#	drawn (x against z, the last part of them) on a canvas with axes.
#	Cancel is enabled only while the integration runs.
#
#	Run with:  TCLLIBPATH=build wish examples/progress.tcl
#	or, unattended (the script presses Cancel once past half way, and
#	the picture is written to the file: PostScript for a .ps or .eps
#	name, PNG for a .png name, which needs the Img package):
#	           TCLLIBPATH=build wish examples/progress.tcl lorenz.ps
#
#	Needs Tk (Debian: tk), and for PNG files Img (Debian: libtk-img).

package require Tk

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

source [file join [file dirname [info script]] picture.tcl]

set unattended [expr {[llength $argv] == 1}]
if {$unattended} {
    # A file name that cannot be written is refused before the long run.
    checkPictureFile [lindex $argv 0]
}

# The window: a label, the progress bar, Cancel, and the canvas.
wm title . "Lorenz system"
ttk::label .what -text "Integrating..."
ttk::progressbar .bar -length 400 -maximum 100 -variable percent
ttk::button .cancel -text Cancel -command {set cancelled 1}
canvas .c -width 480 -height 400 -background white
grid .what -columnspan 2 -sticky w -padx 6 -pady 4
grid .bar .cancel -padx 6 -pady 4
grid .c -columnspan 2 -padx 6 -pady 4
set percent 0
set cancelled 0

# Called by the trajectory with the time reached and the fraction done,
# at most a few times a second.  update runs the event loop: the bar
# moves, the window redraws and a press on Cancel is seen.
proc progress {t fraction} {
    global percent cancelled unattended
    set percent [expr {100.0 * $fraction}]
    .what configure -text [format "Integrating... t = %.1f" $t]
    if {$unattended && $fraction >= 0.5} {
	.cancel invoke
    }
    update
    if {$cancelled} {
	return -code break
    }
}

# The canvas shows the plane of x (across, -25 to 25) and z (upwards, 0
# to 55), with axes and their ticks; the curve is drawn after the run.
set plane {-25 25 0 55}
set frame {50 40 470 370}    ;# left top right bottom of the axes, pixels
proc toCanvas {x z} {
    global plane frame
    lassign $plane x0 x1 z0 z1
    lassign $frame left top right bottom
    list [expr {$left + double($x - $x0) / ($x1 - $x0) * ($right - $left)}] \
	[expr {$bottom - double($z - $z0) / ($z1 - $z0) * ($bottom - $top)}]
}
proc drawAxes {} {
    lassign $::frame left top right bottom
    .c create line $left $bottom $right $bottom
    .c create line $left $bottom $left $top
    for {set x -20} {$x <= 20} {incr x 10} {
	lassign [toCanvas $x 0] px py
	.c create line $px $py $px [expr {$py + 5}]
	.c create text $px [expr {$py + 7}] -text $x -anchor n
    }
    for {set z 0} {$z <= 50} {incr z 10} {
	lassign [toCanvas -25 $z] px py
	.c create line $px $py [expr {$px - 5}] $py
	.c create text [expr {$px - 7}] $py -text $z -anchor e
    }
    .c create text [expr {$right - 4}] [expr {$bottom - 4}] -text x -anchor se
    .c create text [expr {$left + 6}] [expr {$top + 2}] -text z -anchor nw
}
drawAxes

set solver [::kivran::odesolv -rtol 1e-12 -atol 1e-12 \
    x {10.0 * ($y - $x)} \
    y {$x * (28.0 - $z) - $y} \
    z {$x * $y - 8.0 / 3.0 * $z}]
set t 0.0
set x 1.0
set y 1.0
set z 1.0

# 10 output points per unit of time up to t = 8000.
set times {}
for {set i 1} {$i <= 80000} {incr i} {
    lappend times [expr {$i / 10.0}]
}
update
set rows [::kivran::trajectory $solver $times -progress progress]
rename $solver {}
# Nothing left to cancel.
.cancel state disabled

set reached [lindex $rows end 0]
.what configure -text [format "%s at t = %g: %d rows" \
	[expr {$cancelled ? "Cancelled" : "Done"}] $reached [llength $rows]]
puts [.what cget -text]

# The butterfly of the last 80 units of time reached.
set last [lrange $rows end-799 end]
set points {}
foreach row $last {
    lassign $row -> px - pz
    lappend points {*}[toCanvas $px $pz]
}
if {[llength $points] >= 4} {
    .c create line $points -fill navy -smooth true
}
.c create text 240 10 -anchor n -text \
    [format "Lorenz system, x and z from t = %g to %g" \
	 [lindex $last 0 0] $reached]

if {$unattended} {
    writePicture .c [lindex $argv 0]
    exit 0
}
