# libkvx.so.1 / kvx.dll: the C interface <kvx/kvx.h> as a shared library,
# for every language that can call C. Its core is a position-independent
# copy of kvxcore's objects: the programs keep kvxcore as it is, built for
# them alone (no PIC, thread-locals reached the fastest way).
get_target_property(KVX_FORMAT_SOURCES kvxformat SOURCES)
get_target_property(KVX_IO_SOURCES kvxio SOURCES)
add_library(kvxcore_pic OBJECT ${KVX_FORMAT_SOURCES} ${KVX_IO_SOURCES})
target_include_directories(kvxcore_pic PUBLIC
                           $<TARGET_PROPERTY:kvxformat,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_features(kvxcore_pic PUBLIC cxx_std_20)
set_target_properties(kvxcore_pic PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(kvx_c SHARED app/c/kvx_c.cpp app/common/model_file_loading.cpp
            app/common/element_warning.cpp ${KVX_FLOAT_CHARS_SOURCE}
            app/common/open_file_limit_${KVX_PLATFORM}.cpp
            app/common/memory_prefault_${KVX_PREFAULT}.cpp $<TARGET_OBJECTS:kvxcore_pic>)
target_include_directories(kvx_c PRIVATE $<TARGET_PROPERTY:kvxformat,INTERFACE_INCLUDE_DIRECTORIES>
                           INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                     $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(kvx_c PRIVATE cxx_std_20)
# The interface's version is its own: 1 as long as every call keeps its meaning.
set(KVX_C_SOVERSION 1)
set_target_properties(kvx_c PROPERTIES OUTPUT_NAME kvx VERSION ${PROJECT_VERSION}
                      SOVERSION ${KVX_C_SOVERSION} CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON PREFIX "lib")
# Only the kvx_* entry points leave the library: marked by KVX_EXPORT, and
# on ELF also held to a version script, which keeps the C++ runtime's own
# symbols in.
if(WIN32)
  # The import library is libkvx_c.dll.a: kvx.exe's own would take libkvx.dll.a.
  set_target_properties(kvx_c PROPERTIES PREFIX "" IMPORT_PREFIX "lib" ARCHIVE_OUTPUT_NAME kvx_c)
  target_compile_definitions(kvx_c PRIVATE "KVX_EXPORT=__declspec(dllexport)")
  # Nothing but Windows' own DLLs: the C++ runtime, libgcc and winpthread inside.
  target_link_options(kvx_c PRIVATE -static -static-libgcc -static-libstdc++)
  target_link_libraries(kvx_c PRIVATE shell32)
else()
  target_compile_definitions(kvx_c PRIVATE "KVX_EXPORT=__attribute__((visibility(\"default\")))")
  if(NOT APPLE)
    target_link_options(kvx_c PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/app/c/kvx.map)
    # Every symbol resolved at link time, but for the sanitizers' runtime,
    # which the program that loads the library brings.
    if(NOT KVX_SANITIZE)
      target_link_options(kvx_c PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET kvx_c APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/app/c/kvx.map)
  endif()
endif()
set_target_properties(kvx_c PROPERTIES EXPORT_NAME c)
add_library(kvx::c ALIAS kvx_c)

# Where the Python package finds the library beside itself when it runs
# from the build: python/kvx/ is copied next to it.
# (The name it looks for is the SONAME on ELF, the DLL's on Windows.)
set(KVX_PYTHON_BUILD ${PROJECT_BINARY_DIR}/python)
if(WIN32)
  set(KVX_C_LOADED_NAME $<TARGET_FILE_NAME:kvx_c>)
else()
  set(KVX_C_LOADED_NAME $<TARGET_SONAME_FILE_NAME:kvx_c>)
endif()
file(GLOB KVX_PYTHON_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/kvx/*.py)
add_custom_target(kvx_python ALL
                  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/python/kvx
                          ${KVX_PYTHON_BUILD}/kvx
                  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kvx_c>
                          ${KVX_PYTHON_BUILD}/kvx/${KVX_C_LOADED_NAME}
                  DEPENDS kvx_c ${KVX_PYTHON_SOURCES}
                  COMMENT "The Python package beside its library in ${KVX_PYTHON_BUILD}/kvx"
                  VERBATIM)
