#!/usr/bin/env bash
# Builds the static site in build/web/: the page and its modules, the engine compiled to
# WebAssembly (engine/toysim.wasm and its loader), the default scenes and their build list,
# their spoken lines rendered by espeak-ng (speech/), a Thai web font (fonts/), a web app
# manifest with its icons, and a service worker that keeps all of it for offline play. Any static file server
# serves the folder; the page opens on the first scene of the build list.
# Also writes the command-line runner of the same engine: node build/web/toysim.mjs play ...
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh wasm
jobs=${JOBS:-$(nproc)}

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
# The spoken lines are rendered by the native build, as toysim serve renders them.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target toysim_web_speech

out=build/web
tmp=build/web.tmp
rm -rf "$tmp"
mkdir -p "$tmp/js" "$tmp/engine" "$tmp/node" "$tmp/scenes" "$tmp/icons" "$tmp/fonts"

cp web/style.css "$tmp/"
# The Thai face of the scenes' Thai log lines (the style sheet's "toysim Thai").
cp /usr/share/fonts/woff/tlwg/Loma.woff /usr/share/fonts/woff/tlwg/Loma-Bold.woff "$tmp/fonts/"
# Each module is compiled whole as it loads (a compile hint the browser may take), rather
# than each function on the page's thread the first time a touch calls it.
for f in web/js/*.js; do { echo '//# allFunctionsCalledOnLoad'; cat "$f"; } > "$tmp/js/${f##*/}"; done
cp build/wasm/engine/toysim.js build/wasm/engine/toysim.wasm "$tmp/engine/"
cp build/wasm/node/toysim.js build/wasm/node/toysim.wasm "$tmp/node/"
echo '{"type": "commonjs"}' > "$tmp/node/package.json"
cp src/app/toysim.mjs "$tmp/toysim.mjs"

# The build list, every scene it names and the pictures their sprites name.
cp scenes/build.json "$tmp/scenes/"
node -e '
  const fs = require("fs");
  const list = JSON.parse(fs.readFileSync("scenes/build.json", "utf8"));
  const files = new Set();
  for (const s of list.scenes) {
    files.add(s.file);
    const scene = JSON.parse(fs.readFileSync("scenes/" + s.file, "utf8"));
    for (const sprite of (scene.assets && scene.assets.sprites) || []) if (sprite.image) files.add(sprite.image);
  }
  for (const f of files) console.log(f);
' | while read -r f; do
  mkdir -p "$(dirname "$tmp/scenes/$f")"
  # A browser reads and lays out an SVG picture on its main thread the first time it
  # shows it, which holds up frames on a slow phone as a gadget appears; its pixels, at
  # the size it is drawn in scene units, are decoded aside. The page shows those.
  case "$f" in
    *.svg) rsvg-convert "scenes/$f" -o "$tmp/scenes/$f.png" ;;
    *) cp "scenes/$f" "$tmp/scenes/$f" ;;
  esac
done
# The pictures once more in one file, which the page hands the engine's loader (it checks
# that every picture a sprite names is there) without a request for each.
node -e '
  const fs = require("fs");
  const [dir] = process.argv.slice(1);
  const list = JSON.parse(fs.readFileSync("scenes/build.json", "utf8"));
  const pictures = {};
  for (const s of list.scenes) {
    const scene = JSON.parse(fs.readFileSync("scenes/" + s.file, "utf8"));
    for (const sprite of (scene.assets && scene.assets.sprites) || [])
      if (sprite.image) pictures[sprite.image] = fs.readFileSync("scenes/" + sprite.image, "latin1");
  }
  fs.writeFileSync(dir + "/scenes/pictures.json", JSON.stringify(pictures));
' "$tmp"

./build/default/toysim_web_speech scenes/build.json "$tmp/speech" >/dev/null

rsvg-convert -w 192 -h 192 web/icons/icon.svg -o "$tmp/icons/icon-192.png"
rsvg-convert -w 512 -h 512 web/icons/icon.svg -o "$tmp/icons/icon-512.png"
# The tab's icon as a PNG too: an SVG one is read on the page's own thread.
rsvg-convert -w 48 -h 48 web/icons/icon.svg -o "$tmp/icons/icon-48.png"
cat > "$tmp/manifest.webmanifest" <<'JSON'
{
  "name": "toysim: transformation gadgets",
  "short_name": "toysim",
  "description": "Work the hero's transformation gadgets by touch.",
  "start_url": "./",
  "scope": "./",
  "display": "standalone",
  "orientation": "portrait",
  "background_color": "#0d0f14",
  "theme_color": "#0d0f14",
  "icons": [
    {"src": "icons/icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"},
    {"src": "icons/icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any"}
  ]
}
JSON

# The page's head gains the manifest, and fetches the engine and the scenes while the
# modules load.
node -e '
  const fs = require("fs");
  const [from, to] = process.argv.slice(1);
  const scenes = JSON.parse(fs.readFileSync("scenes/build.json", "utf8")).scenes.map(s => s.file);
  const fetched = ["engine/toysim.wasm", "scenes/build.json", "scenes/pictures.json", ...new Set(scenes.map(f => "scenes/" + f))];
  const head = [
    "<link rel=\"manifest\" href=\"manifest.webmanifest\">",
    "<meta name=\"theme-color\" content=\"#0d0f14\">",
    "<link rel=\"apple-touch-icon\" href=\"icons/icon-192.png\">",
    "<link rel=\"modulepreload\" href=\"engine/toysim.js\">",
    ...fetched.map(f => `<link rel="preload" href="${f}" as="fetch" crossorigin>`),
  ].map(l => "  " + l + "\n").join("");
  let html = fs.readFileSync(from, "utf8").replace("<link rel=\"icon\" href=\"data:,\">", "<link rel=\"icon\" type=\"image/png\" sizes=\"48x48\" href=\"icons/icon-48.png\">");
  if (!html.includes("</head>")) throw new Error("no </head> in " + from);
  fs.writeFileSync(to, html.replace("</head>", head + "</head>"));
' web/index.html "$tmp/index.html"

# Everything the page needs, for the service worker; the cache is named after its contents
# (config.js, rewritten below, is among them).
files=$(cd "$tmp" && find . -type f ! -path './node/*' ! -name toysim.mjs | sed 's|^\./||' | LC_ALL=C sort)
version=$(cd "$tmp" && printf '%s\n' $files | xargs sha256sum | sha256sum | cut -c1-16)
printf "export const config = { mode: 'local', version: '%s', serviceWorker: 'sw.js', rasterPictures: true };\n" "$version" > "$tmp/js/config.js"
node -e '
  const fs = require("fs");
  const [from, to, version, ...files] = process.argv.slice(1);
  const text = fs.readFileSync(from, "utf8")
    .replace(/^const CACHE = .*$/m, `const CACHE = ${JSON.stringify("toysim-" + version)};`)
    .replace(/^const FILES = .*$/m, `const FILES = ${JSON.stringify(["./", ...files])};`);
  fs.writeFileSync(to, text);
' web/sw.js "$tmp/sw.js" "$version" $files

# Any web server reads the site, whoever it runs as: the modes are set here, not left to
# the umask or to the tools that wrote the files (the speech cache's copies are private).
find "$tmp" -type d -exec chmod 0755 {} +
find "$tmp" -type f -exec chmod 0644 {} +

rm -rf "$out"
mv "$tmp" "$out"
echo "build/web: version $version; serve it with any static server, e.g. node scripts/serve-site.mjs build/web 8000"
