# What cmake --install puts where, and the packages CPack makes of it.
#
# The components: "programs" (kvxseq, kvx and their documents: what the .deb
# and the Windows .zip hold), and the core library's two, "format" (kvx::format,
# its headers under include/kvx/, the CMake package, the guide and the
# example) and "io" (kvx::io, its headers, kvx::core and kvx.pc), which
# together make the "development" package.
include(CMakePackageConfigHelpers)

# Where the programs, documents and data go: cmake/KvxInstallDirs.cmake.

# The programs and the library carry debug information, which the .debs
# keep apart in kvxseq-dbgsym and the Windows .zip in a -debug .zip, the
# programs stripped. It changes no instruction: the programs behave and
# perform the same.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  option(KVX_DEBUG_INFO
         "Compile the programs and the library with -g (for the -dbgsym package or the -debug .zip)"
         ${PROJECT_IS_TOP_LEVEL})
  if(KVX_DEBUG_INFO)
    foreach(target kvxformat kvxio kvxcommon kvxseqdriver kvxseq kvxtool kvxview kvxsubcommands
                   kvxpictureplan kvxpicture kvx_render kvx)
      if(TARGET ${target})
        target_compile_options(${target} PRIVATE -g)
      endif()
    endforeach()
  endif()
endif()
if(WIN32)
  # The .zip's programs stripped (less than half the size); each names its
  # PROGRAM.exe.debug, which gdb finds beside it once the -debug .zip is
  # unpacked into the same folder.
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "no objcopy for the Windows programs (x86_64-w64-mingw32-objcopy)")
  endif()
  foreach(program kvxseq kvx)
    if(TARGET ${program})
      set(debug ${PROJECT_BINARY_DIR}/debug-symbols/${program}.exe.debug)
      set(stripped ${PROJECT_BINARY_DIR}/stripped/${program}.exe)
      add_custom_command(TARGET ${program} POST_BUILD
                         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                                 -DDEBUG=${debug} -DSTRIPPED=${stripped} -DOBJCOPY=${CMAKE_OBJCOPY}
                                 -P ${PROJECT_SOURCE_DIR}/cmake/KvxSplitDebugWindows.cmake
                         VERBATIM)
      install(PROGRAMS ${stripped} DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT programs)
      install(FILES ${debug} DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT dbgsym EXCLUDE_FROM_ALL)
    endif()
  endforeach()
elseif(KVX_DEBUG_INFO)
  find_program(KVX_OBJCOPY NAMES objcopy REQUIRED)
  find_program(KVX_READELF NAMES readelf REQUIRED)
  foreach(program kvxseq kvx kvx_render)
    if(TARGET ${program})
      set(out ${PROJECT_BINARY_DIR}/debug-symbols/${program})
      add_custom_command(TARGET ${program} POST_BUILD
                         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                                 -DOUT=${out} -DOBJCOPY=${KVX_OBJCOPY} -DREADELF=${KVX_READELF}
                                 -P ${PROJECT_SOURCE_DIR}/cmake/KvxSplitDebug.cmake
                         VERBATIM)
      install(DIRECTORY ${out}/ DESTINATION lib/debug COMPONENT dbgsym EXCLUDE_FROM_ALL)
    endif()
  endforeach()
endif()

if(NOT WIN32)
  install(TARGETS kvxseq RUNTIME DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT programs)
endif()
if(TARGET kvx)
  if(NOT WIN32)
    install(TARGETS kvx RUNTIME DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT programs)
  endif()
  if(TARGET kvx_render)
    # The drawing program kvx render runs, in kvx's private folder.
    install(TARGETS kvx_render RUNTIME DESTINATION ${KVX_INSTALL_MODULEDIR} COMPONENT programs)
  endif()
  # What kvx's --json documents hold, for the tools that read them.
  install(FILES docs/kvx-output.schema.json DESTINATION ${KVX_INSTALL_DATADIR}
          COMPONENT programs)
endif()
# The page that opens, sequences and saves models in a browser, and the
# module kvx view puts in its pages, from the WebAssembly build (make web):
# share/kvxseq/ on Linux, beside the programs in the Windows .zip. Looked
# for as they are installed, not as the build is configured: without them
# the packages go without the page and kvx view's pages only draw.
install(FILES ${KVX_WEB_BUILD}/kvx.html ${KVX_WEB_BUILD}/kvx_module.js
              ${KVX_WEB_BUILD}/kvx_module.wasm
        DESTINATION ${KVX_INSTALL_DATADIR} COMPONENT programs OPTIONAL)

