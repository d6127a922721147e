#!/usr/bin/env node
// toysim serve --watch, from a save to the page showing the reloaded scene, for every
// shipped scene: a copy of scenes/ is served with --watch, starting on that scene, in
// headless Chromium; the scene's play script is touched through the API (its clicks, a
// few each second), the page plays on for a while, then the scene file is saved (a
// temporary file renamed over it) with a sprite added to its assets, SAVES times. The
// figure is the wall time from the rename to the first animation frame after the page
// holds the new scene: inotify, the quiet of the save's burst, the check, a fresh session
// that replays the inputs since the load to the same moment, the page joining it and
// drawing it. The goal is 300 ms at most.
//
//   node bench/watch_reload.mjs [--saves N] [--play SECONDS] [--poll]   (after the default build)
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, writeFileSync, renameSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const saves = Number(option('--saves', '5'));
const playSeconds = Number(option('--play', '3'));
const poll = process.argv.includes('--poll');
const toysim = path.join(root, 'build', 'default', 'toysim');
const { chromium } = await import(pathToFileURL(path.join(root, 'web', 'node_modules', 'playwright', 'index.mjs')).href);

const work = mkdtempSync(path.join(tmpdir(), 'toysim-watch-bench-'));
const scenes = path.join(work, 'scenes');
cpSync(path.join(root, 'scenes'), scenes, { recursive: true });
const build = JSON.parse(readFileSync(path.join(scenes, 'build.json'), 'utf8'));

function serve(start) {
  const args = ['serve', '--port', '0', '--scenes', scenes, '--web', path.join(root, 'web'), '--start', start, '--watch',
                '--speech-cache', path.join(work, 'speech')];
  if (poll) args.push('--watch-poll');
  const proc = spawn(toysim, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stderr.on('data', d => { out += d; });
  return new Promise((resolve, reject) => {
    proc.stdout.on('data', d => {
      out += d;
      const m = /open (http:\/\/\S+)/.exec(out);
      if (m) resolve({ url: m[1], proc, log: () => out });
    });
    proc.on('exit', code => reject(new Error(`toysim serve exited (${code}): ${out}`)));
  });
}

// The script's touches by object name, as paths of the scene on the page.
function touches(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').map(l => l.replace(/#.*/, '').trim()).filter(Boolean)
    .map(l => l.split(/\s+/)).filter(([, verb]) => verb === 'click').map(([, , name]) => name);
}

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
const rows = [];
try {
  for (const entry of [...build.scenes].sort((a, b) => a.index - b.index)) {
    const server = await serve(entry.name);
    const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
    await page.goto(server.url);
    await page.waitForFunction(() => window.toysim?.model && window.toysim.snapshots > 0);
    const names = touches(path.join(scenes, entry.file.replace(/\.json$/, '.play')));
    let given = 0;
    const until = Date.now() + playSeconds * 1000;
    for (const name of names) {
      if (Date.now() > until) break;
      const target = await page.evaluate(n => [...window.toysim.model.objects.keys()].find(p => p === n || p.endsWith('/' + n)), name);
      if (!target) continue;
      const r = await fetch(`${server.url}api/touch`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ kind: 'click', path: target }) });
      if (r.status === 202) given += 1;
      await new Promise(resolve => setTimeout(resolve, 250));
    }
    await new Promise(resolve => setTimeout(resolve, Math.max(0, until - Date.now())));
    const file = path.join(scenes, entry.file);
    const original = JSON.parse(readFileSync(file, 'utf8'));
    const times = [];
    for (let i = 0; i < saves; i++) {
      const token = `bench-${i}`;
      await page.evaluate(token => {
        window.__shown = new Promise(resolve => {
          const look = () => {
            if (window.toysim.model?.sprites.has(token)) requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now()));
            else requestAnimationFrame(look);
          };
          look();
        });
      }, token);
      const changed = structuredClone(original);
      changed.assets = changed.assets || {};
      changed.assets.sprites = [...(changed.assets.sprites || []), { name: token, shape: 'circle' }];
      writeFileSync(`${file}.tmp`, JSON.stringify(changed, null, 1));
      const saved = performance.timeOrigin + performance.now();
      renameSync(`${file}.tmp`, file);
      const shown = await page.evaluate(() => window.__shown);
      times.push(shown - saved);
      await new Promise(resolve => setTimeout(resolve, 300));
    }
    writeFileSync(file, JSON.stringify(original, null, 1));
    const inputs = /with the (\d+) inputs?/.exec(server.log().split('\n').filter(l => l.includes('reloaded')).at(-1) || '');
    rows.push({ scene: entry.name, touches: given, replayed: inputs ? Number(inputs[1]) : 0, median: median(times), max: Math.max(...times) });
    await page.close();
    server.proc.kill('SIGTERM');
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}

console.log(`save -> page shows the reloaded scene (${poll ? 'polling' : 'inotify'}; ${saves} saves a scene after ${playSeconds} s of play), ms:`);
console.log('scene       touches  inputs replayed   median     max');
for (const r of rows)
  console.log(`${r.scene.padEnd(12)}${String(r.touches).padStart(7)}${String(r.replayed).padStart(17)}${r.median.toFixed(0).padStart(9)}${r.max.toFixed(0).padStart(8)}`);
const worst = Math.max(...rows.map(r => r.max));
console.log(`worst ${worst.toFixed(0)} ms (goal <= 300 ms): ${worst <= 300 ? 'met' : 'MISSED'}`);
