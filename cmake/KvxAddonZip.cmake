# cmake -DSTAGE=... -DLINUX_STAGE=... -DZIP=... -P KvxAddonZip.cmake
# The zip Blender's Install button takes: one folder io_scene_kvx holding
# the add-on, the kvx package and both libraries, kvx.dll from this
# (Windows) build's stage and libkvx.so.1 from the Linux build's.
set(linux_library ${LINUX_STAGE}/io_scene_kvx/kvx/libkvx.so.1)
if(NOT EXISTS ${linux_library})
  message(FATAL_ERROR "no ${linux_library}: build the Linux add-on first (make build)")
endif()
if(NOT EXISTS ${STAGE}/io_scene_kvx/kvx/kvx.dll)
  message(FATAL_ERROR "no ${STAGE}/io_scene_kvx/kvx/kvx.dll")
endif()
get_filename_component(work ${ZIP} DIRECTORY)
set(work ${work}/addon-zip)
file(REMOVE_RECURSE ${work})
file(COPY ${STAGE}/io_scene_kvx DESTINATION ${work})
file(COPY ${linux_library} DESTINATION ${work}/io_scene_kvx/kvx)
# Byte code Python left in the stage is no part of the add-on.
file(REMOVE_RECURSE ${work}/io_scene_kvx/__pycache__ ${work}/io_scene_kvx/kvx/__pycache__)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip io_scene_kvx
                WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
