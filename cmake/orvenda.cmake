# Build helpers shared by every folder.

# A subsystem library made of every .cpp in its folder (tests and benchmarks
# live elsewhere, so a glob is safe and lets a new source file join the build
# without editing this file).
function(orv_add_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  set(links ${ARGN})
  if(links)
    if(sources)
      target_link_libraries(${name} PUBLIC ${links})
    else()
      target_link_libraries(${name} INTERFACE ${links})
    endif()
  endif()
endfunction()

# orv_add_program(EXE DIR): a program of the suite (executable names are
# lower case: ov-main, ov-bulka, ...). Every .cpp of the folder but its thin
# mains is the static library <folder>_core, built once per folder; the
# program is its thin main linked with that core. A folder of one program
# holds main.cpp; a folder of two holds one thin main per program, named
# after the executable without "ov-" (transfer/trnsf_main.cpp for ov-trnsf),
# and calls orv_add_program once for each. The program tests link every core
# and depend on every program (tests/CMakeLists.txt reads the two lists).
# docs/adding-a-program.md tells the whole way.
function(orv_add_program exe dir)
  get_filename_component(folder ${dir} NAME)
  set(core ${folder}_core)
  if(NOT TARGET ${core})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/([a-z0-9]+_)?main\\.cpp$")
    if(sources)
      add_library(${core} STATIC ${sources})
      target_link_libraries(${core} PUBLIC orv_output orv_listdata orv_screen orv_platform)
    else()
      add_library(${core} INTERFACE)
      target_link_libraries(${core} INTERFACE orv_output orv_listdata orv_screen orv_platform)
    endif()
    set_property(GLOBAL APPEND PROPERTY ORV_PROGRAM_CORES ${core})
  endif()
  string(REGEX REPLACE "^ov-" "" short ${exe})
  if(EXISTS ${dir}/${short}_main.cpp)
    set(main ${dir}/${short}_main.cpp)
  elseif(EXISTS ${dir}/main.cpp)
    set(main ${dir}/main.cpp)
  else()
    message(FATAL_ERROR "${exe}: ${dir} holds neither ${short}_main.cpp nor main.cpp")
  endif()
  add_executable(${exe} ${main})
  target_link_libraries(${exe} PRIVATE ${core})
  set_property(GLOBAL APPEND PROPERTY ORV_PROGRAMS ${exe})
endfunction()

# Each program folder of the list joins the build when it holds a
# CMakeLists.txt (its orv_add_program calls); a missing folder is a program
# not yet written.
macro(orv_add_programs)
  foreach(dir main presort labeldef labels transfer definitions reports postal install)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# One GoogleTest binary per test folder.
function(orv_add_test_folder name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_support.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_compile_definitions(${name} PRIVATE
    ORVENDA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ORVENDA_SHARE_DIR="${ORVENDA_SHARE_DIR}"
    ORVENDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVENDA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    ORVENDA_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests/bin")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
