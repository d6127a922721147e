#!/usr/bin/env bash
# Installs the Debian packages that building and testing toysim need, when missing.
# Idempotent: installs nothing when everything is there. As root it runs apt-get;
# otherwise it prints the command to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libboost-dev
)
# Extra groups, asked for by name: "fuzz" (clang-15 for libFuzzer), "coverage" (it and
# llvm-15's profile tools, for scripts/fuzz-coverage.sh), "speech" (espeak-ng,
# which renders the page's spoken lines), "web" (speech and the browser tests: chromium,
# node and npm), "wasm" (the static site of scripts/build-web.sh: emscripten, the acorn
# module its optimiser runs on, rsvg-convert for the icons, espeak-ng, a Thai web font and
# node).
for group in "$@"; do
  case "$group" in
    fuzz) packages+=(clang-15) ;;
    coverage) packages+=(clang-15 llvm-15) ;;
    speech) packages+=(espeak-ng) ;;
    web)
      # fonts-thai-tlwg: the Thai log lines of the scenes, named in the page's font stack.
      packages+=(chromium espeak-ng fonts-thai-tlwg)
      # A node installed otherwise (e.g. from its makers' packages, which bundle npm)
      # is kept: Debian's npm would conflict with it.
      command -v node >/dev/null 2>&1 || packages+=(nodejs)
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      ;;
    wasm)
      # fonts-thai-tlwg-web: the Thai face the site carries for the scenes' Thai log lines.
      packages+=(emscripten node-acorn librsvg2-bin espeak-ng fonts-thai-tlwg-web)
      command -v node >/dev/null 2>&1 || packages+=(nodejs)
      ;;
    *) echo "setup.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup.sh: missing packages; run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
