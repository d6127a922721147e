// The static site (build/web/, written by scripts/build-web.sh) on a plain static file
// server started for each test, for the browser tests in this folder: the page runs the
// engine itself, no toysim serve. Touches are real touch events (the project's phone
// viewport has touch); scripts of scenes/*.play are played by touch.
import { test as base, expect } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSite as serveSite } from '../../../scripts/serve-site.mjs';
import { installTestHook } from '../hook.js';
import { roadClock } from '../road.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..', '..');
export const siteDir = process.env.TOYSIM_SITE || path.join(root, 'build', 'web');
export const toysim = process.env.TOYSIM || path.join(root, 'build', 'default', 'toysim');
export const build = JSON.parse(readFileSync(path.join(root, 'scenes', 'build.json'), 'utf8'));

export const startSite = (dir = siteDir, options = {}) => serveSite(dir, 0, options);

export const test = base.extend({
  site: async ({}, use) => {
    const s = await startSite();
    await use(s);
    await s.close();
  },
});
export { expect };

// Speed goals are measurements: each is printed, and asserted only when TOYSIM_GOALS=1
// (on a quiet machine), since a shared or two-core machine moves wall-clock figures.
export function goal(what, value, limit) {
  const met = value <= limit;
  console.log(`goal: ${what}: ${+value.toFixed(2)} (goal <= ${+limit.toFixed(2)}) ${met ? 'met' : 'MISSED'}`);
  if (process.env.TOYSIM_GOALS === '1') expect(value, what).toBeLessThanOrEqual(limit);
}

// Opens the site and waits until the engine drew its first scene and runs. The engine's
// seed is pinned (1 unless the query gives one): what a test sees never rests on a draw.
export async function openSite(page, site, query = '') {
  // A shared link keeps its fragment last, and the seed it was made with.
  const hashAt = site.url.indexOf('#');
  const base = hashAt < 0 ? site.url : site.url.slice(0, hashAt);
  const hash = hashAt < 0 ? '' : site.url.slice(hashAt);
  if (!/[?&]seed=/.test(base + query)) query += `${(base + query).includes('?') ? '&' : '?'}seed=1`;
  await installTestHook(page);
  await page.goto(base + query + hash);
  await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.local?.frames > 0, null, { timeout: 15_000 });
}

// Each scene's pictures are fetched as it opens; a picture that shows or changes later,
// on one object or on several at once, is one of those (no fetch, no stand-in meanwhile).
// watchPictures before the scenes open; picturesFetchedAgain after: the <img> fetches of
// a picture made a second after its scene opened or later. (A colour flash's mask, the
// picture again, is fetched by the style sheet the first time it plays on an object.)
export async function watchPictures(page) {
  await page.evaluate(() => {
    const view = window.toysim.view, ahead = view.decodeAhead.bind(view);
    window.__opened = [];
    view.decodeAhead = model => { window.__opened.push(performance.now()); ahead(model); };
  });
}

export async function picturesFetchedAgain(page) {
  return await page.evaluate(() => performance.getEntriesByType('resource')
    .filter(e => e.initiatorType === 'img' && e.name.includes('/scenes/art/'))
    .filter(e => { const at = window.__opened.filter(t => t <= e.startTime).at(-1); return at !== undefined && e.startTime > at + 1000; })
    .map(e => `${(e.startTime / 1000).toFixed(1)} s ${e.name.replace(location.origin, '')}`));
}

// A stand-in motion runs, as an animation of the browser, while its object is drawn; there
// is none on a hidden object (or one in a hidden one), nor once a motion has ended: each
// would keep a layer of its own, and a held one on a hidden object would be restyled in
// every frame. Checked four times a second from watchMotions on; motionsAmiss gives the
// first moments it did not hold. An animation that has just ended is let go in the frame
// after, so an ended one counts when two checks in a row see it.
export async function watchMotions(page) {
  await page.evaluate(() => {
    const amiss = window.__motionsAmiss = [];
    const note = text => { if (amiss.length < 20) amiss.push(`${window.toysim.now().toFixed(2)} s ${text}`); };
    let ended = new Set();
    setInterval(() => {
      const now = new Set();
      for (const a of document.getAnimations()) {
        const el = a.effect?.target, o = el?.closest('.obj');
        if (!o || !el.matches('.motion, .tint-flash')) continue;
        const drawn = o.checkVisibility({ visibilityProperty: true });
        if (a.playState === 'finished') { now.add(a); if (ended.has(a)) note(`${o.dataset.path}: an ended motion is kept`); continue; }
        if (!drawn || a.playState !== 'running') note(`${o.dataset.path}: ${a.playState} while ${drawn ? 'drawn' : 'hidden'}`);
      }
      ended = now;
      for (const n of window.toysim.view.moving) {
        if (n.el.checkVisibility({ visibilityProperty: true }) && n.anim?.playState !== 'running') note(`${n.path}: its motion does not run while drawn`);
      }
    }, 250);
  });
}

