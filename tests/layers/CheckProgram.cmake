# cmake -DPROGRAM=path -P CheckProgram.cmake: fails when the desktop program
# holds code of the HTTP server library or needs its shared object.
execute_process(COMMAND nm -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_failed)
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE readelf_failed)
if(nm_failed OR readelf_failed OR NOT symbols OR NOT dynamic)
  message(FATAL_ERROR "cannot read ${PROGRAM}")
endif()
if(symbols MATCHES "httplib::")
  message(FATAL_ERROR "${PROGRAM} holds code of the HTTP server library")
endif()
if(dynamic MATCHES "httplib")
  message(FATAL_ERROR "${PROGRAM} needs the HTTP server library")
endif()
message(STATUS "${PROGRAM}: no HTTP server library")
