#!/usr/bin/env bash
# Sets up and builds the static site (scripts/build-web.sh), then serves it on localhost
# and prints the address to open: the simulator plays in the browser by itself. Ctrl-C
# stops it. An argument is the port (default 8000).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh
exec node scripts/serve-site.mjs build/web "${1:-8000}"