export const motionsAmiss = page => page.evaluate(() => window.__motionsAmiss);

export const obj = (page, p) => page.locator(`.obj[data-path="${p}"]`);
export { gameTime, waitGame, roadClock } from '../road.js';

// A point of the element where a touch reaches it (not a control drawn over it).
async function touchPoint(page, selector, catcher = true) {
  const point = await page.evaluate(([sel, catcher]) => {
    const el = document.querySelector(sel);
    if (!el) return { error: `${sel} is not on the page` };
    const r = el.getBoundingClientRect();
    for (const fy of [0.5, 0.3, 0.7, 0.15, 0.85]) {
      for (const fx of [0.5, 0.3, 0.7, 0.15, 0.85]) {
        const x = r.left + r.width * fx, y = r.top + r.height * fy;
        const hit = document.elementFromPoint(x, y);
        const at = catcher ? hit?.closest('.obj.catcher') : hit;
        if (at === el || (!catcher && el.contains(hit))) return { x, y };
      }
    }
    const over = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { error: `no point of ${sel} takes a touch (${r.width}x${r.height} at ${r.left},${r.top}; ` +
                    `${over?.closest('[id], .obj')?.dataset?.path || over?.closest('[id]')?.id || over?.tagName} is over its middle)` };
  }, [selector, catcher]);
  if (point.error) throw new Error(point.error);
  return point;
}

const cdp = new WeakMap();
async function touchEvent(page, type, x, y) {
  if (!cdp.has(page)) cdp.set(page, await page.context().newCDPSession(page));
  await cdp.get(page).send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
}

// Finger down and up on a point (a tap is both at once).
export const touchDown = (page, p) => touchEvent(page, 'touchStart', p.x, p.y);
export const touchUp = (page, p) => touchEvent(page, 'touchEnd', p.x, p.y);

// Where to touch an object of the scene; an advertisement that covers it (it may come up at
// any moment early in a scene) is closed first.
async function objectPoint(page, p) {
  for (let tries = 0; ; tries++) {
    await closeAd(page);
    try {
      return await touchPoint(page, `.obj[data-path="${p}"]`);
    } catch (e) {
      if (tries > 3 || !(await adShown(page))) throw e;
    }
  }
}

export async function tapPath(page, p) {
  const point = await objectPoint(page, p);
  await page.touchscreen.tap(point.x, point.y);
}

// A tap on an object that reaches the engine (see touchUntilDelivered): its game time.
export const tapReaching = async (page, p) => (await touchUntilDelivered(page, p, 'click')).t;

// A tap (or a finger put down) that reaches the engine: an advertisement that came up just
// as the finger did took it, so the person closes the advertisement and touches again. A
// tap's finger lifts once its touch is in, a frame or more later, as a person's does.
// The engine takes a touch inside its event: once the event is handled, the touch is in
// or the advertisement has it. Returns the point touched and the game time it reached.
async function touchUntilDelivered(page, p, verb) {
  for (let tries = 0; ; tries++) {
    const before = await page.evaluate(() => window.toysim.inputs.length);
    const point = await objectPoint(page, p);
    await touchDown(page, point);
    const reached = await (await page.waitForFunction(([n, p]) => {
      const input = window.toysim.inputs.slice(n).find(i => i.target === p);
      return input ? { t: input.t } : !document.getElementById('ad').hidden && { ad: true };
    }, [before, p], { timeout: 10_000 })).jsonValue();
    if (verb === 'click' || reached.ad) await touchUp(page, point);
    if (!reached.ad) return { point, t: reached.t };
    if (tries >= 2) throw new Error(`the ${verb} on ${p} did not reach the engine`);
  }
}

// The game time at which the page's next input after its `n`th reached the engine.
async function inputAfter(page, n) {
  return (await page.waitForFunction(n => window.toysim.inputs[n]?.t ?? null, n, { timeout: 10_000 })).jsonValue();
}

