# The browser build's setup, included from the top CMakeLists.txt under emscripten's
# toolchain (the `wasm` preset). The sources are the same library targets as the native
# build's; only what the toolchain lacks is filled in here.

# Header-only dependencies from Debian, on an include path that holds only them: the
# whole /usr/include would bring the system's C library headers instead of emscripten's.
set(TOYSIM_WASM_INCLUDE ${CMAKE_BINARY_DIR}/wasm-include)
file(MAKE_DIRECTORY ${TOYSIM_WASM_INCLUDE})
foreach(dir nlohmann CLI)
  if(NOT IS_DIRECTORY /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${TOYSIM_WASM_INCLUDE}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${TOYSIM_WASM_INCLUDE})
# Everything runs on one thread: no thread library.
add_library(Threads::Threads INTERFACE IMPORTED)

# <coroutine> and the double overloads of <charconv>, which this libc++ lacks.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/web/include)
# Scene faults are exceptions; WebAssembly's own exception handling keeps them cheap
# (TOYSIM_WASM_EXCEPTIONS=js builds emscripten's JavaScript-based ones instead, to compare).
# The <coroutine> above leans on the experimental names, which clang-14 warns of at each use.
set(TOYSIM_WASM_EXCEPTIONS wasm CACHE STRING "Exception handling of the browser build: wasm or js")
if(TOYSIM_WASM_EXCEPTIONS STREQUAL "js")
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
else()
  add_compile_options(-fwasm-exceptions)
  add_link_options(-fwasm-exceptions)
endif()
add_compile_options(-Wno-deprecated-experimental-coroutine)
# The other settings bench/wasm_speed.mjs weighs: the allocator and link-time optimisation.
set(TOYSIM_WASM_MALLOC dlmalloc CACHE STRING "Allocator of the browser build (-sMALLOC=): dlmalloc or emmalloc")
add_link_options(-sMALLOC=${TOYSIM_WASM_MALLOC})
option(TOYSIM_WASM_LTO "Link-time optimisation in the browser build" OFF)
if(TOYSIM_WASM_LTO)
  add_compile_options(-flto)
  add_link_options(-flto)
endif()
