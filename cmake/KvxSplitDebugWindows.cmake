# Run after a Windows program is linked: its debug information copied out
# into DEBUG, for the -debug .zip, and a stripped copy into STRIPPED, for the
# .zip, naming DEBUG's file name (a .gnu_debuglink that gdb follows).
# cmake -DPROGRAM=... -DDEBUG=... -DSTRIPPED=... -DOBJCOPY=... -P KvxSplitDebugWindows.cmake
get_filename_component(debug_folder ${DEBUG} DIRECTORY)
get_filename_component(stripped_folder ${STRIPPED} DIRECTORY)
file(MAKE_DIRECTORY ${debug_folder} ${stripped_folder})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${PROGRAM} ${DEBUG} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${DEBUG} ${PROGRAM} ${STRIPPED}
                COMMAND_ERROR_IS_FATAL ANY)
