#!/usr/bin/env bash
# Installs the build into a temporary tree (DESTDIR) and runs what was installed: the
# version, a headless play of an installed scene, and `toysim serve` started from an
# empty folder, which must find the installed scenes and page by itself.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
root=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /opt/toysim >/dev/null
prefix=$root/opt/toysim
toysim=$prefix/bin/toysim

for f in bin/toysim libexec/toysim/toysim-serve share/toysim/web/index.html share/toysim/web/style.css \
         share/toysim/scenes/build.json share/toysim/scenes/torvane.json share/toysim/scenes/torvane.play; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in share/toysim/web/tests share/toysim/web/node_modules share/toysim/web/package.json \
         share/toysim/web/playwright.config.js; do
  [ ! -e "$prefix/$f" ] || fail "$f is installed, but it belongs to the page's tests"
done
if readelf -d "$toysim" | grep -E 'NEEDED.*(ssl|crypto|libz|brotli|httplib)'; then fail "toysim links the server's libraries"; fi

[ "$("$toysim" --version)" = "toysim $version" ] || fail "toysim --version printed '$("$toysim" --version)'"

empty=$root/empty
mkdir -p "$empty"
cd "$empty"
"$toysim" play "$prefix/share/toysim/scenes/demo.json" --script "$prefix/share/toysim/scenes/demo.play" >play.txt
grep -q 'scene.load' play.txt || fail "play printed no timeline"
[ "$("$toysim" serve --list-scenes | head -1)" = Menu ] || fail "serve --list-scenes did not read the installed build list"

# Without /proc (a mount namespace that unmounted it; only root can make one here),
# toysim finds its server from the path it was started by, and one started by name from
# PATH refuses: never a toysim-serve planted in the working folder.
# A sanitizer build is left out: its runtime needs /proc itself.
if readelf -d "$toysim" | grep -q 'NEEDED.*lib[at]san'; then
  echo "install test: the run without /proc is skipped (a sanitizer build)"
elif [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  planted=$root/planted
  mkdir -p "$planted"
  printf '#!/bin/sh
touch "%s/ran"
' "$planted" >"$planted/toysim-serve"
  chmod +x "$planted/toysim-serve"
  first=$(cd "$planted" && unshare -m sh -c 'umount -l /proc && exec "$0" serve --list-scenes' "$toysim" | head -1)
  [ "$first" = Menu ] || fail "without /proc, toysim serve by its path printed '$first'"
  if by_name=$(cd "$planted" && PATH="$prefix/bin:$PATH" unshare -m sh -c 'umount -l /proc && exec toysim serve --list-scenes' 2>&1); then
    fail "without /proc, toysim serve started by name did not refuse: $by_name"
  fi
  [ ! -e "$planted/ran" ] || fail "toysim serve ran the toysim-serve planted in the working folder"
  grep -q "cannot tell where this toysim is" <<<"$by_name" || fail "the refusal does not say why: $by_name"
else
  echo "install test: the run without /proc is skipped (it needs root for a mount namespace)"
fi

# Served from an empty folder: the page comes from share/toysim/web.
XDG_CACHE_HOME=$root/cache "$toysim" serve --port 0 >serve.txt 2>serve.err &
server=$!
address=
for _ in $(seq 200); do
  address=$(sed -n 's|^toysim serve: open http://127.0.0.1:\([0-9]*\)/.*|\1|p' serve.txt)
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || fail "serve stopped: $(cat serve.err)"
  sleep 0.05
done
[ -n "$address" ] || fail "serve printed no address"
exec 3<>"/dev/tcp/127.0.0.1/$address"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$address" >&3
answer=$(timeout 10 cat <&3)
exec 3<&-
[[ $answer == "HTTP/1.1 200"* ]] || fail "the page was not served: ${answer%%$'\r'*}"
grep -q '<html' <<<"$answer" || fail "the answer is not the page"
kill -TERM "$server"
wait "$server" || fail "serve did not stop cleanly"
server=
echo "install test: passed"
