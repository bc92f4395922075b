# Completes data/menus/menu_dialog.txt for vask-raw: the text ends with the
# commons count (u32 N), and N lines follow, entry i being the line of element
# i's text in the combined string table (the language's own strings, then its
# commons): G + i, G the number of [strings] of data/strings/*.txt. Every
# language must have the same G and at least N commons, else the build stops
# naming the file.
#
#   cmake -DSOURCE=menu_dialog.txt -DSTRINGS_DIR=data/strings -DOUT=FILE -P MenuDialogText.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PathPatterns.cmake)

# The lines of a file; what a CMake list would read as separators or brackets
# is replaced first, as only line starts and section names matter here.
function(read_lines path out)
  file(READ ${path} text)
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The number of INDEX = TEXT lines of each section of a string source.
function(count_strings path strings_out commons_out)
  read_lines(${path} lines)
  set(section "")
  set(string_count 0)
  set(commons_count 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line STREQUAL "<strings>")
      set(section strings)
    elseif(line STREQUAL "<commons>")
      set(section commons)
    elseif(section STREQUAL "strings")
      math(EXPR string_count "${string_count} + 1")
    elseif(section STREQUAL "commons")
      math(EXPR commons_count "${commons_count} + 1")
    endif()
  endforeach()
  set(${strings_out} ${string_count} PARENT_SCOPE)
  set(${commons_out} ${commons_count} PARENT_SCOPE)
endfunction()

foreach(var IN ITEMS SOURCE STRINGS_DIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MenuDialogText.cmake needs -D${var}=...")
  endif()
endforeach()

# The commons count: the source's last value.
read_lines(${SOURCE} lines)
set(last "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "")
    set(last "${line}")
  endif()
endforeach()
if(NOT last MATCHES "^u32[ \t]+([0-9]+)$")
  message(FATAL_ERROR "${SOURCE}: the text must end with the commons count (u32 N), not \"${last}\"")
endif()
set(count ${CMAKE_MATCH_1})

vask_glob_escape(glob_strings ${STRINGS_DIR})
file(GLOB languages ${glob_strings}/*.txt)
list(SORT languages)
if(NOT languages)
  message(FATAL_ERROR "${STRINGS_DIR}: no language (LANGUAGE.txt)")
endif()
set(first "")
foreach(language IN LISTS languages)
  count_strings(${language} strings commons)
  if(first STREQUAL "")
    set(first ${language})
    set(game_strings ${strings})
  elseif(NOT strings EQUAL game_strings)
    message(FATAL_ERROR "${language}: ${strings} [strings] where ${first} has ${game_strings}: "
      "the menus' line numbers hold for every language only when all have as many")
  endif()
  if(commons LESS count)
    message(FATAL_ERROR "${language}: ${commons} [commons] where the menus need ${count}")
  endif()
endforeach()

file(READ ${SOURCE} text)
string(APPEND text "# Appended by the build: element i's text is line ${game_strings} + i of the\n"
  "# combined table (${game_strings} game strings, then the commons).\n")
set(i 0)
while(i LESS count)
  math(EXPR line "${game_strings} + ${i}")
  string(APPEND text "u32 ${line}\n")
  math(EXPR i "${i} + 1")
endwhile()
file(WRITE ${OUT} "${text}")
