# The program's version: the project's VERSION, with git's word on the commit for builds between
# releases. Version.h is written at every build and changes only when that word does, so a new
# commit never leaves an old version in a build folder.
set(LAUNCHER_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
add_custom_target(launcher_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT=${LAUNCHER_GENERATED_DIR}/Version.h -DVERSION=${PROJECT_VERSION}
          -DARCH=${CMAKE_SYSTEM_PROCESSOR} -P ${CMAKE_CURRENT_LIST_DIR}/write-version.cmake
  BYPRODUCTS ${LAUNCHER_GENERATED_DIR}/Version.h
  VERBATIM)
