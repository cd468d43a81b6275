# The libraries only kvx uses. Each is optional: without CLI11 or
# nlohmann-json kvx is not built, without cairo it has no pictures.
#
# CLI11 and nlohmann-json are header-only, so in a cross build the build
# machine's copies serve when the target has none; only their own folders
# are put on the include path, never the build machine's /usr/include.
find_package(CLI11 QUIET)
find_package(nlohmann_json 3 QUIET)
foreach(library IN ITEMS "CLI11::CLI11;CLI" "nlohmann_json::nlohmann_json;nlohmann")
  list(GET library 0 target)
  list(GET library 1 folder)
  if(NOT TARGET ${target} AND CMAKE_CROSSCOMPILING AND EXISTS /usr/include/${folder})
    set(headers ${CMAKE_BINARY_DIR}/build-machine-headers/${target})
    file(MAKE_DIRECTORY ${headers})
    file(CREATE_LINK /usr/include/${folder} ${headers}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${headers})
    message(STATUS "${target}: the build machine's headers in /usr/include/${folder}")
  endif()
endforeach()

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
