# Builds each probe of PROBES ("target=header;...") in BUILD_DIR and fails
# unless every one of them stops on its header being out of reach.
foreach(probe ${PROBES})
  string(REPLACE "=" ";" parts ${probe})
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "." "\\." pattern ${header})
  if(status EQUAL 0)
    message(FATAL_ERROR "${target} compiled: ${header} is reachable from the core layer")
  elseif(NOT out MATCHES "${pattern}: No such file or directory")
    message(FATAL_ERROR "${target} failed for another reason:\n${out}")
  endif()
  message(STATUS "${header}: out of reach")
endforeach()
