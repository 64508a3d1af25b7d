# Shared build rules: warnings, sanitizers, and one function a library or test.

set(NUVRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)

if(NUVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# nuvra_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Defines the static library nuvra_<name>; includes are rooted at the project.
function(nuvra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(nuvra_${name} STATIC ${ARG_SOURCES})
  target_include_directories(nuvra_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(nuvra_${name} PRIVATE ${NUVRA_WARNINGS})
  target_link_libraries(nuvra_${name} PUBLIC tl::expected ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# nuvra_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest executable registered with ctest; tests know where the suites are.
function(nuvra_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUVRA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NUVRA_CONFORMANCE_DIR="${NUVRA_CONFORMANCE_DIR}"
    NUVRA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    NUVRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

if(NUVRA_FUZZ)
  # Libraries get coverage instrumentation; the fuzz executables add the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(nuvra_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
