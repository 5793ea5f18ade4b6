# The house rules the build checks (the test command turns them on; a
# user's own build is not broken by a newer compiler's new warnings):
#   KELV_WERROR         every warning is an error.
#   KELV_THREAD_SAFETY  with clang: -Wthread-safety, an error on any finding,
#                       so a guarded field read without its lock, or a
#                       helper that wants the lock called without it, fails
#                       the build (see src/common/guarded.h).
option(KELV_WERROR "Treat warnings as errors" OFF)
option(KELV_THREAD_SAFETY "Check lock annotations (clang only)" OFF)
if(KELV_WERROR)
  add_compile_options(-Werror)
  # GCC's flow analysis under the sanitizers' instrumentation reports
  # std::function members inside <regex> as maybe uninitialized (a false
  # report in the library's own code): kept a warning there, not an error.
  if(KELV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()
if(KELV_THREAD_SAFETY)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wthread-safety -Werror=thread-safety)
  else()
    message(FATAL_ERROR "KELV_THREAD_SAFETY needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
endif()
