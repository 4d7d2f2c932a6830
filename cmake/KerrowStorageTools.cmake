# Finds what the object storage tests run against: moto_server and a Python
# 3 whose botocore and moto import. Both come from the PATH (or from
# KERROW_MOTO_SERVER / KERROW_PYTHON given on the command line); Debian has
# no moto package, so scripts/setup only says what to install.
#
# Sets KERROW_STORAGE_TOOLS_FOUND, KERROW_MOTO_SERVER and KERROW_PYTHON.

find_program(KERROW_MOTO_SERVER moto_server)
if(NOT KERROW_PYTHON)
  foreach(candidate python3.11 python3)
    find_program(kerrow_python_${candidate} ${candidate} NO_CACHE)
    if(kerrow_python_${candidate})
      execute_process(COMMAND ${kerrow_python_${candidate}} -c "import botocore, moto"
        RESULT_VARIABLE kerrow_python_check OUTPUT_QUIET ERROR_QUIET)
      if(kerrow_python_check EQUAL 0)
        set(KERROW_PYTHON ${kerrow_python_${candidate}} CACHE FILEPATH "Python with botocore and moto")
        break()
      endif()
    endif()
  endforeach()
endif()
if(KERROW_PYTHON AND KERROW_MOTO_SERVER)
  set(KERROW_STORAGE_TOOLS_FOUND ON)
else()
  set(KERROW_STORAGE_TOOLS_FOUND OFF)
endif()
