# GoogleTest for the tests: the installed one, or one built from sources
# (Debian's googletest package puts them in /usr/src/googletest) where the
# installed libraries do not fit the target, as in the Windows and 32-bit
# builds. Defines GTest::gtest and GTest::gtest_main when either works.
set(KVX_GTEST_SOURCE_DIR "" CACHE PATH
    "Build GoogleTest from these sources instead of using the installed one")
if(NOT KVX_GTEST_SOURCE_DIR)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(KVX_GTEST_SOURCE_DIR /usr/src/googletest)
  endif()
endif()
if(KVX_GTEST_SOURCE_DIR)
  message(STATUS "GoogleTest built from ${KVX_GTEST_SOURCE_DIR}")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KVX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GCC 12's false overlap report in std::string (its bug 105329) at -O2 on 32-bit targets.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
     AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(gtest PRIVATE -Wno-restrict)
  endif()
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
