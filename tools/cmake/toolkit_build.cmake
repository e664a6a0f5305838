# What every build of the toolkit's code shares, the programs' (the top CMakeLists.txt) and the
# web page's (web/CMakeLists.txt): the language, the warnings, and the version header
# (TOOLKIT_VERSION, from the project's VERSION) with its target toolkit_version.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

add_compile_options(-Wall -Wextra -Wpedantic)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/toolkit_version.h CONTENT
  "// The toolkit's version, from project(VERSION) in CMakeLists.txt.\n#pragma once\n#define TOOLKIT_VERSION \"@PROJECT_VERSION@\"\n")
add_library(toolkit_version INTERFACE)
target_include_directories(toolkit_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
