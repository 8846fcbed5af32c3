# Writes Version.h (cmake -P; see version.cmake). A commit tagged v<VERSION> in a clean work tree
# is the release VERSION; any other build is VERSION-<commits since the last v* tag, or since the
# first commit>-g<commit>, with -dirty when tracked files differ from the commit. The commit's
# name is cut to a fixed length, so that every clone names it alike.
function(git out)
  execute_process(COMMAND ${GIT} ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE text
                  RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed)
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(version "${VERSION}-unknown")
set(distance 0)
find_program(GIT git)
if(GIT)
  git(head rev-parse --verify HEAD)
endif()
if(head MATCHES "^[0-9a-f]+$")
  string(SUBSTRING ${head} 0 7 commit)
  git(described describe --always --dirty)
  set(dirty "")
  if(described MATCHES "-dirty$")
    set(dirty "-dirty")
  endif()
  git(tag describe --tags --abbrev=0 --match "v[0-9]*")
  if(tag)
    git(distance rev-list --count ${tag}..HEAD)
  else()
    git(distance rev-list --count HEAD)
  endif()
  if(tag STREQUAL "v${VERSION}" AND distance EQUAL 0 AND NOT dirty)
    set(version ${VERSION})
  else()
    set(version "${VERSION}-${distance}-g${commit}${dirty}")
  endif()
endif()

# The version resource holds four 16-bit numbers: major, minor, patch and the commit count.
string(REPLACE "." ";" numbers "${VERSION}")
list(APPEND numbers 0 0 0)
list(SUBLIST numbers 0 3 numbers)
if(NOT distance MATCHES "^[0-9]+$")
  set(distance 0)
elseif(distance GREATER 65535)
  set(distance 65535)
endif()
list(APPEND numbers ${distance})
string(REPLACE ";" ", " numbers "${numbers}")

file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Written by the build from the project's version and git; not to be edited.
#pragma once
#define LAUNCHER_VERSION "@version@"
#define LAUNCHER_VERSION_NUMBERS @numbers@
#define LAUNCHER_ARCH "@ARCH@"
]])
