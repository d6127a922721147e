#!/usr/bin/env node
// Seeking a paused play, in this machine's headless Chromium on the static site: a busy
// Torvane session (transformed, then a punch, a clock-up and its end, the horn and the
// numbers over and over, two inputs a second) of 2 and of 10 minutes is played in the
// page's engine, paused, and shown at random frames. For each length: the time the engine
// takes to give a frame (from its kept states), the time until the page has drawn it
// (engine, page and the browser's next frame), the other way there for comparison (a
// second engine replaying the session from its start to that frame, as playing on from a
// moment does), and the memory the kept states take (the engine's own count, and its
// heap in use). Goals: a median of one animation frame (16.7 ms) at 2 minutes, 100 ms at
// 10 minutes.
//
//   node bench/rewind_seek.mjs [--seeks N]      (after scripts/build-web.sh)
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSite } from '../scripts/serve-site.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(path.join(root, 'web', 'package.json'))('playwright');
const option = (name, fallback) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : fallback; };
const seeks = Number(option('--seeks', '60'));
const replays = Number(option('--replays', '8'));

// The session's recording, as a page writes one.
function session(seconds) {
  const lines = ['# Replay: toysim play "scenes/torvane.json" --fps 60 --seed 1',
                 '0.5 click "Canvas/CharacterPanel/CharacterTorvane"', '1.5 click "Canvas/Torvane/TorvaneHenshinButton"',
                 '2.5 click "Canvas/Torvane/TorvaneHenshinButton"'];
  const T = 'Canvas/Torvane/', O = 'Canvas/ORVA/';
  const cycle = [`${O}PunchButton`, `${O}PunchButton`, `${O}ClockUpButton`, `${O}PunchButton`, `${T}TorvaneHorn`,
                 `${O}ClockUpButton`, `${T}TorvaneOne`, `${T}TorvaneTwo`, `${T}TorvaneThree`, `${T}TorvaneHorn`,
                 `${T}TorvaneHorn`, `${O}PunchButton`];
  for (let t = 4, i = 0; t < seconds; t += 0.5, i++) lines.push(`${t} click "${cycle[i % cycle.length]}"`);
  return lines.join('\n') + '\n';
}

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p90 = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.9)]; };
const ms = x => `${x.toFixed(2)} ms`;

const site = await startSite(path.join(root, 'build', 'web'), 0);
const args = typeof process.getuid === 'function' && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
const rows = [];
try {
  for (const [minutes, goal] of [[2, 16.7], [10, 100]]) {
    const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await page.goto(site.url);
    await page.waitForFunction(() => window.toysim?.local?.frames > 0 && window.toysim.rewind);
    const r = await page.evaluate(async ([text, seconds, seeks, replays]) => {
      const app = window.toysim, local = app.local, rewind = app.rewind;
      const heap = () => local.call('toysim_page_heap_bytes', 'number');
      const heapBefore = heap();
      if (local.openRecording(text)) throw new Error('the session does not play');
      local.begin();
      local.hold(true);
      // The whole session run at once (nothing drawn), as the page would have played it.
      const started = performance.now();
      while (local.call('toysim_page_time', 'number') < seconds) local.call('toysim_page_step', 'string');
      const played = performance.now() - started;
      rewind.pause();
      const range = JSON.parse(local.call('toysim_rewind_range', 'string'));
      const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
      await frame();
      // The engine's part of each seek, timed inside the page's own call.
      let engine = 0;
      const call = local.call.bind(local);
      local.call = (name, ...rest) => {
        if (name !== 'toysim_rewind_seek') return call(name, ...rest);
        const t = performance.now();
        const out = call(name, ...rest);
        engine = performance.now() - t;
        return out;
      };
      const out = { engine: [], script: [], drawn: [], replay: [] };
      // Each seek made at the start of an animation frame, as a drag's move comes; drawn
      // once the browser has laid out and painted that frame (the task after it).
      for (let i = 0; i < seeks; i++) {
        const f = range.first + Math.floor(Math.random() * (range.last - range.first + 1));
        await new Promise(done => requestAnimationFrame(() => {
          const t = performance.now();
          rewind.draw(f);
          out.script.push(performance.now() - t);
          out.engine.push(engine);
          setTimeout(() => { out.drawn.push(performance.now() - t); done(); }, 0);
        }));
        await frame();
      }
      local.call = call;
      // The other way to a frame: a second engine replays the session from its start.
      for (let i = 0; i < replays; i++) {
        const f = range.first + Math.floor(Math.random() * (range.last - range.first + 1));
        const t = performance.now();
        const why = local.call('toysim_rewind_continue', 'string', ['number', 'string'], [f, '/settings']);
        out.replay.push(performance.now() - t);
        if (why) throw new Error(why);
        local.call('toysim_rewind_undo', 'string');
      }
      return { ...out, played, frames: range.last - range.first + 1, marks: range.marks.length, bytes: range.bytes, states: range.states, stateBytes: range.stateBytes,
               effects: range.effects, heap: heap(), heapBefore };
    }, [session(minutes * 60), minutes * 60, seeks, replays]);
    rows.push({ minutes, goal, ...r });
    await page.close();
  }
} finally {
  await browser.close();
  await site.close();
}
console.log('seeking a paused play (headless Chromium, 390 x 844, static site; medians, 90th percentiles in brackets)');
for (const r of rows) {
  console.log(`${r.minutes} min: ${r.frames} frames, ${r.marks} inputs, ${r.effects} effects kept, ${r.states} states kept, ` +
              `${(r.bytes / 1e6).toFixed(2)} MB by the engine's count (${(r.stateBytes / 1e6).toFixed(2)} MB of states); its heap ${(r.heapBefore / 1e6).toFixed(1)} MB before the session, ` +
              `${(r.heap / 1e6).toFixed(1)} MB after`);
  console.log(`  engine gives the frame       ${ms(median(r.engine))} (${ms(p90(r.engine))})`);
  console.log(`  page has drawn it            ${ms(median(r.script))} (${ms(p90(r.script))}) in script, ${ms(median(r.drawn))} (${ms(p90(r.drawn))}) until that frame is painted`);
  console.log(`  a second engine replaying    ${ms(median(r.replay))} (${ms(p90(r.replay))}) from the session's start`);
  console.log(`  the whole session, frame by frame through the page's entry point: ${ms(r.played)}`);
  const met = median(r.script) <= r.goal;
  console.log(`goal: seeking a ${r.minutes}-minute session, median ms: ${median(r.script).toFixed(2)} (goal <= ${r.goal}) ${met ? 'met' : 'MISSED'}`);
}
