#!/usr/bin/env bash
# Sets up, builds and runs the simulator on its default scenes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target toysim
exec ./build/default/toysim play scenes/demo.json --script scenes/demo.play "$@"
