# Helpers shared by the folders' CMakeLists.

# talma_library(NAME [DEPS ...]): a static library of every .cpp in the folder.
function(talma_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(TALMA_FUZZ)
    target_compile_options(${name} PRIVATE ${TALMA_FUZZ_COVERAGE})
  endif()
endfunction()

# talma_unity_apart(SOURCE ...): sources of this folder compiled on their
# own in the unity build, when a name in their anonymous namespace clashes
# with one of another source of the same library or program.
function(talma_unity_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# talma_fast_test_compile(TARGET): in the optimised builds the test
# programs' own code takes -O1, which compiles a quarter faster; the
# libraries they test keep the build type's -O2 or -O3. In the sanitizer
# build the test programs' own code takes -O0, which compiles in less than
# half the time of -O1 under the sanitizers; the libraries keep -O1, where
# the tests spend their time.
function(talma_fast_test_compile target)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    target_compile_options(${target} PRIVATE -O1)
  elseif(TALMA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# talma_test_compile_like_tests(TARGET): the include folders, definitions
# and options of the test programs' own code, which their shared
# precompiled header (talma_test_pch in tests/CMakeLists.txt) is built with.
function(talma_test_compile_like_tests target)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    TALMA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALMA_SHARED_DIR="${TALMA_SHARED_DIR}"
    TALMA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  talma_fast_test_compile(${target})
  # gcc 12 forgets that what a precompiled header holds came from system
  # headers, and then reports the false -Warray-bounds, -Wstringop-overflow
  # and -Wstringop-overread of std::string's inlined copies that it keeps
  # quiet in them (fixed in gcc 13). The test programs' own code keeps
  # those warnings in the clang build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# Where each test writes (tests/support/own_folder.sh and own_folder.cpp,
# tests/support/test_output.h).
set(TALMA_TEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/test-output")

# talma_add_test(NAME COMMAND...): a test that is not a GoogleTest program,
# run in its own folder under test-output/ like the others.
function(talma_add_test name)
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/tests/support/own_folder.sh" "${TALMA_TEST_OUTPUT_DIR}" --name ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# talma_tests(FOLDER): every *_test.cpp of tests/FOLDER becomes one GoogleTest
# program labelled `unit`; every *_guitest.cpp one labelled `gui`, whose tests
# each start an X server of their own (tests/support/own_display.sh). LIBS
# names what they link.
function(talma_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB unit_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB gui_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_guitest.cpp")
  file(GLOB support_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp")
  foreach(kind unit gui)
    if(kind STREQUAL "unit")
      set(sources ${unit_sources})
      set(target test_${folder})
    else()
      set(sources ${gui_sources})
      set(target guitest_${folder})
    endif()
    if(NOT sources)
      continue()
    endif()
    if(kind STREQUAL "gui")
      # A dialog nobody answers fails the running test at once.
      list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/support/unanswered_modals.cpp")
    else()
      # The unit tests make their own folders (tests/support/own_folder.cpp).
      set(own_folder "${CMAKE_SOURCE_DIR}/tests/support/own_folder.cpp")
      set_source_files_properties("${own_folder}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      list(APPEND sources "${own_folder}")
    endif()
    # A fault the debug build's checks report fails the running test
    # (every program above the Toolbox layer, which knows no layers).
    if(NOT folder STREQUAL "toolbox")
      set(check_faults "${CMAKE_SOURCE_DIR}/tests/support/check_faults.cpp")
      set_source_files_properties("${check_faults}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      list(APPEND sources "${check_faults}")
    endif()
    add_executable(${target} ${sources} ${support_sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    talma_test_compile_like_tests(${target})
    target_precompile_headers(${target} REUSE_FROM talma_test_pch)
    # Each test runs in a folder of its own under test-output/ (its current
    # folder and TMPDIR): a unit test makes it itself, a GUI test gets it
    # from own_folder.sh, which also starts an X server of its own for it,
    # beside the others.
    if(kind STREQUAL "gui")
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
        "${CMAKE_SOURCE_DIR}/tests/support/own_folder.sh" "${TALMA_TEST_OUTPUT_DIR}" --display)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${kind} TIMEOUT 600 ENVIRONMENT "TALMA_TEST_OUTPUT_ROOT=${TALMA_TEST_OUTPUT_DIR}")
  endforeach()
endfunction()
