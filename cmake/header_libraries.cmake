# The header-only libraries: CLI11 for the command line, nlohmann json for the
# JSON summary, both from the system's packages (Debian: libcli11-dev,
# nlohmann-json3-dev).
#
# A cross build (MinGW-w64) confines its searches to the target's root, where
# Debian puts no header-only packages; the headers are the same for every
# target, so the host's copies are found outside that root and copied into the
# build folder (never the whole host include folder, whose C library headers
# would shadow the target's).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json 3.2 CONFIG REQUIRED)
  return()
endif()

function(tervalin_host_header_library target header folder)
  find_path(TERVALIN_HOST_${folder}_ROOT ${header} NO_CMAKE_FIND_ROOT_PATH
            PATHS /usr/include /usr/local/include REQUIRED)
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${TERVALIN_HOST_${folder}_ROOT}/${folder} DESTINATION ${copy})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()

if(NOT TARGET CLI11::CLI11)
  tervalin_host_header_library(CLI11::CLI11 CLI/CLI.hpp CLI)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  tervalin_host_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp nlohmann)
endif()
