# Runs one fuzzer from a fresh corpus folder; the CTest entries call it.
#
#   cmake -P run_fuzzer.cmake -- FUZZER CORPUS [OPTIONS AND SEED FOLDERS...]
#
# libFuzzer writes the inputs it finds into the first folder it is given, so
# CORPUS (in the build tree) comes first and is emptied beforehand; the seed
# folders are only read. A crash, a broken property, a leak or a time-out
# ends the fuzzer with a failure, and this script with it.
set(args "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND args "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
list(LENGTH args count)
if(count LESS 2)
  message(FATAL_ERROR "usage: cmake -P run_fuzzer.cmake -- FUZZER CORPUS [ARGS...]")
endif()
list(POP_FRONT args fuzzer corpus)

file(REMOVE_RECURSE "${corpus}")
file(MAKE_DIRECTORY "${corpus}")
execute_process(COMMAND "${fuzzer}" "${corpus}" ${args} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${fuzzer} failed (${result})")
endif()
