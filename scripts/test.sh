#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer), then the tests of the served engine
# and of engines on several threads under ThreadSanitizer, then each fuzz target for a
# few seconds over its seed corpus, then the browser build (scripts/build-web.sh) and its
# runner against the native toysim play, then the page's browser tests in headless
# Chromium: on toysim serve of the normal build, and on the static site; last, a contact
# sheet of the gadgets from the browser tests' screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh web fuzz wasm
jobs=${JOBS:-$(nproc)}

# The sanitizer, thread and fuzz builds serve only their own step: when the disk is short
# at the start (less than 12 GiB free), each is removed once its step has passed, so that
# the run needs about 2 GiB at most. TOYSIM_KEEP_BUILDS=1 keeps them whatever the space.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
lean=0
if [ "${TOYSIM_KEEP_BUILDS:-0}" != 1 ] && [ "$free_kib" -lt $((12 * 1024 * 1024)) ]; then
  lean=1
fi
done_with() {
  if [ "$lean" = 1 ]; then
    echo "test.sh: removing $1 after its tests, the disk being short ($((free_kib / 1024)) MiB free at the start)"
    rm -rf "$1"
  fi
}

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
done_with build/sanitize

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
done_with build/tsan

./scripts/fuzz.sh 5
done_with build/fuzz

# The static site, and the WebAssembly runner's output byte for byte against toysim play:
# every shipped scene with its scripts, and 200 random scripts a scene.
JOBS=$jobs ./scripts/build-web.sh
node tests/wasm/play_equivalence.mjs --scripts 200

# Browser tests: the npm packages of web/package-lock.json (installed again only when the
# lock file changed), on Debian's Chromium: Playwright downloads no browser.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
cd web
if [ ! -f node_modules/.toysim-lock ] || ! cmp -s package-lock.json node_modules/.toysim-lock; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.toysim-lock
fi
# The wall-clock measurements (first load, touch, frame gaps at 4x throttling) first, one
# at a time: other browsers on the machine would be in their figures. Then the rest, whose
# screenshots stay in test-results/ (each run starts that folder afresh).
npx playwright test --grep @timing --workers=1
npx playwright test --grep-invert @timing
# Every gadget at rest, transformed, cast off, in clock-up and at its finisher, in one
# picture made from those tests' screenshots (docs/gadgets.jpg is the README's copy).
node ../scripts/contact_sheet.mjs
