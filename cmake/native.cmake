# Native (Linux) build of the portable logic: unit tests, fuzz targets, benchmarks.

# The public suffix list's own library, as Debian packages it with the list (libpsl).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)

# The skin checker's reading of config.xml on Linux: libxml2 under the launcher's rules.
find_package(LibXml2 REQUIRED)
add_library(skincheck_reader STATIC ${PROJECT_SOURCE_DIR}/tools/skincheck/ConfigReader.cpp)
target_include_directories(skincheck_reader PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(skincheck_reader PUBLIC skincheck_core LibXml2::LibXml2)

if(LAUNCHER_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB UNIT_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/*.cpp)
  add_executable(unit_tests ${UNIT_TESTS})
  target_link_libraries(unit_tests PRIVATE launcher_core skincheck_reader GTest::gtest
                        GTest::gtest_main)
  # GoogleTest's and the standard library's headers, parsed once for all test files.
  target_precompile_headers(unit_tests PRIVATE <gtest/gtest.h> <algorithm> <cstdint> <cstring>
    <functional> <map> <memory> <string> <vector>)
  # The web platform's URL test data, as Debian's copy of the url crate ships it
  # (librust-url-dev): the address reader is checked against the standard's answers.
  find_package(nlohmann_json REQUIRED)
  file(GLOB url_test_data_files /usr/share/cargo/registry/url-*/tests/urltestdata.json)
  set(URL_TEST_DATA "")
  if(url_test_data_files)
    list(SORT url_test_data_files)
    list(POP_BACK url_test_data_files URL_TEST_DATA)
  endif()
  if(NOT URL_TEST_DATA)
    message(FATAL_ERROR "no urltestdata.json: scripts/install-deps.sh installs librust-url-dev")
  endif()
  target_link_libraries(unit_tests PRIVATE nlohmann_json::nlohmann_json PkgConfig::PSL)
  target_compile_definitions(unit_tests PRIVATE URL_TEST_DATA="${URL_TEST_DATA}"
                             PUBLIC_SUFFIXES="${PUBLIC_SUFFIXES}"
                             LAUNCHER_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             PUBLIC_SUFFIX_LIST="${PUBLIC_SUFFIX_LIST}")
  add_dependencies(unit_tests public_suffixes)
  gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)
endif()

if(LAUNCHER_FUZZ)
  set(SAN -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_compile_options(launcher_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g -O1)
  target_compile_options(skincheck_reader PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g -O1)
  target_compile_options(skincheck_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g -O1)
  file(GLOB FUZZ_TARGETS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(fuzz_source ${FUZZ_TARGETS})
    get_filename_component(name ${fuzz_source} NAME_WE)
    add_executable(${name} ${fuzz_source})
    target_compile_options(${name} PRIVATE ${SAN})
    target_link_options(${name} PRIVATE ${SAN})
    target_link_libraries(${name} PRIVATE launcher_core)
    if(name STREQUAL "fuzz_skin_xml")
      target_link_libraries(${name} PRIVATE skincheck_reader)
    endif()
  endforeach()
endif()

# Benchmarks link the plain library; the fuzz build instruments it.
find_package(benchmark QUIET)
if(benchmark_FOUND AND NOT LAUNCHER_FUZZ)
  file(GLOB NATIVE_BENCH CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/native/*.cpp)
  foreach(bench_source ${NATIVE_BENCH})
    get_filename_component(name ${bench_source} NAME_WE)
    add_executable(${name} ${bench_source})
    target_link_libraries(${name} PRIVATE launcher_core benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endif()

# The skin checker for operators, built for Linux from the same portable code.
if(NOT LAUNCHER_FUZZ)
  find_package(ZLIB REQUIRED)
  add_executable(skincheck ${PROJECT_SOURCE_DIR}/tools/skincheck/main.cpp)
  target_link_libraries(skincheck PRIVATE skincheck_reader ZLIB::ZLIB PkgConfig::PSL)
endif()
