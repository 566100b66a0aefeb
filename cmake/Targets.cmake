# Helpers that turn folders into targets. A folder with no sources yet gives an interface
# target, so the tree builds at every step of its growth.

set(PD_ALL_LIBS "")

function(pd_library name dirs)
  cmake_parse_arguments(PD "" "" "LINKS;EXCLUDE;EXCLUDE_FILES" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS PD_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  foreach(ex IN LISTS PD_EXCLUDE_FILES)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${PD_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${PD_LINKS})
  endif()
  set(PD_ALL_LIBS ${PD_ALL_LIBS} ${name} PARENT_SCOPE)
endfunction()

function(pd_link_if_target exe lib)
  if(TARGET ${lib})
    target_link_libraries(${exe} PRIVATE ${lib})
  endif()
endfunction()

function(pd_executable name main)
  cmake_parse_arguments(PD "" "" "LINKS" ${ARGN})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${main})
    add_executable(${name} ${main})
    target_link_libraries(${name} PRIVATE ${PD_LINKS})
  endif()
endfunction()

# The libraries a test folder links: the one it mirrors, so a fault elsewhere in the tree does not
# stop its tests from building; folders that mirror no single library link everything. Several
# libraries of one folder are joined by commas, since a semicolon would split the pairs.
function(pd_test_links rel out)
  set(map
    "tests/platform/net/transports" platform_transports
    "tests/platform/engine" platform_engine
    "tests/platform/ui" platform_ui
    "tests/platform/sound" platform_sound
    "tests/platform/net" "platform_net,platform_transports"
    "tests/platform/http" platform_http
    "tests/relay/wire" relay_wire
    "tests/server/relay" "relay_server,platform_net"
    "tests/server/balancer" "balancer_server,relay_server")
  list(LENGTH map n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET map ${i} prefix)
    list(GET map ${j} libs)
    string(REPLACE "," ";" libs "${libs}")
    if(rel STREQUAL prefix OR rel MATCHES "^${prefix}/")
      set(${out} ${libs} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${PD_ALL_LIBS} PARENT_SCOPE)
endfunction()

# One test executable per folder under tests/ (tests/platform/engine -> tests_platform_engine);
# each test case is its own ctest entry.
function(pd_tests root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*.cpp)
  set(dirs "")
  foreach(f IN LISTS all)
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
    string(REPLACE "/" "_" name ${rel})
    add_executable(${name} ${srcs})
    pd_test_links(${rel} links)
    target_link_libraries(${name} PRIVATE ${links} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      PD_BINARY_DIR="${CMAKE_BINARY_DIR}" PD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# One benchmark executable per file in bench/.
function(pd_benchmarks root)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*.cpp)
  foreach(f IN LISTS srcs)
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_link_libraries(${name} PRIVATE ${PD_ALL_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE
      PD_BINARY_DIR="${CMAKE_BINARY_DIR}" PD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

# One libFuzzer target per file in fuzz/ (the PASTURE_FUZZ build, which instruments the
# libraries too); `fuzzers` builds them all.
function(pd_fuzzers root)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*.cpp)
  add_custom_target(fuzzers)
  foreach(f IN LISTS srcs)
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${PD_ALL_LIBS})
    add_dependencies(fuzzers ${name})
  endforeach()
endfunction()
