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

# A program of the suite: folder holds main.cpp plus its own sources.
# Executable names are lower case (ov-main, ov-bulka, ...).
function(orv_add_program exe dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE orv_output orv_listdata orv_screen orv_platform)
endfunction()

# Programs are added from orv_programs.cmake files that each program folder
# may hold, so a program folder joins the build when it exists.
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
