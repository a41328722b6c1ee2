# cmake "-DPROGRAM=emulator;test.exe" -DLOG=file -P RunLoggedTest.cmake: a
# test program run where its own report would be lost. Under Wine a console
# program has no console window, and Qt's test library then reports to the
# debugger instead of the standard output; so the report goes to a file,
# shown here with what the program wrote itself (a program of several test
# classes writes the second's report to FILE.2, and so on). A run that
# passed no case of its own (initTestCase and cleanupTestCase aside) fails:
# every case skipped is no test.
file(GLOB earlier ${LOG} ${LOG}.*)
if(earlier)
  file(REMOVE ${earlier})
endif()
# What the program writes itself goes to FILE.output, not to a pipe: a
# process it leaves behind (a service it started and could not end) would
# keep a pipe open, and the run would wait on it.
execute_process(COMMAND ${PROGRAM} -o ${LOG},txt RESULT_VARIABLE code OUTPUT_FILE ${LOG}.output
                ERROR_FILE ${LOG}.output)
file(GLOB reports ${LOG} ${LOG}.*)
list(SORT reports)
set(report "")
foreach(file IN LISTS reports)
  file(READ ${file} part)
  string(APPEND report "${part}")
endforeach()
message(NOTICE "${report}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: exit code ${code}")
endif()
string(REGEX MATCHALL "\nPASS   : [^\n]*" passed "\n${report}")
list(FILTER passed EXCLUDE REGEX "::(initTestCase|cleanupTestCase)\\(\\)$")
if(NOT passed)
  message(FATAL_ERROR "${PROGRAM} passed no case of its own")
endif()
