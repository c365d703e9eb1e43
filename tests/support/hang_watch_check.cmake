# Runs hang_watch_check (through the emulator, when cross-built) and passes
# when it ended with a failure and printed REPORT, a regular expression.
execute_process(COMMAND ${EMULATOR} ${CHECK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result
                TIMEOUT 300)
message("${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the never-ending test was reported as passed")
endif()
if(NOT "${out}${err}" MATCHES "${REPORT}")
  message(FATAL_ERROR "no report matching: ${REPORT}")
endif()
