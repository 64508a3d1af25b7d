# What the Windows cross build takes from this machine instead of the host's libraries: the
# header-only libraries through a folder that holds only them, GoogleTest built from Debian's
# sources, and Brotli from Debian's source package, which ./dev fetches into the build folder.

set(NUVRA_HEADER_ONLY_DIR ${PROJECT_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${NUVRA_HEADER_ONLY_DIR})
foreach(dir tl nlohmann)
  if(NOT EXISTS ${NUVRA_HEADER_ONLY_DIR}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${NUVRA_HEADER_ONLY_DIR}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(tl::expected INTERFACE IMPORTED GLOBAL)
set_target_properties(tl::expected PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${NUVRA_HEADER_ONLY_DIR})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${NUVRA_HEADER_ONLY_DIR})
# find_package(nlohmann_json) in the folders below finds the target above.
set(nuvra_package_stubs ${PROJECT_BINARY_DIR}/package-stubs)
file(WRITE ${nuvra_package_stubs}/nlohmann_json/nlohmann_jsonConfig.cmake "set(nlohmann_json_VERSION 3.11.2)\n")
file(WRITE ${nuvra_package_stubs}/nlohmann_json/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION 3.11.2)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${nuvra_package_stubs}/nlohmann_json CACHE PATH "" FORCE)

set(NUVRA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It defines GTest::gtest, GTest::gtest_main and GTest::gmock itself.
add_subdirectory(${NUVRA_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(NUVRA_BROTLI_SOURCE_DIR "" CACHE PATH "Brotli's unpacked sources (./dev fetches them)")
if(NOT EXISTS ${NUVRA_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h)
  message(FATAL_ERROR "NUVRA_BROTLI_SOURCE_DIR must name Brotli's sources; ./dev windows fetches them")
endif()
file(GLOB brotli_common CONFIGURE_DEPENDS ${NUVRA_BROTLI_SOURCE_DIR}/c/common/*.c)
file(GLOB brotli_dec CONFIGURE_DEPENDS ${NUVRA_BROTLI_SOURCE_DIR}/c/dec/*.c)
file(GLOB brotli_enc CONFIGURE_DEPENDS ${NUVRA_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(nuvra_brotlidec STATIC ${brotli_common} ${brotli_dec})
target_include_directories(nuvra_brotlidec SYSTEM PUBLIC ${NUVRA_BROTLI_SOURCE_DIR}/c/include)
# The encoder only makes test data.
add_library(nuvra_brotlienc STATIC EXCLUDE_FROM_ALL ${brotli_enc})
target_link_libraries(nuvra_brotlienc PUBLIC nuvra_brotlidec)
add_library(PkgConfig::BROTLIDEC ALIAS nuvra_brotlidec)
add_library(PkgConfig::BROTLIENC ALIAS nuvra_brotlienc)

# The Wine prefix the Windows tests run in (made on first use by tests/win32/wine-run).
set(NUVRA_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
