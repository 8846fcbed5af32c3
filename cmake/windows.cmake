# The Windows program, its integration tests and the resource script.
set(WIN_AREAS winlib app frame login browser game controls diag)
set(WIN_SOURCES)
foreach(area ${WIN_AREAS})
  file(GLOB area_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${area}/*.cpp)
  list(APPEND WIN_SOURCES ${area_sources})
endforeach()
set(ENTRY_SOURCE ${PROJECT_SOURCE_DIR}/src/app/EntryPoint.cpp)
list(REMOVE_ITEM WIN_SOURCES ${ENTRY_SOURCE})

add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
# A bench build of the launcher that writes its start-up steps (winlib/StartupProfile.h).
option(LAUNCHER_STARTUP_PROFILE "Write the start-up profile's marks (bench builds only)" OFF)
if(LAUNCHER_STARTUP_PROFILE)
  add_compile_definitions(LAUNCHER_STARTUP_PROFILE)
endif()
set(STATIC_LINK -static -static-libgcc -static-libstdc++)
set(SIZE_FLAGS)
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  # No scalar-replacement clones: they make a private copy of a library member (a string's
  # _M_create and its constructors) in each object that calls it, 8 KB in all.
  add_compile_options(-Os -ffunction-sections -fdata-sections -fno-ipa-sra -finline-limit=10)
  set(SIZE_FLAGS -Wl,--gc-sections -s)
endif()
# One commit gives the same bytes in any folder at any time: no folder names, no link time.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
add_link_options(-Wl,--no-insert-timestamp)
# The portable library is made before this file is read, so the options above missed it.
get_directory_property(WIN_COMPILE_OPTIONS COMPILE_OPTIONS)
target_compile_options(launcher_core PRIVATE ${WIN_COMPILE_OPTIONS})
target_compile_options(skincheck_core PRIVATE ${WIN_COMPILE_OPTIONS})

# The program's icon, replaceable without a compiler: the release command passes the operator's.
set(LAUNCHER_ICON ${PROJECT_SOURCE_DIR}/skin/data/main.ico CACHE FILEPATH "Icon of launcher.exe")
configure_file(${LAUNCHER_ICON} ${LAUNCHER_GENERATED_DIR}/launcher.ico COPYONLY)

add_library(launcher_win STATIC ${WIN_SOURCES})
target_include_directories(launcher_win PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The system's COM, shell and GDI+ headers cost most of each file's compile time: parsed once.
set(WIN_SYSTEM_HEADERS <windows.h> <commctrl.h> <shellapi.h> <shlobj.h> <ole2.h> <oleauto.h>
  <olectl.h> <ocidl.h> <exdisp.h> <exdispid.h> <mshtmhst.h> <gdiplus.h> <wininet.h>
  <algorithm> <cstdio> <cstring> <functional> <map> <memory> <new> <string> <vector>)
target_precompile_headers(launcher_win PRIVATE ${WIN_SYSTEM_HEADERS})
target_link_libraries(launcher_win PUBLIC launcher_core
  normaliz gdiplus comctl32 ole32 oleaut32 uuid wininet shell32 shlwapi user32 gdi32 msimg32)

add_executable(launcher WIN32 ${ENTRY_SOURCE} ${PROJECT_SOURCE_DIR}/src/res/launcher.rc)
target_link_libraries(launcher PRIVATE launcher_win)
target_link_options(launcher PRIVATE ${STATIC_LINK} ${SIZE_FLAGS})
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/res/launcher.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/src/res/launcher.manifest;${PROJECT_SOURCE_DIR}/kit/error-page.html;${PROJECT_SOURCE_DIR}/src/res/resource.h;${LAUNCHER_GENERATED_DIR}/Version.h;${LAUNCHER_GENERATED_DIR}/launcher.ico;${PUBLIC_SUFFIXES}")
add_dependencies(launcher public_suffixes)

# The skin checker for operators on Windows: the portable checks, with the system's XML parser,
# code page and image library.
add_executable(skincheck ${PROJECT_SOURCE_DIR}/tools/skincheck/main_windows.cpp)
target_link_libraries(skincheck PRIVATE skincheck_core gdiplus ole32 oleaut32)
target_link_options(skincheck PRIVATE ${STATIC_LINK} ${SIZE_FLAGS})

if(LAUNCHER_TESTS)
  enable_testing()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # A skipped test proves nothing, and neither does a filter that selects none.
  set(WIN_TEST_NOT_RUN "\\[  SKIPPED \\]|\\[==========\\] 0 tests from")
  # Stand-in game client for the end-to-end runs and the test programs, which copy it (it
  # records its command line), and what the desktop shows after setup.
  file(GLOB E2E_TOOLS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/tools/*.cpp)
  foreach(tool_source ${E2E_TOOLS})
    get_filename_component(name ${tool_source} NAME_WE)
    add_executable(${name} ${tool_source})
    target_link_options(${name} PRIVATE ${STATIC_LINK})
  endforeach()
  target_link_libraries(desktop_probe PRIVATE ole32 uuid)

  # One executable for each file in tests/win: a test binary is one Wine process.
  file(GLOB WIN_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win/test_*.cpp)
  file(GLOB WIN_TEST_SUPPORT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win/support/*.cpp)
  add_library(win_test_support STATIC ${WIN_TEST_SUPPORT})
  target_link_libraries(win_test_support PUBLIC launcher_win gtest ws2_32 urlmon oleacc)
  target_include_directories(win_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/win
    ${PROJECT_SOURCE_DIR}/tests/win/support ${PROJECT_SOURCE_DIR}/src/res)
  # One header set, parsed once, for the support library and every test program.
  target_precompile_headers(win_test_support PRIVATE <winsock2.h> ${WIN_SYSTEM_HEADERS}
    <gtest/gtest.h> <fstream>)
  get_source_file_property(LAUNCHER_RC_DEPENDS ${PROJECT_SOURCE_DIR}/src/res/launcher.rc
                           OBJECT_DEPENDS)
  file(GLOB WIN_TEST_RC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win/support/*_ids.h)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/win/support/testres.rc PROPERTIES
    OBJECT_DEPENDS
    "${LAUNCHER_RC_DEPENDS};${PROJECT_SOURCE_DIR}/src/res/launcher.rc;${WIN_TEST_RC_HEADERS}")
  foreach(test_source ${WIN_TESTS})
    get_filename_component(name ${test_source} NAME_WE)
    # Resources are compiled into each test program: a static library would drop them.
    add_executable(${name} ${test_source} ${PROJECT_SOURCE_DIR}/tests/win/support/testres.rc)
    add_dependencies(${name} public_suffixes stand_in_client)
    target_link_libraries(${name} PRIVATE win_test_support gtest_main)
    target_precompile_headers(${name} REUSE_FROM win_test_support)
    target_link_options(${name} PRIVATE ${STATIC_LINK} -mwindows -mconsole)
    # Under a Western code page, which Wine takes from the locale variables.
    add_test(NAME win.${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=-*DoubleByte*
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/win)
    set_tests_properties(win.${name} PROPERTIES ENVIRONMENT LC_ALL=C.UTF-8 TIMEOUT 600 LABELS win
                         FAIL_REGULAR_EXPRESSION "${WIN_TEST_NOT_RUN}" RESOURCE_GROUPS wine:1)
  endforeach()
  # Tests named *DoubleByte* need the Chinese ANSI code page (936): they run apart, under it,
  # and fail without it.
  foreach(name test_label test_config_store test_trust test_game_commands test_login_window
               test_error_page)
    add_test(NAME win.${name}.cp936 COMMAND ${name} --gtest_brief=1 --gtest_filter=*DoubleByte*
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/win)
    set_tests_properties(win.${name}.cp936 PROPERTIES ENVIRONMENT LC_ALL=zh_CN.UTF-8 TIMEOUT 300
                         LABELS win FAIL_REGULAR_EXPRESSION "${WIN_TEST_NOT_RUN}"
                         RESOURCE_GROUPS wine:1)
  endforeach()
  # The end-to-end scripts run the real launcher, each as a test in a Wine slot of its own
  # (scripts/e2e-slot.sh). The signed release rebuilds this folder's launcher: the test command
  # runs it alone, after the others.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*.sh)
    list(FILTER E2E_SCRIPTS EXCLUDE REGEX "/(lib|signed_release)\\.sh$")
    foreach(script ${E2E_SCRIPTS})
      get_filename_component(name ${script} NAME_WE)
      add_test(NAME e2e.${name} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-slot.sh ${script}
               ${CMAKE_BINARY_DIR})
      set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 300 LABELS e2e RESOURCE_GROUPS wine:1)
    endforeach()
  endif()
  # Run side by side (scripts/test-all.sh gives each a display and Wine prefix of its own, the
  # resource "wine"), the longest first so that the last ones to start are short: the seconds
  # each took in a full run of the i686 build.
  set(WIN_TEST_SECONDS win.test_scale 123 win.test_frame 108 win.test_game_commands 88
      win.test_game_window 58 win.test_login_window 47 win.test_winlib 43 e2e.scale 34
      e2e.login 33 win.test_page_commands 32 win.test_log 22 e2e.handoff 19 win.test_trust 18
      win.test_skin_button 13 win.test_window_layer 13 win.test_picture 13 e2e.startup 12
      win.test_crash 11 e2e.skincheck 10 win.test_support 8 e2e.test_login_frame 8
      e2e.error_page 8 win.test_start_report 3 e2e.installer 42 e2e.english_skin 25
      win.test_game_commands.cp936 12 win.test_login_window.cp936 5 win.test_image_limit 3)
  while(WIN_TEST_SECONDS)
    list(POP_FRONT WIN_TEST_SECONDS test seconds)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES COST ${seconds})
    endif()
  endwhile()

  # Benchmark programs stand alone: they measure the launcher from outside.
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/win/*.cpp)
  foreach(bench_source ${BENCH_SOURCES})
    get_filename_component(name ${bench_source} NAME_WE)
    add_executable(${name} ${bench_source})
    target_link_options(${name} PRIVATE ${STATIC_LINK})
  endforeach()
  # The floors are built as the launcher is: static, and with its size flags.
  foreach(floor floor_window floor_browser)
    if(TARGET ${floor})
      set_target_properties(${floor} PROPERTIES WIN32_EXECUTABLE ON)
      target_link_options(${floor} PRIVATE ${SIZE_FLAGS})
    endif()
  endforeach()
  if(TARGET floor_browser)
    target_link_libraries(floor_browser PRIVATE ole32 oleaut32 uuid)
    # Its start-up marks, in a profile build only, so that the report sets its steps beside
    # the launcher's.
    target_include_directories(floor_browser PRIVATE ${PROJECT_SOURCE_DIR}/src)
    if(LAUNCHER_STARTUP_PROFILE)
      target_sources(floor_browser PRIVATE ${PROJECT_SOURCE_DIR}/src/winlib/StartupProfile.cpp
                                           ${PROJECT_SOURCE_DIR}/src/winlib/portable/Format.cpp)
    endif()
  endif()
  # Plays the picture control in process to measure its CPU share.
  if(TARGET bench_picture_cpu)
    target_link_libraries(bench_picture_cpu PRIVATE launcher_win)
  endif()
  # Resizes the game window in process: the program's code and its dialog templates.
  if(TARGET bench_game_resize)
    target_sources(bench_game_resize PRIVATE ${PROJECT_SOURCE_DIR}/src/res/launcher.rc)
    target_link_libraries(bench_game_resize PRIVATE launcher_win)
  endif()
endif()
