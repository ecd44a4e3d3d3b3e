# Compiles the C and the C++ code of a document, each language's blocks in
# order as one program (scripts/doc-snippets.tcl extracts them), against
# the public headers and the shared library, with warnings as errors; a
# prototype in the document that differs from the header's is a
# conflicting declaration.  Then runs both programs, which check their own
# results.
# Arguments: -DDOC -DOUT -DTCLSH -DEXTRACT -DCC -DCXX -DINCLUDE -DTCL_INCLUDE
#            -DLIB -DTCL_LIBRARY, optional -DFLAGS (space-separated).
execute_process(COMMAND ${TCLSH} ${EXTRACT} ${DOC} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "extracting the code of ${DOC} failed")
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
get_filename_component(libdir ${LIB} DIRECTORY)
set(common -Wall -Wextra -Werror ${flags} -I${INCLUDE} -I${TCL_INCLUDE})
set(link -L${libdir} -Wl,-rpath,${libdir} -lkivran ${TCL_LIBRARY} -lm)

foreach(lang c cpp)
  if(lang STREQUAL "c")
    set(compiler ${CC} -std=c11 -pedantic)
  else()
    set(compiler ${CXX} -std=c++17)
  endif()
  set(prog ${OUT}/snippets_${lang})
  execute_process(COMMAND ${compiler} ${common} ${OUT}/snippets.${lang}
    -o ${prog} ${link} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${lang} code of ${DOC} does not compile")
  endif()
  execute_process(COMMAND ${prog} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${lang} program of ${DOC} failed (${rc})")
  endif()
endforeach()
