# Compiles one file twice with the scheme units' flags: once with the control options (it
# must compile, so the file itself is sound), once without (it must fail, with EXPECT in
# the compiler's output).
#   cmake -DCXX=... -DINCS="a|b" -DDEFS="X|Y" -DCONTROL="opt|opt" -DSRC=... -DEXPECT=... -P check.cmake
string(REPLACE "|" ";" incs "${INCS}")
string(REPLACE "|" ";" defs "${DEFS}")
string(REPLACE "|" ";" control "${CONTROL}")
set(args -std=c++17 -funsigned-char -fsyntax-only)
foreach(i IN LISTS incs)
  list(APPEND args "-I${i}")
endforeach()
foreach(d IN LISTS defs)
  list(APPEND args "-D${d}")
endforeach()

execute_process(COMMAND ${CXX} ${args} ${control} ${SRC}
                RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "control compile of ${SRC} failed:\n${out}${err}")
endif()
execute_process(COMMAND ${CXX} ${args} ${SRC}
                RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(r EQUAL 0)
  message(FATAL_ERROR "${SRC} compiled, but the guard must refuse it")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "${SRC} failed for another reason than \"${EXPECT}\":\n${out}${err}")
endif()
message(STATUS "${SRC}: refused as it must be")
