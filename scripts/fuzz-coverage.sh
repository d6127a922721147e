#!/usr/bin/env bash
# Lines of the engine and the script readers that the fuzz targets' corpora reach: builds
# the targets with clang's source-based coverage in build/fuzz-cov/, runs each once over
# its seed corpus and over what scripts/fuzz.sh left in run/fuzz/TARGET/corpus (when a
# run left one), and prints the line coverage of each source (default: the engine, the
# scheduler and the session-script reader). Not part of the test command.
#   scripts/fuzz-coverage.sh [SOURCE...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh coverage
sources=("$@")
[ ${#sources[@]} -gt 0 ] || sources=(src/platform/engine.cpp src/platform/scheduler.cpp src/app/session_script.cpp)
targets=(scene_loader json_value play_script settings_file serve_request session_script play_session)

cmake -S . -B build/fuzz-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-15 \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DTOYSIM_FUZZ=ON -DTOYSIM_TESTS=OFF -DTOYSIM_BENCH=OFF >/dev/null
cmake --build build/fuzz-cov -j "$(nproc)" --target "${targets[@]}" >/dev/null

out=run/fuzz-cov
rm -rf "$out"
mkdir -p "$out"
objects=()
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/$target
  case "$target" in scene_loader | json_value) seeds=build/fuzz-cov/fuzz/corpus/scene_loader ;; esac
  corpora=("$seeds")
  [ -d "run/fuzz/$target/corpus" ] && corpora+=("run/fuzz/$target/corpus")
  LLVM_PROFILE_FILE="$out/$target.profraw" "build/fuzz-cov/fuzz/$target" -runs=0 "${corpora[@]}" >"$out/$target.log" 2>&1
  objects+=(-object "build/fuzz-cov/fuzz/$target")
done
llvm-profdata-15 merge -sparse "$out"/*.profraw -o "$out/all.profdata"
llvm-cov-15 report "${objects[@]:1}" -instr-profile "$out/all.profdata" "${sources[@]}"
