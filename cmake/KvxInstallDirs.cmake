# Where cmake --install puts the programs, their documents and their data
# (cmake/KvxInstall.cmake installs them there; kvx view reads its page's
# module from there, kvx render runs its drawing program from there). The
# Windows .zip holds them side by side.
if(WIN32)
  set(KVX_INSTALL_BINDIR .)
  set(KVX_INSTALL_DOCDIR .)
  set(KVX_INSTALL_DATADIR .)
else()
  set(KVX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  # Each package's documents in a folder named for it, as Debian has them.
  set(KVX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kvxseq)
  set(KVX_INSTALL_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkvx-dev)
  set(KVX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kvxseq)
  # kvx's own programs (the drawing program), private to it: not on the
  # search path.
  set(KVX_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/kvxseq)
endif()

# The data folder as seen from the programs' folder, so that a program
# finds it wherever the install was moved (the .zip unpacked anywhere, a
# .deb unpacked into a scratch root).
set(program_folder ${KVX_INSTALL_BINDIR})
set(data_folder ${KVX_INSTALL_DATADIR})
set(module_folder ${KVX_INSTALL_MODULEDIR})
foreach(folder program_folder data_folder module_folder)
  if(NOT IS_ABSOLUTE ${${folder}})
    set(${folder} ${CMAKE_INSTALL_PREFIX}/${${folder}})
  endif()
endforeach()
file(RELATIVE_PATH KVX_PROGRAM_TO_DATA ${program_folder} ${data_folder})
if(KVX_PROGRAM_TO_DATA STREQUAL "")
  set(KVX_PROGRAM_TO_DATA .)
endif()
if(DEFINED KVX_INSTALL_MODULEDIR)
  file(RELATIVE_PATH KVX_PROGRAM_TO_MODULES ${program_folder} ${module_folder})
endif()
unset(program_folder)
unset(data_folder)
unset(module_folder)
