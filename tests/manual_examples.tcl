# manual_examples.tcl --
#
#	Runs the examples of a manual page as a reader would copy them, and
#	checks what the page says they print:
#
#	    tclsh manual_examples.tcl doc/kivran.n workdir
#
#	An example is a no-fill block (.nf ... .fi) set in the plain font:
#	the page sets its synopsis and message texts in bold, so a block
#	whose first line starts with a font change is no example.  Each
#	example is unescaped (\e, \-, \&, ...), written to a file of its own
#	and run alone by this tclsh in a fresh process, with TCLLIBPATH as
#	given, so that it must be complete: it loads the package itself and
#	defines everything it uses.  It must exit with status 0 and write
#	nothing on stderr.  A no-fill block after a paragraph that begins
#	with "prints" and ends in a colon, or ends in "prints:", is the
#	output of the example before it, which must print exactly those
#	lines.  Exits 1 when any example fails,
#	naming it by its line in the page.

if {$argc != 2} {
    puts stderr "usage: tclsh manual_examples.tcl page workdir"
    exit 2
}
lassign $argv page workdir
set tclsh [info nameofexecutable]

# roff's escapes that examples use, and what they stand for in the text.
set escapes {
    \\e \\ \\- - \\& {} \\(aq ' \\(dq \" \\(ga ` \\(ti ~ \\(ha ^
    \\fB {} \\fI {} \\fR {} \\fP {} \\| {} \\^ {}
}

# unescape --
#	The text of one line of a no-fill block; an error for an escape the
#	table above does not know, so that a new one is noticed.
proc unescape {line where} {
    global escapes
    foreach escape [regexp -all -inline {\\(?:\(..|f.|.)} $line] {
	if {![dict exists $escapes $escape]} {
	    error "$where: unknown roff escape \"$escape\" in an example"
	}
    }
    return [string map $escapes $line]
}

# blocks --
#	The page's no-fill blocks as a list of dicts: kind (example, output
#	or other), line (where the block's text starts) and text.
proc blocks {lines} {
    set result {}
    set paragraph {}    ;# the text lines of the paragraph being read
    set previous {}     ;# the paragraph before it
    set number 0
    set inside 0
    foreach line $lines {
	incr number
	if {!$inside} {
	    if {$line eq ".nf"} {
		set inside 1
		set start [expr {$number + 1}]
		set body {}
		set before [expr {$paragraph ne {} ? $paragraph : $previous}]
		set kind [expr {[isOutputLead [join $before]]
			? "output" : "example"}]
	    } elseif {[regexp {^\.(PP|LP|TP|IP|SH|SS|RS|RE)\M} $line]} {
		if {$paragraph ne {}} {
		    set previous $paragraph
		    set paragraph {}
		}
	    } elseif {![string match .* $line] && ![string match '* $line]} {
		lappend paragraph $line
	    }
	    continue
	}
	if {$line eq ".fi"} {
	    set inside 0
	    if {[string match {\\f*} [lindex $body 0]]} {
		set kind other
	    }
	    lappend result [dict create kind $kind line $start \
		    text [join $body \n]]
	    set paragraph {}
	    set previous {}
	    continue
	}
	# (.sp is an empty line; other requests are refused in examples.)
	lappend body [expr {$line eq ".sp" ? "" : $line}]
    }
    return $result
}

# isOutputLead --
#	Whether a paragraph introduces the output of an example: it begins
#	with "prints" and ends in a colon ("prints (x = ...):"), or ends in
#	"prints:" ("It prints:").
proc isOutputLead {text} {
    set text [string trim $text]
    return [regexp {^prints\M.*:$|\mprints:$} $text]
}

set f [open $page]
set lines [split [read $f] \n]
close $f
file mkdir $workdir

set failed 0
set examples 0
set last {}
foreach block [blocks $lines] {
    set where "[file tail $page]:[dict get $block line]"
    switch -- [dict get $block kind] {
	other {
	    continue
	}
	output {
	    if {$last eq {}} {
		puts "$where: output shown before any example"
		set failed 1
		continue
	    }
	    set want {}
	    foreach line [split [dict get $block text] \n] {
		lappend want [unescape $line $where]
	    }
	    set want [join $want \n]
	    if {[dict get $last output] ne $want} {
		puts [join [list "[dict get $last where]: the example printed" \
			[dict get $last output] \
			"but the page says ($where) that it prints" $want] \n]
		set failed 1
	    }
	    set last {}
	    continue
	}
    }
    incr examples
    set script {}
    foreach line [split [dict get $block text] \n] {
	if {[string match .* $line]} {
	    puts "$where: roff request \"$line\" inside an example (write \\&. for a leading dot)"
	    set failed 1
	}
	append script [unescape $line $where] \n
    }
    set file [file join $workdir example-[dict get $block line].tcl]
    set out [open $file w]
    puts -nonewline $out $script
    close $out
    set status [catch {exec $tclsh $file} output]
    if {$status} {
	puts "$where: the example fails when run alone (each example must be\
		complete: load the package, define what it uses):\n$output"
	set failed 1
	set last {}
	continue
    }
    set last [dict create where $where output [string trimright $output]]
}
puts "[file tail $page]: $examples examples run"
if {$examples == 0} {
    puts "no examples found in $page"
    set failed 1
}
exit $failed
