# Copies the checkout's tracked files under folders whose names a regular
# expression, a glob, a list or a shell would misread, configures each copy
# as a project of its own, runs the menu dialog's script on its files, and in
# the first builds the embedded parameter blocks, a data tool's run on the
# checkout's files (the rest of the data needs the whole engine built). Fails
# naming the folder that did not configure or build.
#
#   cmake -DSOURCE=checkout -DWORK=scratch -DGENERATOR=Ninja [-DC_COMPILER=...] [-DCXX_COMPILER=...]
#         [-DLAUNCHER=ccache] -P CheckFolderNames.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS SOURCE WORK GENERATOR)
  if(NOT ${var})
    message(FATAL_ERROR "CheckFolderNames.cmake: ${var} not given")
  endif()
endforeach()

set(names "c++ (a+b) [x]" "My Games (2026)" "[work] tools")

# The tracked files, as they are in the working tree; without git, every
# top-level entry but the build folders.
execute_process(COMMAND git -c core.quotePath=false ls-files WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE git_result OUTPUT_VARIABLE tracked ERROR_QUIET)
if(git_result EQUAL 0 AND NOT tracked STREQUAL "")
  string(REGEX REPLACE "\n$" "" tracked "${tracked}")
  string(REPLACE "\n" ";" tracked "${tracked}")
else()
  file(GLOB tracked LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
  list(FILTER tracked EXCLUDE REGEX "^(build.*|\\.git)$")
endif()

file(REMOVE_RECURSE ${WORK})
set(compilers)
if(C_COMPILER)
  list(APPEND compilers -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(CXX_COMPILER)
  list(APPEND compilers -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(LAUNCHER)
  list(APPEND compilers -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()

set(first TRUE)
foreach(name IN LISTS names)
  set(checkout "${WORK}/${name}/kestrune")
  set(build "${checkout}/build")
  foreach(path IN LISTS tracked)
    if(IS_DIRECTORY "${SOURCE}/${path}")
      file(COPY "${SOURCE}/${path}" DESTINATION "${checkout}")
    else()
      cmake_path(GET path PARENT_PATH parent)
      file(MAKE_DIRECTORY "${checkout}/${parent}")
      file(COPY_FILE "${SOURCE}/${path}" "${checkout}/${path}")
    endif()
  endforeach()

  # The data step's build, in unity batches without debug information, takes
  # a third of the time that a debug build of each source alone does.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${checkout} -B ${build} -G ${GENERATOR} ${compilers}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring under \"${name}\" failed:\n${output}")
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${checkout}/data/menus/menu_dialog.txt
    -DSTRINGS_DIR=${checkout}/data/strings -DOUT=${build}/menu_dialog.txt
    -P ${checkout}/data/menus/MenuDialogText.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the menu dialog's text under \"${name}\" failed:\n${output}")
  endif()

  if(first)
    set(first FALSE)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target KestruneEmbeddedParams
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "building under \"${name}\" failed:\n${output}")
    endif()
  endif()
  message(STATUS "\"${name}\": configured")
endforeach()
# a failure keeps the folders for a look
file(REMOVE_RECURSE ${WORK})
