# Checks that the shared library exports exactly the names the public
# headers declare with KIVRAN_EXPORT (Kivran_Init, the Odesolv routines and
# the thread-data keys), nothing else, and needs no Tcl library at run time.
# Arguments: -DLIB=<shared library> -DHEADERS=<folder of the public headers>
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

# The declared names: the identifier before the first "(" (routines) or
# before the ";" (variables) of every declaration marked for export.
file(GLOB headers ${HEADERS}/*.h ${HEADERS}/*.hpp)
set(declared "")
foreach(header IN LISTS headers)
  file(READ ${header} text)
  # Preprocessor lines (the macro's own definition) are not declarations.
  string(REGEX REPLACE "\n[ \t]*#[^\n]*" "\n" text "${text}")
  # (A match ending in ";" loses it: ";" separates the list's items.)
  string(REGEX MATCHALL "KIVRAN_EXPORT[^;(]*[;(]" decls "${text}")
  foreach(decl IN LISTS decls)
    if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\(?$")
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES declared)
list(LENGTH declared ndeclared)
if(ndeclared EQUAL 0)
  message(FATAL_ERROR "no KIVRAN_EXPORT declarations found in ${HEADERS}")
endif()

string(REPLACE "\n" ";" lines "${syms}")
set(exported "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]* +[A-Za-z] +" "" name "${line}")
  # AddressSanitizer gives each exported variable an indicator symbol.
  string(REGEX REPLACE "^__odr_asan\\." "" name "${name}")
  if(NOT name IN_LIST declared)
    message(FATAL_ERROR "unexpected export: ${name}")
  endif()
  list(APPEND exported ${name})
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "declared for export but not exported: ${name}")
  endif()
endforeach()

execute_process(COMMAND readelf -d ${LIB} OUTPUT_VARIABLE dyn)
if(dyn MATCHES "libtcl")
  message(FATAL_ERROR "the library depends on a Tcl library:\n${dyn}")
endif()
message(STATUS "${ndeclared} exports, as declared; no libtcl dependency")
