# The libraries only kvx uses. Each is optional: without nlohmann-json kvx
# is not built, without cairo it has no pictures.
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

if(KVX_WITH_RENDER)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo)
  endif()
  if(NOT TARGET PkgConfig::CAIRO)
    message(WARNING "cairo not found: kvx is built without pictures (KVX_WITH_RENDER off)")
    set(KVX_WITH_RENDER OFF)
  endif()
endif()
