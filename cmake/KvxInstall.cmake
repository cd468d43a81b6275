# What cmake --install puts where, and the packages CPack makes of it.
#
# Two components: "programs" (kvxseq, kvx and their documents: what the .deb
# and the Windows .zip hold) and "development" (the core library, its headers
# under include/kvx/, the CMake package and kvx.pc).
include(CMakePackageConfigHelpers)

# The Windows .zip holds the programs and documents side by side.
if(WIN32)
  set(KVX_INSTALL_BINDIR .)
  set(KVX_INSTALL_DOCDIR .)
else()
  set(KVX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KVX_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS kvxseq RUNTIME DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT programs)
if(TARGET kvx)
  install(TARGETS kvx RUNTIME DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT programs)
endif()
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${KVX_INSTALL_DOCDIR}
        COMPONENT programs)
# The man pages and kvx's bash completion, made from kvx's table of
# subcommands into docs/.
if(NOT WIN32)
  file(GLOB KVX_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
  if(NOT TARGET kvx)
    list(FILTER KVX_MAN_PAGES EXCLUDE REGEX "/kvx\\.1$")
  endif()
  if(KVX_MAN_PAGES)
    install(FILES ${KVX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  endif()
  if(TARGET kvx AND EXISTS ${PROJECT_SOURCE_DIR}/docs/kvx.bash-completion)
    install(FILES docs/kvx.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvx
            COMPONENT programs)
  endif()
endif()

set(KVX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kvx)
install(TARGETS kvxcore EXPORT kvxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT kvxTargets NAMESPACE kvx:: DESTINATION ${KVX_CMAKE_PACKAGE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/kvxConfig.cmake.in ${PROJECT_BINARY_DIR}/kvxConfig.cmake
                              INSTALL_DESTINATION ${KVX_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kvxConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kvxConfig.cmake ${PROJECT_BINARY_DIR}/kvxConfigVersion.cmake
        DESTINATION ${KVX_CMAKE_PACKAGE_DIR} COMPONENT development)
# kvx.pc finds the prefix from its own place, so any --prefix or DESTDIR works.
file(RELATIVE_PATH KVX_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/kvx.pc.in ${PROJECT_BINARY_DIR}/kvx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kvx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
# make package: a .deb on Linux, a .zip on Windows, of the programs.
set(CPACK_PACKAGE_NAME kvxseq)
set(CPACK_PACKAGE_VENDOR "the kvxseq authors")
set(CPACK_PACKAGE_CONTACT "the kvxseq authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME kvxseq-${PROJECT_VERSION}-windows-x64)
  # Unpacked, the files stay together in a folder of that name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # Dependencies (libc, libstdc++, cairo when kvx draws) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
