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
  # Programs at fixed addresses: the tests start the tools and the game by the
  # hundred, and a position-independent program under the sanitizers spends a
  # third of a short run relocating the pointers of its instrumented data.
  target_compile_options(vask_options INTERFACE -fno-pie)
  target_link_options(vask_options INTERFACE -no-pie)
  # Code whose figures the sanitizer's allocator changes asks this, whatever the compiler.
  target_compile_definitions(vask_options INTERFACE VASK_ADDRESS_SANITIZER=1)
  # The libraries, where the tests spend their time, run several times faster
  # at -O1 than unoptimised; the programs' own code (test bodies, tools' mains)
  # stays unoptimised, which compiles in two thirds of the time under the
  # sanitizers.
  target_compile_options(vask_options INTERFACE
    $<$<AND:$<CONFIG:Debug>,$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>>:-O1>)
endif()

# LeakSanitizer's settings for the programs whose libraries (SDL, the display
# drivers) keep blocks for the life of the process. The sanitizers split their
# settings at spaces, commas and colons, which the checkout's path may hold:
# the path is quoted. _LITERAL is the same for the inside of a C string.
set(VASK_LSAN_OPTIONS "suppressions=\"${PROJECT_SOURCE_DIR}/platform/tests/lsan.supp\":print_suppressions=0")
string(REPLACE "\"" "\\\"" VASK_LSAN_OPTIONS_LITERAL "${VASK_LSAN_OPTIONS}")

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
  target_compile_definitions(vask_options INTERFACE VASK_ADDRESS_SANITIZER=1 VASK_FUZZ_BUILD=1)
endif()

# The sanitizers' settings (platform/sanitizers/SanitizerDefaults.cpp): their
# object goes into every executable itself, not through an archive, whose
# member a linker takes only when something else names it.
if(VASK_SANITIZE OR VASK_FUZZ)
  add_library(vask_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/platform/sanitizers/SanitizerDefaults.cpp)
  if(VASK_FUZZ)
    target_compile_definitions(vask_sanitizer_defaults PRIVATE VASK_FUZZ_BUILD=1)
  endif()
  target_sources(vask_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:vask_sanitizer_defaults>>)
endif()

# vask_check_sanitizer_defaults(<program>...): after each program's link, fails
# the build when a program that carries a sanitizer's runtime lacks the settings
# above (CheckSanitizerDefaults.cmake). Only for programs of the calling folder.
function(vask_check_sanitizer_defaults)
  if(NOT (VASK_SANITIZE OR VASK_FUZZ))
    return()
  endif()
  foreach(program ${ARGN})
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAMS=$<TARGET_FILE:${program}>
        -P ${PROJECT_SOURCE_DIR}/cmake/CheckSanitizerDefaults.cmake
      VERBATIM)
  endforeach()
endfunction()

# vask_add_sanitizer_defaults_test(): the test Sanitizers.DefaultsInEveryProgram, the same
# check over every program the build makes, from the folders below the top one.
function(vask_executables_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(aside ${target} EXCLUDE_FROM_ALL)
    if(type STREQUAL "EXECUTABLE" AND NOT aside)
      string(APPEND found "$<TARGET_FILE:${target}>\n")
    endif()
  endforeach()
  foreach(folder ${folders})
    vask_executables_in(${folder} more)
    string(APPEND found "${more}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vask_add_sanitizer_defaults_test)
  if(NOT (VASK_SANITIZE AND VASK_BUILD_TESTS))
    return()
  endif()
  vask_executables_in(${PROJECT_SOURCE_DIR} programs)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/sanitized-programs.txt CONTENT "${programs}")
  add_test(NAME Sanitizers.DefaultsInEveryProgram
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAM_LIST=${PROJECT_BINARY_DIR}/sanitized-programs.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckSanitizerDefaults.cmake)
endfunction()

# vask_add_test_shards(<program> [PREFIX p] [SHARDS k] [FILTER f] [ENVIRONMENT ...]
#                      [ENVIRONMENT_MODIFICATION ...] [PROPERTIES ...]):
# registers a GoogleTest program with CTest as k tests named <p><i>of<k>,
# shard i running every k-th case of the program in one process. A process per
# case spent most of the suite's time starting the program (seconds each under
# the sanitizers); k shards still let ctest -j spread a program over the cores.
# FILTER selects whole suites (a gtest filter); PROPERTIES are the tests'
# other properties, the timeout being that of the whole shard (15 minutes
# unless given). Each shard runs on an X server of its own (vask-own-display):
# windows, focus and the pointer of tests running beside it on a shared
# display took the focus from its windows. Run a single case with the
# program's --gtest_filter.
function(vask_add_test_shards name)
  if(NOT VASK_BUILD_UNIT_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  cmake_parse_arguments(T "" "PREFIX;SHARDS;FILTER" "ENVIRONMENT;ENVIRONMENT_MODIFICATION;PROPERTIES" ${ARGN})
  # Unity batches twice the libraries' size: a test program's sources share
  # its kits' headers, whose inline code every batch compiles again, the most
  # in the sanitizer build, where the programs' own code is unoptimised.
  if(CMAKE_UNITY_BUILD_BATCH_SIZE)
    math(EXPR batch "${CMAKE_UNITY_BUILD_BATCH_SIZE} * 2")
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  if(NOT T_PREFIX)
    set(T_PREFIX "${name}.")
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  set(args "")
  if(T_FILTER)
    set(args "--gtest_filter=${T_FILTER}")
  endif()
  foreach(i RANGE 1 ${T_SHARDS})
    math(EXPR index "${i} - 1")
    set(test "${T_PREFIX}${i}of${T_SHARDS}")
    add_test(NAME ${test} COMMAND vask-own-display $<TARGET_FILE:${name}> ${args}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900 ${T_PROPERTIES})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${T_ENVIRONMENT} "VASK_BIN_DIR=${PROJECT_BINARY_DIR}"
      "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}")
    if(T_ENVIRONMENT_MODIFICATION)
      set_property(TEST ${test} PROPERTY ENVIRONMENT_MODIFICATION ${T_ENVIRONMENT_MODIFICATION})
    endif()
  endforeach()
endfunction()

# vask_add_tests(<name> SOURCES ... LIBS ... [SHARDS k]): one GoogleTest program registered with CTest.
function(vask_add_tests name)
  if(NOT VASK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main vask_options)
  vask_add_test_shards(${name} SHARDS ${T_SHARDS})
endfunction()
