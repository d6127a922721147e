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
# Scene faults are exceptions; WebAssembly's own exception handling keeps them cheap.
# The <coroutine> above leans on the experimental names, which clang-14 warns of at each use.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