export async function adShown(page) { return await page.locator('#ad').isVisible(); }

// The advertisement, when it covers the screen, is closed by touch as a person would.
export async function closeAd(page) {
  if (!(await adShown(page))) return false;
  const point = await touchPoint(page, '#ad .ad-close', false);
  await page.touchscreen.tap(point.x, point.y);
  await expect(page.locator('#ad')).toBeHidden();
  return true;
}

// The full path of a script's object name in the scene on the page: the engine takes a
// path or a name that one object has.
export async function pathOf(page, name) {
  const paths = await page.evaluate(n => [...window.toysim.model.objects.keys()].filter(p => p === n || p.endsWith('/' + n)), name);
  if (paths.length !== 1) throw new Error(`the script's object ${name} names ${paths.length} objects on the page: ${paths.join(', ')}`);
  return paths[0];
}

// The lines of a play script: [{at, verb, rest, line}].
export function scriptLines(file) {
  return readFileSync(file, 'utf8').split('\n').map((l, i) => ({ text: l.trim(), line: i + 1 }))
    .filter(l => l.text && !l.text.startsWith('#'))
    .map(({ text, line }) => {
      const [at, verb, ...rest] = text.split(/\s+/);
      return { at: Number(at), verb, rest, line };
    });
}

// Plays a script by touch from game time `t0` (the moment its scene loaded): each line at
// its time, touches on the objects it names, the network through the browser, the
// advertisement's close button for the call that closes it, a tap on a slider's track for
// the call that sets it. A line never comes sooner after the touch before it than the
// script says: a touch that reached the engine late moves the rest of the script later.
// `then` more seconds pass on the script's clock after its last line. Returns the paths
// touched.
export async function playByTouch(page, file, t0, { then = 0 } = {}) {
  const touched = [];
  const held = new Map();  // path -> where its finger is down
  const clock = roadClock(page, t0);
  const lines = scriptLines(file);
  for (const l of lines) {
    await clock.at(l.at);
    switch (l.verb) {
      case 'click': case 'down': case 'up': {
        const p = await pathOf(page, l.rest[0]);
        let reached;
        // A finger that is down lifts where it is, whatever came over it meanwhile.
        if (l.verb === 'up') {
          if (!held.has(p)) throw new Error(`line ${l.line}: an up on ${p} without its down is not something a touch does`);
          const before = await page.evaluate(() => window.toysim.inputs.length);
          await touchUp(page, held.get(p));
          reached = await inputAfter(page, before);
          held.delete(p);
        } else {
          const touch = await touchUntilDelivered(page, p, l.verb);
          if (l.verb === 'down') held.set(p, touch.point);
          reached = touch.t;
        }
        clock.touched(l.at, reached);
        touched.push(p);
        break;
      }
      case 'network':
        await page.context().setOffline(l.rest[0] === 'off');
        break;
      case 'call': {
        const [target, value] = l.rest;
        if (/^AdServiceSettings(@\S+)?\.CloseShownAd$/.test(target)) {
          await expect(page.locator('#ad')).toBeVisible({ timeout: 5000 });
          await closeAd(page);
          break;
        }
        const slider = /^Slider@(\S+)\.SetValue$/.exec(target);
        if (slider) {
          await closeAd(page);
          const p = await pathOf(page, slider[1]);
          const point = await page.evaluate(([p, v]) => {
            const n = window.toysim.view.nodes.get(p);
            const c = n.components.Slider || {};
            const lo = c.minValue ?? 0, hi = c.maxValue ?? 1;
            const f = Math.min(1, Math.max(0, (v - lo) / (hi - lo)));
            const r = n.el.getBoundingClientRect();
            return r.height > r.width * 1.5 ? { x: r.left + r.width / 2, y: r.bottom - f * r.height } : { x: r.left + f * r.width, y: r.top + r.height / 2 };
          }, [p, Number(value)]);
          await page.touchscreen.tap(point.x, point.y);
          touched.push(p);
          break;
        }
        throw new Error(`line ${l.line}: ${target} is not something a touch does`);
      }
      default: throw new Error(`line ${l.line}: ${l.verb} is not something a touch does`);
    }
  }
  await clock.at(Math.max(0, ...lines.map(l => l.at)) + then);
  return touched;
}

// Numbers as both sides print them: the stream with 9 digits, the timeline with 7.
const norm = v => JSON.parse(JSON.stringify(v, (_, x) => (typeof x === 'number' ? +x.toPrecision(6) : x)));