if(WIN32)
  # Documents Windows opens: plain text with CR LF line ends, a README.txt
  # of the .zip's own that begins with the page, the manual pages as text.
  # Made when configuring, and again whenever a source changes, as the .debs'
  # documents are.
  find_program(KVX_GROFF groff REQUIRED)
  set(KVX_PACKAGING ${PROJECT_BINARY_DIR}/packaging)
  function(kvx_windows_text source target)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    if(source MATCHES "\\.1$")
      execute_process(COMMAND env LC_ALL=C ${KVX_GROFF} -man -Tascii -P-cbou ${source}
                      OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    else()
      file(READ ${source} text)
    endif()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REGEX REPLACE "^\n+" "" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${target} "${text}")
  endfunction()
  set(KVX_README_PAGE "")
  if(EXISTS ${KVX_WEB_BUILD}/kvx.html)
    file(READ cmake/windows/README-page.txt KVX_README_PAGE)
  endif()
  string(REGEX REPLACE "." "=" KVX_README_RULE "kvxseq ${PROJECT_VERSION} for Windows (x64)")
  configure_file(cmake/windows/README.txt.in ${KVX_PACKAGING}/README.in.txt @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/windows/README-page.txt)
  set(KVX_WINDOWS_TEXTS)
  foreach(pair README.in.txt:README.txt LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.txt
               docs/kvxseq.1:kvxseq.txt docs/kvx.1:kvx.txt)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 target)
    if(source STREQUAL "README.in.txt")
      set(source ${KVX_PACKAGING}/${source})
    else()
      set(source ${PROJECT_SOURCE_DIR}/${source})
    endif()
    if(target STREQUAL "kvx.txt" AND NOT TARGET kvx)
      continue()
    endif()
    kvx_windows_text(${source} ${KVX_PACKAGING}/${target})
    list(APPEND KVX_WINDOWS_TEXTS ${KVX_PACKAGING}/${target})
  endforeach()
  install(FILES ${KVX_WINDOWS_TEXTS} DESTINATION ${KVX_INSTALL_DOCDIR} COMPONENT programs)
  # The samples beside kvxseq.exe, whose prompt takes a name of at most 12
  # characters: a double-click and HOUSE.KVX is the first run.
  file(GLOB KVX_SAMPLES ${PROJECT_SOURCE_DIR}/samples/*.KVX)
  install(FILES ${KVX_SAMPLES} DESTINATION ${KVX_INSTALL_DATADIR} COMPONENT programs)
  if(TARGET kvx AND EXISTS ${PROJECT_SOURCE_DIR}/docs/kvx.ps1-completion)
    # Loaded from a PowerShell profile: . .\kvx-completion.ps1
    install(FILES docs/kvx.ps1-completion DESTINATION ${KVX_INSTALL_DOCDIR}
            RENAME kvx-completion.ps1 COMPONENT programs)
  endif()
else()
  # Debian's shape, which suits any prefix: the licence in a machine-readable
  # copyright file, the changelogs and manual pages compressed with gzip -9n
  # (no name or time inside, so the same sources give the same bytes).
  find_program(KVX_GZIP gzip REQUIRED)
  set(KVX_PACKAGE_MAINTAINER "kvxseq maintainers <maintainers@users.noreply.c-seed-5c6e5b0b.example>"
      CACHE STRING "The packages' maintainer, with an address")
  set(KVX_DEBIAN_RELEASE 1 CACHE STRING "The Debian revision of the packages")
  set(KVX_DEBIAN_VERSION ${PROJECT_VERSION}-${KVX_DEBIAN_RELEASE})
  # The Debian changelog's date is the release's own, from CHANGELOG.md.
  file(STRINGS CHANGELOG.md KVX_RELEASE_LINE REGEX "^## \\[${PROJECT_VERSION}\\] - " LIMIT_COUNT 1)
  string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" KVX_RELEASE_DATE
         "${KVX_RELEASE_LINE}")
  if(NOT KVX_RELEASE_DATE)
    message(FATAL_ERROR "CHANGELOG.md has no entry '## [${PROJECT_VERSION}] - DATE'")
  endif()
  execute_process(COMMAND date -u -R -d "${KVX_RELEASE_DATE} 12:00"
                  OUTPUT_VARIABLE KVX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  # The licence's terms (after its title and copyright line), each line
  # indented by one space and blank lines as " .".
  file(READ LICENSE KVX_LICENSE_TEXT)
  string(REGEX REPLACE "^.*\n(Permission is hereby)" "\\1" KVX_LICENSE_TEXT "${KVX_LICENSE_TEXT}")
  string(REGEX REPLACE "\n+$" "" KVX_LICENSE_TEXT "${KVX_LICENSE_TEXT}")
  string(REPLACE "\n\n" "\n.\n" KVX_LICENSE_TEXT "${KVX_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " KVX_LICENSE_TEXT " ${KVX_LICENSE_TEXT}")
  set(KVX_PACKAGING ${PROJECT_BINARY_DIR}/packaging)
  configure_file(cmake/debian/copyright.in ${KVX_PACKAGING}/copyright @ONLY)
  configure_file(cmake/debian/changelog.in ${KVX_PACKAGING}/changelog.Debian @ONLY)

  # Compressed when configuring, and again whenever a source changes, so
  # that installing one component needs no target built beyond its own.
  function(kvx_gzip source target)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND ${KVX_GZIP} -9nc ${source} OUTPUT_FILE ${target}
                    COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  kvx_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${KVX_PACKAGING}/changelog.gz)
  kvx_gzip(${KVX_PACKAGING}/changelog.Debian ${KVX_PACKAGING}/changelog.Debian.gz)
  # The man pages and completions are made from kvx's table of subcommands
  # into docs/.
  set(KVX_MAN_NAMES kvxseq)
  if(TARGET kvx)
    list(APPEND KVX_MAN_NAMES kvx)
  endif()
  set(KVX_MAN_GZ)
  foreach(name ${KVX_MAN_NAMES})
    kvx_gzip(${PROJECT_SOURCE_DIR}/docs/${name}.1 ${KVX_PACKAGING}/${name}.1.gz)
    list(APPEND KVX_MAN_GZ ${KVX_PACKAGING}/${name}.1.gz)
  endforeach()

  # libkvx1 (the C library) and python3-kvx (the Python package and the
  # Blender add-on) where the build has them (cmake/KvxBlender.cmake).
  set(KVX_PACKAGES kvxseq:programs libkvx-dev:format kvxseq-dbgsym:dbgsym)
  if(TARGET ${KVX_C_LIBRARY_TARGET})
    list(APPEND KVX_PACKAGES libkvx1:clibrary)
    if(EXISTS ${KVX_PYTHON_SOURCE}/__init__.py)
      list(APPEND KVX_PACKAGES python3-kvx:python)
    endif()
  endif()
  foreach(package ${KVX_PACKAGES})
    string(REPLACE ":" ";" package ${package})
    list(GET package 0 name)
    list(GET package 1 component)
    set(exclude)
    if(component STREQUAL "dbgsym")
      set(exclude EXCLUDE_FROM_ALL)
    endif()
    install(FILES ${KVX_PACKAGING}/copyright ${KVX_PACKAGING}/changelog.gz
                  ${KVX_PACKAGING}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component} ${exclude})
  endforeach()
  install(FILES README.md DESTINATION ${KVX_INSTALL_DOCDIR} COMPONENT programs)
  install(FILES ${KVX_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  if(TARGET kvx)
    install(FILES docs/kvx.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvx
            COMPONENT programs)
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/kvx.zsh-completion)
      # Where the zsh of the prefix looks: Debian's zsh in
      # /usr/share/zsh/vendor-completions (the .deb), any zsh in
      # PREFIX/share/zsh/site-functions (make install PREFIX=/usr/local, /opt/...).
      # The prefix is the one installed to, known only then.
      install(CODE "
        set(kvx_zsh_folder site-functions)
        if(CMAKE_INSTALL_PREFIX MATCHES \"^(.*/_CPack_Packages/.*)?/usr$\")
          set(kvx_zsh_folder vendor-completions)
        endif()
        file(INSTALL \"${PROJECT_SOURCE_DIR}/docs/kvx.zsh-completion\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${kvx_zsh_folder}\"
             RENAME _kvx)" COMPONENT programs)
    endif()
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/kvx.fish-completion)
      install(FILES docs/kvx.fish-completion
              DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME kvx.fish
              COMPONENT programs)
    endif()
  endif()
  # The library's guide and the example program, for those who build on it.
  install(FILES docs/library.md DESTINATION ${KVX_INSTALL_DEV_DOCDIR} COMPONENT format)
  install(FILES examples/sequence_model/CMakeLists.txt examples/sequence_model/sequence_model.cpp
          DESTINATION ${KVX_INSTALL_DEV_DOCDIR}/examples/sequence_model COMPONENT format)
  install(FILES cmake/debian/kvxseq.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kvxseq
          COMPONENT programs)
  if(KVX_DEBUG_INFO)
    install(FILES cmake/debian/kvxseq-dbgsym.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kvxseq-dbgsym
            COMPONENT dbgsym EXCLUDE_FROM_ALL)
  endif()
  install(FILES cmake/debian/libkvx-dev.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libkvx-dev
          COMPONENT format)
  # The library, its header and the Python package are installed below
  # with the C interface (components clibrary and python); here what their
  # .debs need beside them, and the add-on.
  if("libkvx1:clibrary" IN_LIST KVX_PACKAGES)
    install(FILES cmake/debian/libkvx1.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libkvx1
            COMPONENT clibrary)
  endif()
  if("python3-kvx:python" IN_LIST KVX_PACKAGES)
    # Where Debian's Blender finds its bundled add-ons (blender-data puts
    # them there); the add-on takes the kvx package from dist-packages,
    # where Debian's Blender (which embeds Debian's Python) looks too.
    install(DIRECTORY ${KVX_ADDON_SOURCE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/blender/scripts/addons/io_scene_kvx
            COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
    install(FILES cmake/debian/python3-kvx.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME python3-kvx
            COMPONENT python)
  endif()
endif()

set(KVX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kvx)
# Each component its own export set, so that the format installed alone is
# a whole package: kvx::core, which needs both, comes with io.
install(TARGETS kvxformat EXPORT kvxFormatTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT format
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT format
        FILE_SET top DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT format
        FILE_SET generated DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT format)
install(TARGETS kvxio kvxcore EXPORT kvxIoTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT io
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT io)
install(EXPORT kvxFormatTargets NAMESPACE kvx:: DESTINATION ${KVX_CMAKE_PACKAGE_DIR}
        COMPONENT format)
install(EXPORT kvxIoTargets NAMESPACE kvx:: DESTINATION ${KVX_CMAKE_PACKAGE_DIR}
        COMPONENT io)
# The C interface: the shared library (component "clibrary": libkvx.so.1 on
# Linux, kvx.dll beside the programs on Windows), its header and link for
# building against it (format, in libkvx-dev), and the Python package over it
# (component "python", where the system's python3 finds its modules).
if(TARGET kvx_c)
  # Not in the CMake package (kvxTargets): libkvx-dev would then name a file
  # of a package it does not depend on. Optional, so that the development
  # files of the core install without the shared library built.
  install(TARGETS kvx_c OPTIONAL
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT clibrary
                  NAMELINK_COMPONENT format
          RUNTIME DESTINATION ${KVX_INSTALL_BINDIR} COMPONENT clibrary
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT format)
  install(FILES kvx/kvx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kvx COMPONENT format)
  set(KVX_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE PATH
      "Where the Python package kvx goes, below the prefix")
  install(FILES ${KVX_PYTHON_SOURCES} DESTINATION ${KVX_INSTALL_PYTHONDIR}/kvx COMPONENT python)
endif()
configure_package_config_file(cmake/kvxConfig.cmake.in ${PROJECT_BINARY_DIR}/kvxConfig.cmake
                              INSTALL_DESTINATION ${KVX_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kvxConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kvxConfig.cmake ${PROJECT_BINARY_DIR}/kvxConfigVersion.cmake
        DESTINATION ${KVX_CMAKE_PACKAGE_DIR} COMPONENT format)
# kvx.pc finds the prefix from its own place, so any --prefix or DESTDIR works.
file(RELATIVE_PATH KVX_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/kvx.pc.in ${PROJECT_BINARY_DIR}/kvx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kvx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT io)

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
# make package: on Linux the .debs kvxseq (the programs), kvxseq-dbgsym
# (their debug symbols) and libkvx-dev (the library); on Windows a .zip of
# the programs.
set(CPACK_PACKAGE_NAME kvxseq)
set(CPACK_PACKAGE_VENDOR "the kvxseq authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_PACKAGE_CONTACT "the kvxseq authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  # Two .zips: the programs with their documents and samples, and their
  # debug information.
  set(CPACK_COMPONENTS_ALL programs dbgsym)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME kvxseq-${PROJECT_VERSION}-windows-x64)
  set(CPACK_ARCHIVE_PROGRAMS_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  set(CPACK_ARCHIVE_DBGSYM_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
  # Unpacked, the files stay together in a folder of that name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_PACKAGE_CONTACT "${KVX_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVX_PACKAGE_MAINTAINER}")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/KvxCPackOptions.cmake)
  set(CPACK_COMPONENTS_ALL programs format io)
  set(CPACK_COMPONENT_FORMAT_GROUP development)
  set(CPACK_COMPONENT_IO_GROUP development)
  if(KVX_DEBUG_INFO)
    list(APPEND CPACK_COMPONENTS_ALL dbgsym)
  endif()
  foreach(package libkvx1:clibrary python3-kvx:python)
    if(package IN_LIST KVX_PACKAGES)
      string(REGEX REPLACE ".*:" "" component ${package})
      list(APPEND CPACK_COMPONENTS_ALL ${component})
    endif()
  endforeach()
  # One package for each group (the library's two components), and for each
  # component in none.
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVX_DEBIAN_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_SOURCE kvxseq)
  set(CPACK_STRIP_FILES ON)
  # CPack asks dpkg for the build machine's architecture; a 32-bit x86 build
  # made on a 64-bit machine holds i386 programs and libraries.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  endif()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kvxseq)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
  # Dependencies (libc, libstdc++, cairo when kvx draws) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  # The first line is the synopsis; CPack indents the rest and marks the
  # blank line as Debian's " .".
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
      "rendering sequences for KVX models, for painter's-algorithm renderers
kvxseq works out the order in which a painter's-algorithm renderer must draw
the elements of a KVX model: a binary partition tree over the elements' own
planes that never cuts an element. It stores that order in the model as a
root element and a front and back link for each element, and writes the
model back; everything else in the file is kept byte for byte.

This package holds two programs: kvxseq, the interactive program that asks
for a model's name and writes OUTPUT.KVX, and kvx, for scripts and batch
work, which sequences, checks and describes models (with JSON output and
exit statuses), draws them as PNG, SVG or PDF in their drawing order,
writes a page to turn them in a browser, and exports them as glTF or OBJ.")
  set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME kvxseq-dbgsym)
  set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "kvxseq (= ${KVX_DEBIAN_VERSION})")
  set(CPACK_DEBIAN_DBGSYM_DESCRIPTION
      "debug symbols for kvxseq
The debug information of the programs kvxseq and kvx in the kvxseq package,
found by gdb and debuginfod through each program's build ID.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkvx-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "rendering sequences for KVX models - static C++20 library
The core of kvxseq and kvx as a library for model editors, converters and
tool chains: it reads a KVX model, works out the order in which a
painter's-algorithm renderer must draw its elements (a binary partition
tree over the elements' own planes that never cuts an element), stores
that order in the model and writes the model back. It needs only the C++20
standard library and never prints.

This package holds the static library, its headers (included as
<kvx/model/...>, <kvx/sequence/...>, ...), a CMake package
(find_package(kvx CONFIG), target kvx::core), kvx.pc for pkg-config, the
library's guide and an example program.")
  if("libkvx1:clibrary" IN_LIST KVX_PACKAGES)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkvx1 (= ${KVX_DEBIAN_VERSION})")
    set(CPACK_DEBIAN_CLIBRARY_PACKAGE_NAME libkvx1)
    set(CPACK_DEBIAN_CLIBRARY_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_CLIBRARY_PACKAGE_SHLIBDEPS ON)
    # The shlibs file (CPack makes it for the packages that hold a shared
    # library: this one) and the ldconfig trigger.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    set(CPACK_DEBIAN_CLIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
    set(CPACK_DEBIAN_CLIBRARY_DESCRIPTION
        "rendering sequences for KVX models - shared C library
The core of kvxseq and kvx behind a plain C interface (<kvx/kvx.h> in
libkvx-dev), for programs in any language that can call C: it reads a KVX
model, edits its nodes and elements, works out the order in which a
painter's-algorithm renderer must draw its elements, stores that order in
the model and writes it back, byte for byte as kvxseq does.")
  endif()
  if("python3-kvx:python" IN_LIST KVX_PACKAGES)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kvx)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libkvx1 (>= ${KVX_DEBIAN_VERSION})")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_ENHANCES "blender")
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION
        "rendering sequences for KVX models - Python package and Blender add-on
import kvx: the kvx library in Python, over ctypes and libkvx1, for
scripts and pipelines: load a KVX model, read its nodes, elements and
stored sequence, edit it, sequence it (Ctrl-C stops the search) and save
it, byte for byte as kvxseq writes it.

It also holds the Blender add-on KVX models (io_scene_kvx), which
imports, sequences and exports KVX models in Blender: enable it under
Edit > Preferences > Add-ons.")
  endif()
endif()
include(CPack)
