# The Blender add-on (blender/io_scene_kvx) with the kvx Python package and
# the C library it loads: staged in the build as Blender would hold it, its
# headless test, and the zip that Blender's Install button takes.
#
# The add-on's folder carries the package as io_scene_kvx/kvx/, and the
# package finds its shared library beside itself, so one staged folder
# serves the test and the zip alike.
# The shared C library (libkvx.so.1, kvx.dll) that the Python package loads.
set(KVX_C_LIBRARY_TARGET kvx_c)
set(KVX_ADDON_SOURCE ${PROJECT_SOURCE_DIR}/blender/io_scene_kvx)
set(KVX_PYTHON_SOURCE ${PROJECT_SOURCE_DIR}/python/kvx)
set(KVX_ADDON_STAGE ${PROJECT_BINARY_DIR}/blender)

if(NOT TARGET ${KVX_C_LIBRARY_TARGET} OR NOT EXISTS ${KVX_PYTHON_SOURCE}/__init__.py)
  set(KVX_ADDON_MISSING "the C library (target ${KVX_C_LIBRARY_TARGET}) or python/kvx is not built")
  message(STATUS "Blender add-on: ${KVX_ADDON_MISSING}; its test is skipped and no zip is made")
  # Named all the same, so that the Makefile can ask for them.
  add_custom_target(kvx_blender_addon COMMAND ${CMAKE_COMMAND} -E echo
                    "no Blender add-on staged: ${KVX_ADDON_MISSING}" VERBATIM)
  if(WIN32)
    add_custom_target(kvx_blender_zip COMMAND ${CMAKE_COMMAND} -E echo
                      "no Blender add-on zip: ${KVX_ADDON_MISSING}" VERBATIM)
  endif()
else()
  set(KVX_ADDON_MISSING "")
  file(GLOB KVX_ADDON_FILES CONFIGURE_DEPENDS ${KVX_ADDON_SOURCE}/*.py)
  file(GLOB KVX_PYTHON_FILES CONFIGURE_DEPENDS ${KVX_PYTHON_SOURCE}/*.py)
  set(stage ${KVX_ADDON_STAGE}/io_scene_kvx)
  # The name the package looks for beside itself.
  if(WIN32)
    set(library_name $<TARGET_FILE_NAME:${KVX_C_LIBRARY_TARGET}>)
  else()
    set(library_name $<TARGET_SONAME_FILE_NAME:${KVX_C_LIBRARY_TARGET}>)
  endif()
  add_custom_target(kvx_blender_addon ALL
                    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
                    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/kvx
                    COMMAND ${CMAKE_COMMAND} -E copy ${KVX_ADDON_FILES} ${stage}/
                    COMMAND ${CMAKE_COMMAND} -E copy ${KVX_PYTHON_FILES} ${stage}/kvx/
                    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${KVX_C_LIBRARY_TARGET}>
                            ${stage}/kvx/${library_name}
                    DEPENDS ${KVX_C_LIBRARY_TARGET} ${KVX_ADDON_FILES} ${KVX_PYTHON_FILES}
                    COMMENT "Staging the Blender add-on with the kvx package and its library"
                    VERBATIM)
  if(WIN32)
    # The zip carries both libraries: kvx.dll from here, libkvx.so.1 from
    # the Linux build beside this one (make build), whose staged add-on
    # already holds it.
    set(KVX_ADDON_ZIP ${PROJECT_BINARY_DIR}/io_scene_kvx-${PROJECT_VERSION}.zip)
    add_custom_target(kvx_blender_zip
                      COMMAND ${CMAKE_COMMAND} -DSTAGE=${KVX_ADDON_STAGE}
                              -DLINUX_STAGE=${KVX_LINUX_BUILD}/blender -DZIP=${KVX_ADDON_ZIP}
                              -P ${PROJECT_SOURCE_DIR}/cmake/KvxAddonZip.cmake
                      DEPENDS kvx_blender_addon
                      COMMENT "Making ${KVX_ADDON_ZIP}"
                      VERBATIM)
    if(TARGET kvx_linux_programs)
      add_dependencies(kvx_blender_zip kvx_linux_programs)
    endif()
  endif()
endif()

if(NOT KVX_TESTS)
  return()
endif()
if(WIN32)
  # The zip, installed by the Linux host's Blender and used there.
  if(NOT KVX_ADDON_MISSING AND CMAKE_CROSSCOMPILING)
    add_test(NAME BlenderInstallsTheAddonZip
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/addon_zip_test.sh ${KVX_ADDON_STAGE}
                     ${KVX_LINUX_BUILD}/blender ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/samples
                     ${KVX_LINUX_BUILD}/kvxseq ${PROJECT_VERSION})
    set_tests_properties(BlenderInstallsTheAddonZip PROPERTIES SKIP_RETURN_CODE 77
                         LABELS blender TIMEOUT 300)
  endif()
  return()
endif()
# Label blender: make test runs it where Blender is installed, .ci/run
# installs Blender first.
if(KVX_ADDON_MISSING OR NOT TARGET kvx)
  kvx_skipped_test(BlenderAddonImportsEditsAndExports blender "${KVX_ADDON_MISSING}")
elseif(KVX_SANITIZE OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Blender's Python loads the library: not one that needs the sanitizers'
  # runtime, nor a 32-bit one.
  kvx_skipped_test(BlenderAddonImportsEditsAndExports blender
                   "Blender cannot load the library of this build")
else()
  add_test(NAME BlenderAddonImportsEditsAndExports
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/blender/blender_test.sh
                   $<TARGET_FILE:kvxseq> $<TARGET_FILE:kvx> ${PROJECT_SOURCE_DIR}/samples
                   ${KVX_ADDON_STAGE} ${KVX_ADDON_STAGE}/io_scene_kvx
                   $<$<TARGET_EXISTS:make_bench_models>:$<TARGET_FILE:make_bench_models>>)
endif()
set_tests_properties(BlenderAddonImportsEditsAndExports PROPERTIES SKIP_RETURN_CODE 77
                     LABELS blender TIMEOUT 300)
