# Shared build rules: warnings, sanitizers, and one function a library or test.

set(NUVRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)

if(NUVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Include roots. A target sees only its own folders and those of the libraries it links: each
# library gets a root of its own under build/include/ holding links to its folders, so the
# spelling stays "nuvra/x/y.hpp" and the root travels with the library's usage requirements (to
# everyone for PUBLIC_DEPS, to the library itself for DEPS). Every header of the tree also has a
# stand-in, searched last, that stops the compile with the name of the library to add.
set(NUVRA_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include)
set(NUVRA_MISSING_INCLUDES ${PROJECT_BINARY_DIR}/include-missing)
add_compile_options("SHELL:-idirafter ${NUVRA_MISSING_INCLUDES}")

# nuvra_expose(<target> <folder>...): the folders (relative to the project) become includable by
# the target and by whatever links it.
function(nuvra_expose target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  set(root ${NUVRA_INCLUDE_ROOTS}/${target})
  foreach(folder ${ARGN})
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    get_property(owner GLOBAL PROPERTY NUVRA_OWNER_${folder})
    if(NOT owner)
      set_property(GLOBAL PROPERTY NUVRA_OWNER_${folder} ${target})
      set_property(GLOBAL APPEND PROPERTY NUVRA_EXPOSED_FOLDERS ${folder})
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Targets that add the whole tree (or a folder of it) to an include path would undo the roots.
function(nuvra_check_include_paths dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(paths ${target} ${prop})
      if(NOT paths)
        continue()
      endif()
      foreach(path ${paths})
        string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" in_tree)
        string(FIND "${path}/" "${PROJECT_BINARY_DIR}/" in_build)
        if(in_tree EQUAL 0 AND NOT in_build EQUAL 0)
          message(FATAL_ERROR "${target} puts ${path} on its include path: "
            "link the library that owns those headers, or give this target its own root with "
            "nuvra_expose(${target} <folder>) (cmake/Nuvra.cmake)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    nuvra_check_include_paths(${child})
  endforeach()
endfunction()

# Called once every target is defined: writes the stand-ins and checks the include paths.
function(nuvra_finish_include_roots)
  get_property(folders GLOBAL PROPERTY NUVRA_EXPOSED_FOLDERS)
  foreach(folder ${folders})
    get_property(owner GLOBAL PROPERTY NUVRA_OWNER_${folder})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${folder}/*.hpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header ${headers})
      file(GENERATE OUTPUT ${NUVRA_MISSING_INCLUDES}/${header} CONTENT
        "#error \"${header} belongs to ${owner}, which this target does not name: add ${owner} to its DEPS (or to PUBLIC_DEPS when one of its own headers includes it)\"\n")
    endforeach()
  endforeach()
  nuvra_check_include_paths(${PROJECT_SOURCE_DIR})
endfunction()

# nuvra_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Defines the static library nuvra_<name>; its include root holds its own folder.
function(nuvra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(nuvra_${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  nuvra_expose(nuvra_${name} ${folder})
  target_compile_options(nuvra_${name} PRIVATE ${NUVRA_WARNINGS})
  target_link_libraries(nuvra_${name} PUBLIC tl::expected ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# nuvra_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest executable registered with ctest; tests know where the suites are.
function(nuvra_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUVRA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NUVRA_CONFORMANCE_DIR="${NUVRA_CONFORMANCE_DIR}"
    NUVRA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    NUVRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # One ctest entry a program: listing the cases would start Wine at build time.
    add_test(NAME ${name} COMMAND ${name})
    # One Wine program at a time: a session's end stops every program of its server.
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}"
      ENVIRONMENT "WINEPREFIX=${NUVRA_WINEPREFIX}" RESOURCE_LOCK wineserver)
  else()
    gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
  endif()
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
