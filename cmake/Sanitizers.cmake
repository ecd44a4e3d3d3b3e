# Sanitizers.cmake --
#
#	Instrumented configurations of the whole build, chosen when the build
#	folder is configured:
#
#	  -DKIVRAN_SANITIZE=address,undefined
#		AddressSanitizer and UndefinedBehaviorSanitizer (with float to
#		integer conversion overflow added, which the undefined group of
#		g++ leaves out).  Every report stops the program.
#	  -DKIVRAN_SANITIZE=thread
#		ThreadSanitizer.
#	  -DKIVRAN_FUZZ=ON
#		The libFuzzer harnesses of fuzz/ (clang only; implies
#		address,undefined unless KIVRAN_SANITIZE says otherwise).
#
#	Every instrumented configuration defines KIVRAN_SYSTEM_ALLOC, which
#	makes the command layer take its own arrays and records from the
#	system allocator (binding/alloc.h): the interpreter's allocator pools
#	small blocks, and an overrun of RWORK, IWORK or a state block inside
#	such a pool is invisible to the sanitizers.
#
#	For the test definitions this file leaves:
#	  KIVRAN_SANITIZING		true in an instrumented build
#	  KIVRAN_SANITIZER_ENV		NAME=value settings for every test
#	  KIVRAN_SANITIZER_PRELOAD	the runtime a plain tclsh must preload
#					to load the instrumented module
#	  KIVRAN_SANITIZER_FLAGS	the compile and link flags, space-
#					separated, for programs built by tests
#	tests/ and fuzz/ give their tests KIVRAN_SANITIZER_ENV; the compiled
#	example runs with the sanitizers' defaults (every report stops it).

set(KIVRAN_SANITIZE "" CACHE STRING
  "Sanitizers for the whole build: address,undefined or thread (empty: none)")
option(KIVRAN_FUZZ "Build the libFuzzer harnesses of fuzz/ (needs clang)" OFF)

# The vectoriser options of the build are g++'s; clang, which the fuzzing
# build needs, knows the first only and vectorises by default anyway.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND DEFINED KIVRAN_VECTORIZE)
  list(REMOVE_ITEM KIVRAN_VECTORIZE -fvect-cost-model=dynamic)
endif()

set(KIVRAN_SANITIZING FALSE)
set(KIVRAN_SANITIZER_ENV "")
set(KIVRAN_SANITIZER_PRELOAD "")
set(KIVRAN_SANITIZER_FLAGS "")

