# The file operations that differ between the systems, on each of them.
kvx_test(platform_file_test ${PROJECT_SOURCE_DIR}/tests/io/platform_file_test.cpp)

# Tests of what is shipped rather than of the code: the Windows programs
# against the Linux ones, and the .deb. The packages hold the WebAssembly
# build's page when it was there as the build was configured.
set(KVX_PACKAGED_PAGE "")
if(EXISTS ${KVX_WEB_BUILD}/kvx.html)
  set(KVX_PACKAGED_PAGE ${KVX_WEB_BUILD}/kvx.html)
endif()
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The wine prefix the tests run in, made once here rather than by the
  # first of many tests starting at the same time.
  if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT EXISTS ${CMAKE_BINARY_DIR}/wineprefix/system.reg)
    message(STATUS "Making the wine prefix for the tests")
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  add_test(NAME WindowsProgramsNeedOnlySystemDlls
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/platforms/system_dlls_test.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:kvxseq> $<$<TARGET_EXISTS:kvx>:$<TARGET_FILE:kvx>>
                   $<$<TARGET_EXISTS:kvx_c>:$<TARGET_FILE:kvx_c>>)
  # Needs a Linux build beside this one (make build makes it in build/).
  set(KVX_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
      "The Linux build whose programs the Windows programs are compared with")
  if(TARGET kvx AND CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME WindowsProgramsGiveTheLinuxBytes
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/platforms/same_bytes_test.sh
                     ${KVX_LINUX_BUILD} $<TARGET_FILE_DIR:kvx> ${PROJECT_SOURCE_DIR}/samples
                     ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(WindowsProgramsGiveTheLinuxBytes PROPERTIES SKIP_RETURN_CODE 77)
    if(KVX_WITH_RENDER)
      add_test(NAME WindowsPicturesAreTheLinuxPictures
               COMMAND bash ${PROJECT_SOURCE_DIR}/tests/platforms/same_pictures_test.sh
                       ${KVX_LINUX_BUILD} $<TARGET_FILE_DIR:kvx> ${PROJECT_SOURCE_DIR}/samples
                       ${CMAKE_CROSSCOMPILING_EMULATOR})
      set_tests_properties(WindowsPicturesAreTheLinuxPictures PROPERTIES SKIP_RETURN_CODE 77)
    endif()
    # The .zip, unpacked and run.
    add_test(NAME WindowsZipRunsWhereItIsUnpacked
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/zip_test.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR}/samples ${PROJECT_VERSION} ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(WindowsZipRunsWhereItIsUnpacked PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT "KVX_PAGE=${KVX_PACKAGED_PAGE}")
  endif()
endif()

# The refusal of x87 arithmetic, on the configuration that once computed
# different relations.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|x86_64|AMD64)$")
  add_test(NAME X87ArithmeticIsRefused
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/platforms/x87_refused_test.sh
                   ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR}/kvx/geometry/float_evaluation_check.cpp)
  set_tests_properties(X87ArithmeticIsRefused PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The changelog's newest release is the version said in project().
add_test(NAME ChangelogNamesTheVersion
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/changelog_test.sh
                 ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})

# The .debs: checked by lintian, unpacked, run and built against.
find_program(KVX_DPKG_DEB dpkg-deb)
if(KVX_SANITIZE AND NOT WIN32)
  # A sanitized library cannot be linked by a consumer built without the
  # sanitizers' runtime, and is nothing to package.
  kvx_skipped_test(DebianPackagesRunAndBuildFromAScratchRoot "the packages of a sanitized build")
elseif(NOT WIN32 AND KVX_DPKG_DEB AND TARGET kvx)
  add_test(NAME DebianPackagesRunAndBuildFromAScratchRoot
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/deb_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/samples ${PROJECT_VERSION})
  set_tests_properties(DebianPackagesRunAndBuildFromAScratchRoot PROPERTIES
                       ENVIRONMENT "KVX_PAGE=${KVX_PACKAGED_PAGE}")
endif()
