# Runs a command and passes when it ends with the exit status EXIT_STATUS and, when STDERR is
# given, its error output matches that regular expression (CTest itself judges only status 0).
#
#   cmake -DEXIT_STATUS=<status> [-DSTDERR=<regex>] -P expect.cmake -- <command> [<argument>...]
set(command)
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}") # one argument, whatever it holds
    list(APPEND command "${argument}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT status STREQUAL EXIT_STATUS)
  message(FATAL_ERROR "ended with status ${status}, not ${EXIT_STATUS}")
endif()
if(STDERR AND NOT errors MATCHES "${STDERR}")
  message(FATAL_ERROR "its error output does not match: ${STDERR}")
endif()