if(KIVRAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KIVRAN_FUZZ needs clang's libFuzzer: configure with "
      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(KIVRAN_SANITIZE STREQUAL "")
    set(KIVRAN_SANITIZE "address,undefined")
  endif()
endif()

if(KIVRAN_SANITIZE STREQUAL "")
  return()
endif()

string(REPLACE "," ";" _kivran_sanitizers "${KIVRAN_SANITIZE}")
foreach(_s IN LISTS _kivran_sanitizers)
  if(NOT _s MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "KIVRAN_SANITIZE: unknown sanitizer \"${_s}\" "
      "(use address,undefined or thread)")
  endif()
endforeach()
if("address" IN_LIST _kivran_sanitizers AND "thread" IN_LIST _kivran_sanitizers)
  message(FATAL_ERROR "KIVRAN_SANITIZE: address and thread cannot be combined")
endif()

set(KIVRAN_SANITIZING TRUE)
set(_kivran_flags -fsanitize=${KIVRAN_SANITIZE} -fno-omit-frame-pointer)
if("undefined" IN_LIST _kivran_sanitizers)
  list(APPEND _kivran_flags -fsanitize=float-cast-overflow
    -fno-sanitize-recover=all)
endif()
add_compile_options(${_kivran_flags})
string(REPLACE ";" " " KIVRAN_SANITIZER_FLAGS "${_kivran_flags}")
add_link_options(${_kivran_flags})
add_compile_definitions(KIVRAN_SYSTEM_ALLOC)

if(KIVRAN_FUZZ)
  # Coverage for libFuzzer in everything the harnesses link; the harnesses
  # themselves add -fsanitize=fuzzer (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# --- Run-time settings ---------------------------------------------------
# Every report is an error; leaks are looked for at exit.
set(_kivran_supp_dir ${CMAKE_SOURCE_DIR}/tests)
if("address" IN_LIST _kivran_sanitizers)
  list(APPEND KIVRAN_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${_kivran_supp_dir}/lsan.supp:print_suppressions=0")
endif()
if("undefined" IN_LIST _kivran_sanitizers)
  list(APPEND KIVRAN_SANITIZER_ENV
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
if("thread" IN_LIST _kivran_sanitizers)
  list(APPEND KIVRAN_SANITIZER_ENV
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${_kivran_supp_dir}/tsan.supp")
endif()

# A plain tclsh knows nothing of the sanitizer runtime that the module
# needs; it must be loaded first, before the C library's allocator is used.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  if("address" IN_LIST _kivran_sanitizers)
    set(_kivran_runtime libasan.so)
  elseif("thread" IN_LIST _kivran_sanitizers)
    set(_kivran_runtime libtsan.so)
  else()
    set(_kivran_runtime libubsan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_kivran_runtime}
    OUTPUT_VARIABLE KIVRAN_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The path is a symbolic link; the preload needs the library itself.
  get_filename_component(KIVRAN_SANITIZER_PRELOAD "${KIVRAN_SANITIZER_PRELOAD}"
    REALPATH)
elseif(NOT KIVRAN_FUZZ)
  # clang links its runtime into executables only: the module must take the
  # shared runtime, found at run time through its own search path.
  if("address" IN_LIST _kivran_sanitizers)
    set(_kivran_runtime libclang_rt.asan-x86_64.so)
  elseif("thread" IN_LIST _kivran_sanitizers)
    set(_kivran_runtime libclang_rt.tsan-x86_64.so)
  else()
    set(_kivran_runtime libclang_rt.ubsan_standalone-x86_64.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_kivran_runtime}
    OUTPUT_VARIABLE KIVRAN_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_kivran_runtime_dir "${KIVRAN_SANITIZER_PRELOAD}" DIRECTORY)
  add_link_options(-shared-libsan "LINKER:-rpath,${_kivran_runtime_dir}")
endif()
if(KIVRAN_SANITIZER_PRELOAD AND NOT EXISTS "${KIVRAN_SANITIZER_PRELOAD}")
  message(FATAL_ERROR "sanitizer runtime ${_kivran_runtime} not found "
    "(${KIVRAN_SANITIZER_PRELOAD})")
endif()
# The runtime finds the C++ library's exception entry (the module's failed
# evaluations throw) only if that library is loaded when the runtime
# starts; tclsh itself does not use it, so it is preloaded as well.
if(KIVRAN_SANITIZER_PRELOAD)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
    OUTPUT_VARIABLE _kivran_cxx_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${_kivran_cxx_path}" AND EXISTS "${_kivran_cxx_path}")
    get_filename_component(_kivran_cxx_path "${_kivran_cxx_path}" REALPATH)
    set(KIVRAN_SANITIZER_PRELOAD "${KIVRAN_SANITIZER_PRELOAD}:${_kivran_cxx_path}")
  endif()
endif()
message(STATUS "Sanitizers: ${KIVRAN_SANITIZE}; tclsh preloads "
  "${KIVRAN_SANITIZER_PRELOAD}")

if(KIVRAN_FUZZ)
  # clang links its sanitizer runtimes into executables only, so the module
  # of a fuzzing build has the runtime's names undefined until an
  # instrumented program loads it: drop the module's --no-undefined check.
  function(_kivran_fuzz_module_link)
    if(TARGET kivran)
      get_target_property(_opts kivran LINK_OPTIONS)
      list(REMOVE_ITEM _opts "-Wl,--no-undefined")
      set_target_properties(kivran PROPERTIES LINK_OPTIONS "${_opts}")
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
    CALL _kivran_fuzz_module_link)
endif()
