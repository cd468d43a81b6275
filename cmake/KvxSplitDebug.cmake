# Run after a program is linked: its debug information copied out into
# OUT/.build-id/NN/REST.debug, named by the program's build ID as gdb and
# debuginfod look it up, for the -dbgsym package.
# cmake -DPROGRAM=... -DOUT=... -DOBJCOPY=... -DREADELF=... -P KvxSplitDebug.cmake
execute_process(COMMAND env LC_ALL=C ${READELF} -n ${PROGRAM} OUTPUT_VARIABLE notes
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build ID")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/.build-id/${CMAKE_MATCH_1})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${PROGRAM}
                        ${OUT}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug
                COMMAND_ERROR_IS_FATAL ANY)
