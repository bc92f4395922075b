# cmake -DNM=<nm> (-DPROGRAMS=<program>[;...] | -DPROGRAM_LIST=<file, a path a line>)
#   -P CheckSanitizerDefaults.cmake
# Fails naming each program that carries AddressSanitizer's runtime but not
# the project's own __asan_default_options (a strong symbol of the program;
# clang's runtime brings a weak one of its own), which would leave it with the
# runtime's defaults: the exit statuses, the fuzz programs' quarantine.
if(PROGRAM_LIST)
  file(STRINGS ${PROGRAM_LIST} PROGRAMS)
endif()
set(missing "")
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${NM} ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${program}: ${errors}")
  endif()
  if(symbols MATCHES "__asan_init" AND NOT symbols MATCHES "[0-9a-f]+ T __asan_default_options\n")
    list(APPEND missing ${program})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " names)
  message(FATAL_ERROR "without the sanitizers' settings (cmake/VaskOptions.cmake):\n  ${names}")
endif()
