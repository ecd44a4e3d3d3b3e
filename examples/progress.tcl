# progress.tcl --
#
#	A long integration in a Tk program: the Lorenz system over a long
#	time span with ::kivran::trajectory, a ttk progress bar and a Cancel
#	button driven by -progress.  The progress script updates the bar and
#	keeps the window alive; a press on Cancel makes it return break, and
#	the trajectory stops cleanly with the rows so far, which are then
#	drawn (x against z, the last part of them) on a canvas.
#
#	Run with:  TCLLIBPATH=build wish examples/progress.tcl
#	or, unattended (the script presses Cancel once past half way,
#	and the picture is written as canvas PostScript to the file):
#	           TCLLIBPATH=build wish examples/progress.tcl lorenz.ps
#
#	Needs Tk (Debian: tk).

package require Tk

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

set unattended [expr {[llength $argv] == 1}]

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

set reached [lindex $rows end 0]
.what configure -text [format "%s at t = %g: %d rows" \
	[expr {$cancelled ? "Cancelled" : "Done"}] $reached [llength $rows]]
puts [.what cget -text]

# The butterfly of the last 80 units of time reached: x from -25 to 25
# across, z from 0 to 55 upwards.
set points {}
foreach row [lrange $rows end-799 end] {
    lassign $row -> px - pz
    lappend points [expr {240 + 9.0 * $px}] [expr {390 - 7.0 * $pz}]
}
if {[llength $points] >= 4} {
    .c create line $points -fill navy -smooth true
}
.c create text 10 10 -anchor nw -text [.what cget -text]

if {$unattended} {
    update
    .c postscript -file [lindex $argv 0]
    exit 0
}
