# doc-snippets.tcl --
#
#	Writes the C and C++ code blocks of a Markdown document into two
#	source files, each language's blocks in document order, so that the
#	document's code can be compiled as it stands:
#
#	    tclsh scripts/doc-snippets.tcl doc/native.md outdir
#
#	gives outdir/snippets.c (the ```c blocks) and outdir/snippets.cpp (the
#	```cpp blocks).  Each block is preceded by a #line directive naming
#	the document, so that a compiler error points into the document.

if {$argc != 2} {
    puts stderr "usage: tclsh doc-snippets.tcl document outdir"
    exit 2
}
lassign $argv document outdir

set f [open $document r]
set lines [split [read $f] \n]
close $f

set code [dict create c {} cpp {}]
set language {}
set number 0
foreach line $lines {
    incr number
    if {$language eq {}} {
	if {[regexp {^```(c|cpp)\s*$} $line -> language]} {
	    dict append code $language "#line [expr {$number + 1}]\
		    \"[file normalize $document]\"\n"
	}
	continue
    }
    if {[string match "```*" $line]} {
	set language {}
	continue
    }
    dict append code $language $line\n
}
if {$language ne {}} {
    puts stderr "$document: a code block is not closed"
    exit 1
}

file mkdir $outdir
foreach {language suffix} {c c cpp cpp} {
    if {[dict get $code $language] eq {}} {
	puts stderr "$document: no ```$language blocks"
	exit 1
    }
    set f [open [file join $outdir snippets.$suffix] w]
    puts -nonewline $f [dict get $code $language]
    close $f
}
