# GoogleTest: Debian's libgtest-dev for native builds. A cross-build cannot
# link the host's libraries, so it builds Debian's googletest sources for the
# target and gives them the same target names.
if(CMAKE_CROSSCOMPILING)
  set(KELV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources built for a cross-build (Debian: googletest)")
  if(NOT EXISTS ${KELV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${KELV_GTEST_SOURCE_DIR} "
                        "(install Debian's googletest or set KELV_GTEST_SOURCE_DIR)")
  endif()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KELV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Newer googletest sources name their targets so themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
