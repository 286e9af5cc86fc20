# One object library per engine module or game subsystem: every .cpp in its folder.
# Components register themselves with static registrars, so executables take the objects of
# every module they use, directly (kerbside_link_modules adds the modules' own modules too).
set(KERBSIDE_ALL_MODULES "" CACHE INTERNAL "")

function(kerbside_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set(mods "")
  foreach(d ${M_DEPS})
    if(d MATCHES "^(engine|game)_")
      list(APPEND mods ${d})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY KERBSIDE_MODULE_DEPS_${name} "${mods}")
  set(KERBSIDE_ALL_MODULES ${KERBSIDE_ALL_MODULES} ${name} CACHE INTERNAL "")
endfunction()

function(_kerbside_closure out)
  set(result "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue m)
    if(NOT m IN_LIST result)
      list(APPEND result ${m})
      get_property(deps GLOBAL PROPERTY KERBSIDE_MODULE_DEPS_${m})
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links the given modules, and the modules they use, into an executable.
function(kerbside_link_modules target)
  _kerbside_closure(mods ${ARGN})
  foreach(m ${mods})
    if(TARGET ${m})
      target_link_libraries(${target} PRIVATE ${m})
    endif()
  endforeach()
endfunction()

# A test executable for one folder of tests/ (its .cpp files), run through ctest.
function(kerbside_test_suite name)
  cmake_parse_arguments(T "" "" "MODULES;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  kerbside_link_modules(${name} ${T_MODULES})
  target_link_libraries(${name} PRIVATE kerbside_test_main GTest::gtest GTest::gmock ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KERBSIDE_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KERBSIDE_CONTENT_DIR="${KERBSIDE_CONTENT_DIR}"
    KERBSIDE_BINARY="$<TARGET_FILE:kerbside>")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
