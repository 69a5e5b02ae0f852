# cmake -DTREE=<parts tree> -DBIN=<build folder> -DLAYERS=<TrevloLayers.cmake> -P BuildParts.cmake
# Configures the tree and runs its include check, printing what both said.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${TREE} -B ${BIN} -G Ninja -DTREVLO_LAYERS=${LAYERS}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE configured)
message("${out}")
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BIN} --target node_includes
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE built)
message("${out}")
