#!/usr/bin/env bash
# Sets up, builds and serves the default scenes, starting with the first scene of their
# build list; prints the address to open. Ctrl-C stops it. Extra arguments go to
# `toysim serve` (e.g. --port 9000, --record session.play).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh speech
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target toysim
# The first scene of the build list (index 0).
scenes=$(./build/default/toysim serve --scenes scenes --list-scenes)
start=${scenes%%$'\n'*}
exec ./build/default/toysim serve --scenes scenes --start "$start" "$@"
