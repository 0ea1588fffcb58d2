# tansu_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; every test process runs through
# cmake/run-isolated.sh (offscreen Qt, sanitizer options, its own empty HOME,
# XDG_CONFIG_HOME and TMPDIR) and knows the program folder.
function(tansu_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/PrivateHome.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_compile_definitions(${T_NAME} PRIVATE
    TANSU_BIN_DIR="${TANSU_BIN_DIR}"
    TANSU_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TANSU_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TANSU_TEST_HOME="${CMAKE_BINARY_DIR}/test-home/${T_NAME}")
  set_target_properties(${T_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/run-isolated.sh)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()

# tansu_floor(TARGET FOLDER [NAME]): the folder's headers are included as "FOLDER/Header.h" (or
# "NAME/Header.h") by the target and by every target that links it. No target has the whole source
# tree on its include path, so a header of a folder that a target does not link is not found.
function(tansu_floor target folder)
  set(name ${folder})
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  string(REPLACE "/" "_" key ${name})
  set(root ${CMAKE_BINARY_DIR}/floors/${key})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Links a compression library to an archiver core: executables (the shell fronts, tests) take its
# static archive where the system has one, so a start-up loads and relocates one library less;
# shared objects keep the shared library. `shared` is the library or imported target to use
# otherwise, `name` its base name (z, bz2, deflate).
function(tansu_link_codec target shared name)
  find_library(TANSU_STATIC_${name} NAMES lib${name}.a)
  if(TANSU_STATIC_${name})
    target_link_libraries(${target} PUBLIC
      "$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,${TANSU_STATIC_${name}},${shared}>")
  else()
    target_link_libraries(${target} PUBLIC ${shared})
  endif()
endfunction()