// The page's session, replayed from its own recording by the native toysim play and by
// the WebAssembly runner: the runner's output is the native one byte for byte, and its
// effects are the page's, seq for seq and frame for frame.
export async function expectReplayed(page, testInfo) {
  const { script, effects } = await page.evaluate(() => ({ script: window.toysim.local.recording(), effects: window.toysim.effects }));
  const file = testInfo.outputPath('session.play');
  const settings = testInfo.outputPath('settings.json');
  writeFileSync(file, script);
  writeFileSync(settings, (/FILE holds the settings the session started with: (.*)$/m.exec(script) || [null, '{}'])[1]);
  const until = /--until (\S+)/.exec(script)[1];
  const args = ['play', path.join(root, 'scenes', build.scenes[0].file), '--build', path.join(root, 'scenes', 'build.json'), '--fps', '60',
                '--follow-frame-rate', '--seed', /--seed (\d+)/.exec(script)[1], '--script', file, '--until', until, '--format', 'jsonl',
                '--settings', settings];
  const native = execFileSync(toysim, args, { maxBuffer: 256 << 20 });
  writeFileSync(settings, (/FILE holds the settings the session started with: (.*)$/m.exec(script) || [null, '{}'])[1]);
  const wasm = execFileSync(process.execPath, [path.join(siteDir, 'toysim.mjs'), ...args], { maxBuffer: 256 << 20 });
  expect(wasm.equals(native), 'the WebAssembly runner replays the session as the native toysim does').toBe(true);

  const replayed = native.toString('utf8').trim().split('\n').map(l => JSON.parse(l)).filter(e => e.kind !== 'input');
  expect(effects.length).toBeGreaterThan(0);
  for (const e of effects) {
    const r = replayed[e.seq - 1];
    expect(r, `effect ${e.seq} (${e.kind} ${e.target}) is in the replay`).toBeTruthy();
    const { t, frame, kind, target, ...rest } = r;
    const payload = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k.replace(/^payload\./, ''), v]));
    expect({ seq: e.seq, frame, kind, target, payload: norm(payload) })
      .toEqual({ seq: e.seq, frame: e.frame, kind: e.kind, target: e.target, payload: norm(e.payload) });
    expect(t).toBeCloseTo(e.t, 3);
  }
  // After the page's last effect, only that effect again, counted on its row and not yet
  // sent (docs/serve-api.md, the fold): the replay has no other effect the page did not have.
  const last = effects[effects.length - 1];
  expect(replayed.length).toBeGreaterThanOrEqual(last.seq);
  for (const r of replayed.slice(last.seq)) {
    const { t, frame, kind, target, ...rest } = r;
    const payload = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k.replace(/^payload\./, ''), v]));
    expect({ kind, target, payload: norm(payload) }, 'the replay has no effect the page did not have')
      .toEqual({ kind: last.kind, target: last.target, payload: norm(last.payload) });
  }
  return { effects, script };
}

// The menu's control that loads a scene by name (the menu is the build list's first scene).
export function menuButtonFor(name) {
  const menu = JSON.parse(readFileSync(path.join(root, 'scenes', build.scenes[0].file), 'utf8'));
  const found = [];
  const walk = (o, parent) => {
    const p = parent ? `${parent}/${o.name}` : o.name;
    for (const c of o.components || []) {
      const calls = c.Button?.onClick || [];
      if (calls.some(k => k.call === 'LoadSceneByName' && k.arg === name)) found.push(p);
    }
    for (const ch of o.children || []) walk(ch, p);
  };
  for (const o of menu.objects || []) walk(o, '');
  return found[0];
}

// From the menu to a scene by touch; the game time at which it loaded.
export async function goToScene(page, name) {
  const button = menuButtonFor(name);
  if (!button) throw new Error(`the menu has no control that loads ${name}`);
  // The news panel of a first launch covers the menu: it is closed first.
  if (await obj(page, 'Canvas/targetObject').isVisible()) {
    await tapPath(page, 'Canvas/targetObject/CloseNews');
    await expect(obj(page, 'Canvas/targetObject')).toBeHidden();
  }
  await tapPath(page, button);
  await expect(page.locator('#scene-name')).toHaveText(name);
  return await page.evaluate(n => [...window.toysim.effects].reverse().find(e => e.kind === 'scene.load' && e.payload?.scene === n).t, name);
}
