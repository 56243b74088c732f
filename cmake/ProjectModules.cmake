# One static library per folder under src/. Sources are gathered by glob so that a new class is one
# new file pair; the link list below each call is still the dependency rule.
function(project_add_module target)
  cmake_parse_arguments(M "" "" "PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(STATUS "${target}: no sources yet")
    return()
  endif()
  # Project modules that do not exist yet (no sources) are left out of the link; third-party
  # targets must exist.
  set(public_links)
  foreach(link IN LISTS M_PUBLIC_LINKS)
    if(TARGET ${link} OR NOT link MATCHES "^(fe|tl|c|bw|tw)_")
      list(APPEND public_links ${link})
    endif()
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${public_links} PRIVATE project_options ${M_PRIVATE_LINKS})
  target_compile_definitions(${target} PRIVATE TELLOMAR_SOURCE_RESOURCES="${TELLOMAR_SOURCE_RESOURCES}")
endfunction()

# tests/<module>/*_test.cpp become one GoogleTest binary <module>_tests.
function(project_add_tests module)
  cmake_parse_arguments(T "" "" "LINKS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  if(NOT sources)
    return()
  endif()
  foreach(link IN LISTS T_LINKS)
    if(NOT TARGET ${link})
      message(STATUS "${module}_tests: waiting for ${link}")
      return()
    endif()
  endforeach()
  add_executable(${module}_tests ${sources})
  target_include_directories(${module}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${module} ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_link_libraries(${module}_tests PRIVATE ${T_LINKS} GTest::gmock GTest::gtest_main project_options)
  target_compile_definitions(${module}_tests PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${module}/data"
    TELLOMAR_SOURCE_RESOURCES="${TELLOMAR_SOURCE_RESOURCES}")
  gtest_discover_tests(${module}_tests DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests passes a list-valued ENVIRONMENT on as separate words, so only its first
  # entry would reach the tests; a script run after the discovered tests sets the whole list.
  set(environment "TZ=Europe/Oslo" "TELLOMAR_RESOURCES=${TELLOMAR_SOURCE_RESOURCES}" ${T_ENVIRONMENT})
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${module}_tests_environment.cmake)
  file(WRITE ${env_script} "set_tests_properties(\${${module}_tests_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()
