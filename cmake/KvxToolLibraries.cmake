# The libraries only kvx uses. Each is optional on Linux: without
# nlohmann-json kvx is not built, without cairo it has no pictures.
#
# nlohmann-json is header-only, so in a cross build the build machine's copy
# serves when the target has none; only its own folder is put on the include
# path, never the build machine's /usr/include.
find_package(nlohmann_json 3 QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json AND CMAKE_CROSSCOMPILING
   AND EXISTS /usr/include/nlohmann/json.hpp)
  set(KVX_JSON_HEADERS ${CMAKE_BINARY_DIR}/build-machine-headers)
  file(MAKE_DIRECTORY ${KVX_JSON_HEADERS})
  file(CREATE_LINK /usr/include/nlohmann ${KVX_JSON_HEADERS}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${KVX_JSON_HEADERS})
  message(STATUS "nlohmann-json: the build machine's headers in /usr/include/nlohmann")
endif()

if(KVX_WITH_RENDER AND WIN32)
  # Windows has no cairo of its own: tools/build_windows_cairo.sh cross-builds
  # it, static, into the folder given here (make windows does so). The
  # programs must draw there as on Linux, so a missing cairo stops the build.
  set(KVX_WINDOWS_DEPS "" CACHE PATH "The static cairo and its libraries for Windows")
  find_package(PkgConfig REQUIRED)
  set(ENV{PKG_CONFIG_LIBDIR} "${KVX_WINDOWS_DEPS}/lib/pkgconfig")
  # pkg-config's answers are cached: asked again when the prefix changes.
  if(NOT "${KVX_WINDOWS_DEPS}" STREQUAL "${KVX_CAIRO_CHECKED_IN}")
    unset(__pkg_config_checked_CAIRO CACHE)
    set(KVX_CAIRO_CHECKED_IN "${KVX_WINDOWS_DEPS}" CACHE INTERNAL "")
  endif()
  pkg_check_modules(CAIRO QUIET cairo-ft cairo-png cairo-svg cairo-pdf)
  if(NOT CAIRO_FOUND OR NOT KVX_WINDOWS_DEPS)
    message(FATAL_ERROR "no cairo for Windows in '${KVX_WINDOWS_DEPS}': build it with "
            "tools/build_windows_cairo.sh and give its prefix as KVX_WINDOWS_DEPS "
            "(make windows does both), or configure with -DKVX_WITH_RENDER=OFF")
  endif()
  # Linked whole, with what the static libraries themselves need.
  add_library(PkgConfig::CAIRO INTERFACE IMPORTED)
  set_target_properties(PkgConfig::CAIRO PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CAIRO_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${CAIRO_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_DIRECTORIES "${CAIRO_STATIC_LIBRARY_DIRS}"
    INTERFACE_LINK_LIBRARIES "${CAIRO_STATIC_LIBRARIES}"
    INTERFACE_LINK_OPTIONS "${CAIRO_STATIC_LDFLAGS_OTHER}")
  # The font that fontconfig gives the Linux build, which kvx.exe carries.
  find_program(KVX_FC_MATCH fc-match NO_CMAKE_FIND_ROOT_PATH)
  if(KVX_FC_MATCH)
    execute_process(COMMAND ${KVX_FC_MATCH} -f "%{file}" "sans-serif:bold"
                    OUTPUT_VARIABLE KVX_MATCHED_FONT RESULT_VARIABLE KVX_FC_STATUS)
  endif()
  if(KVX_MATCHED_FONT AND KVX_FC_STATUS EQUAL 0 AND EXISTS "${KVX_MATCHED_FONT}")
    set(KVX_PICTURE_FONT "${KVX_MATCHED_FONT}" CACHE FILEPATH "The pictures' font file")
  else()
    set(KVX_PICTURE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
        CACHE FILEPATH "The pictures' font file")
  endif()
  if(NOT EXISTS "${KVX_PICTURE_FONT}")
    message(FATAL_ERROR "no font for the pictures at '${KVX_PICTURE_FONT}' (Debian's "
            "fonts-dejavu-core has it)")
  endif()
  message(STATUS "cairo for Windows: ${CAIRO_VERSION} in ${KVX_WINDOWS_DEPS}, "
          "with the font ${KVX_PICTURE_FONT}")
elseif(KVX_WITH_RENDER)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo)
  endif()
  if(NOT TARGET PkgConfig::CAIRO)
    message(WARNING "cairo not found: kvx is built without pictures (KVX_WITH_RENDER off)")
    set(KVX_WITH_RENDER OFF)
  endif()
endif()
