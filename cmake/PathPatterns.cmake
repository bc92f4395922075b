# A folder's path put into a pattern must match only itself, whatever the
# folder names above the checkout hold: "c++ (a+b) [x]", "[work] tools".

# vask_glob_escape(<var> <path>): the path for the start of a file(GLOB)
# pattern. A glob reads [...] as a set of characters and * ? as wildcards;
# each in a set of its own stands for itself.
function(vask_glob_escape out path)
  string(REGEX REPLACE "([][*?])" "[\\1]" escaped "${path}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# vask_regex_escape(<var> <text>): the text for a regular expression, every
# character that a CMake regular expression reads as an operator escaped.
function(vask_regex_escape out text)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()
