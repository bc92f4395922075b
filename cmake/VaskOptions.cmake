# Compiler settings shared by every target of the project.
add_library(vask_options INTERFACE)
target_compile_options(vask_options INTERFACE -Wall -Wextra)
target_compile_definitions(vask_options INTERFACE _FILE_OFFSET_BITS=64)

if(VASK_SANITIZE)
  # GCC's "undefined" leaves out float-to-integer casts that do not fit.
  target_compile_options(vask_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
    -fno-omit-frame-pointer)
  target_link_options(vask_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  # The libraries, where the tests spend their time, run several times faster
  # at -O1 than unoptimised; the programs' own code (test bodies, tools' mains)
  # stays unoptimised, which compiles in two thirds of the time under the
  # sanitizers.
  target_compile_options(vask_options INTERFACE
    $<$<AND:$<CONFIG:Debug>,$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>>:-O1>)
endif()

if(VASK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VASK_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()
if(VASK_FUZZ)
  # Every library is instrumented for coverage; only the fuzz programs link the fuzzer's main.
  # Undefined behaviour ends the run as a crash, as in the sanitizer build, so
  # that the fuzzer keeps the input and a run with it fails.
  target_compile_options(vask_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(vask_options INTERFACE -fsanitize=address,undefined)
endif()

# vask_add_tests(<name> SOURCES ... LIBS ...): one GoogleTest program registered with CTest.
function(vask_add_tests name)
  if(NOT VASK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main vask_options)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "VASK_BIN_DIR=${PROJECT_BINARY_DIR}" DISCOVERY_TIMEOUT 60)
endfunction()
