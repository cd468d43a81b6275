# Read by cpack for each generator. A .deb's synopsis is the first line of
# each package's own description; CPack would put the one summary of the
# project before both.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
