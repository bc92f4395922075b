# Configures a small enclosing project that adds the checkout with
# add_subdirectory, then fails if configuration fails or if the generated
# build or test files name a path in the enclosing project's folders that is
# not ours: a CMAKE_SOURCE_DIR or CMAKE_BINARY_DIR where the project's own
# folder was meant.
#
#   cmake -DSOURCE=checkout -DWORK=scratch -DGENERATOR=Ninja [-DC_COMPILER=...] [-DCXX_COMPILER=...]
#         -P CheckSubproject.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PathPatterns.cmake)

foreach(var IN ITEMS SOURCE WORK GENERATOR)
  if(NOT ${var})
    message(FATAL_ERROR "CheckSubproject.cmake: ${var} not given")
  endif()
endforeach()

set(outer ${WORK}/enclosing)
set(build ${WORK}/enclosing-build)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${outer})
file(WRITE ${outer}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Enclosing LANGUAGES C CXX)
enable_testing()
add_subdirectory(\"${SOURCE}\" nested/kestrune)
")

set(compilers)
if(C_COMPILER)
  list(APPEND compilers -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(CXX_COMPILER)
  list(APPEND compilers -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${outer} -B ${build} -G ${GENERATOR} ${compilers}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring as a subproject failed:\n${output}")
endif()

# The paths in the enclosing project's folders that may be named: our own
# build folder, CMake's own files and the enclosing list file.
vask_glob_escape(glob_build ${build})
file(GLOB_RECURSE generated ${glob_build}/CTestTestfile.cmake ${glob_build}/build.ninja ${glob_build}/Makefile)
set(text)
foreach(path IN LISTS generated)
  file(READ ${path} content)
  string(APPEND text "${content}")
endforeach()
string(REPLACE "${build}/nested/kestrune" "" text "${text}")
string(REPLACE "${build}/CMakeFiles/" "" text "${text}")
string(REPLACE "${outer}/CMakeLists.txt" "" text "${text}")

vask_regex_escape(build_pattern ${build})
vask_regex_escape(outer_pattern ${outer})
string(REGEX MATCHALL "(${build_pattern}|${outer_pattern})/[^\"' ;:\n)\\$]+" strays "${text}")
if(strays)
  list(REMOVE_DUPLICATES strays)
  list(JOIN strays "\n  " listed)
  message(FATAL_ERROR "the generated files name paths outside the project's folders:\n  ${listed}")
endif()
# a failure keeps the folders for a look
file(REMOVE_RECURSE ${WORK})
