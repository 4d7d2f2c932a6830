# Runs kerrow-content with ARGS (separated by '|') in WORKDIR and compares
# its exit status with EXIT, its standard output with the file STDOUT (when
# given) and its standard error with the regular expression STDERR (when
# given).
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${TOOL} ${args}
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 60)
set(failed FALSE)
if(NOT status STREQUAL EXIT)
  message(SEND_ERROR "exit status ${status}, expected ${EXIT}")
  set(failed TRUE)
endif()
if(DEFINED STDOUT)
  file(READ ${STDOUT} expected)
  if(NOT out STREQUAL expected)
    message(SEND_ERROR "standard output differs from ${STDOUT}")
    set(failed TRUE)
  endif()
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(SEND_ERROR "standard error does not match '${STDERR}'")
  set(failed TRUE)
endif()
if(failed)
  message("--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
