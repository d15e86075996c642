# Stage an install under a scratch DESTDIR with a prefix of its own and check
# that every file lands where a sysop looks for it.
file(REMOVE_RECURSE "${OUT}")
set(ENV{DESTDIR} "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix /opt/vtr RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/vtr-keno share/man/man6/vtr-keno.6 share/doc/vtr-keno/README.md
        share/doc/vtr-keno/VTR-KENO.CFG share/doc/vtr-keno/DORINFO1.DEF share/doc/vtr-keno/EXITINFO.BBS
        share/doc/vtr-keno/sbbs-keno.sh)
  if(NOT EXISTS "${OUT}/opt/vtr/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
execute_process(COMMAND "${OUT}/opt/vtr/bin/vtr-keno" --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version STREQUAL "VTR-Keno V1.0\n")
  message(FATAL_ERROR "the installed binary says '${version}' (${result})")
endif()
file(REMOVE_RECURSE "${OUT}")
message(STATUS "installed layout checked")
