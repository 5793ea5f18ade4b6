# KELV_SANITIZE: the sanitizers every target of this build is compiled with,
# a list such as "address;undefined" or "thread" (empty: none). Any report
# ends the program: the tests must not pass over a finding.
#
# KELV_FUZZ: builds the libFuzzer targets of tests/fuzz (clang only). The
# libraries are then compiled with the fuzzer's coverage hooks and with
# address and undefined-behaviour checks, unless KELV_SANITIZE says otherwise.
set(KELV_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined or thread")
option(KELV_FUZZ "Build the libFuzzer targets in tests/fuzz (needs clang)" OFF)

if(KELV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELV_FUZZ needs clang (cmake -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT KELV_SANITIZE)
    set(KELV_SANITIZE address undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KELV_SANITIZE)
  if("thread" IN_LIST KELV_SANITIZE AND "address" IN_LIST KELV_SANITIZE)
    message(FATAL_ERROR "KELV_SANITIZE: thread cannot be combined with address")
  endif()
  list(JOIN KELV_SANITIZE "," kelv_san)
  # Line tables are enough for the reports' stack traces, and full debug
  # information triples the compile time of a sanitized build.
  add_compile_options(-fsanitize=${kelv_san} -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=${kelv_san})
  if("undefined" IN_LIST KELV_SANITIZE)
    # Undefined behaviour stops the program instead of printing and going on.
    add_compile_options(-fno-sanitize-recover=all)
    add_link_options(-fno-sanitize-recover=all)
  endif()
  message(STATUS "Sanitizers: ${kelv_san}")
endif()
