# count_colours.tcl --
#
#	Run by wish (check_picture.tcl does, under a virtual X server):
#	prints, for each colour given as #rrggbb, how many pixels of a PNG
#	file have exactly that colour, one count per line, and exits.
#
#	wish count_colours.tcl file.png colour ...

wm withdraw .
set colours [lassign $argv file]
set image [image create photo -file $file]
set counts [dict create]
foreach colour $colours {
    dict set counts [string tolower $colour] 0
}
for {set y 0} {$y < [image height $image]} {incr y} {
    for {set x 0} {$x < [image width $image]} {incr x} {
	set pixel [format #%02x%02x%02x {*}[$image get $x $y]]
	if {[dict exists $counts $pixel]} {
	    dict incr counts $pixel
	}
    }
}
puts [dict values $counts]
exit 0
