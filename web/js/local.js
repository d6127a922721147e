// The engine in the page: the WebAssembly build of the C++ engine (engine/toysim.js)
// runs the build list's scenes here. It steps on requestAnimationFrame at the scene's
// target frame rate on fixed steps (an accumulator of real time), delivers each touch in
// the next frame (run at once, inside the event), and hands the page the messages of the
// server's event stream (docs/serve-api.md), so the page draws a local engine as it draws
// a served one. The settings store's keys live in localStorage under the page's own
// prefix (toysim.setting.KEY), each value as JSON; the origin's other keys are never read.
import { INPUT } from './names.js';

const SCENES = '/scenes';
const SETTINGS = '/settings/settings.json';
const BEHIND = 250;   // ms: further behind than this, frames go on from now (as served)
const CATCH_UP = 8;   // frames at most in one animation frame
const AHEAD = 3;      // frames that inputs may run ahead of the clock

async function fetchOk(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
  return r;
}

const SETTING = 'toysim.setting.';
const SETTINGS_BYTES = 512 * 1024;  // of keys and values read: the engine takes a file of 1 MiB at most
const wellFormed = t => (typeof t.isWellFormed === 'function' ? t.isWellFormed() : !/\p{Cs}/u.test(t));

// The settings keys kept by the engine: the entries under SETTING whose value reads as a
// JSON integer or text. One that does not (a key or text with a lone surrogate, which the
// engine's JSON would refuse whole, a value that is not JSON) is skipped, and counted.
function storedSettings() {
  const settings = {};
  const skipped = [];
  let bytes = 0;
  for (let i = 0; i < localStorage.length; i++) {
    const stored = localStorage.key(i);
    if (stored === null || !stored.startsWith(SETTING)) continue;
    const key = stored.slice(SETTING.length), raw = localStorage.getItem(stored) ?? '';
    let v;
    try { v = JSON.parse(raw); } catch { v = undefined; }
    bytes += stored.length + raw.length;
    const fits = typeof v === 'string' ? wellFormed(v) : Number.isSafeInteger(v);
    if (!key || !wellFormed(key) || !fits || bytes > SETTINGS_BYTES) skipped.push(stored);
    else settings[key] = v;
  }
  return { settings, skipped };
}

export class LocalEngine {
  constructor(app, { seed, fps = 60 } = {}) {
    this.app = app;
    this.seed = seed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    this.fps = fps;
    this.module = null;
    this.running = false;
    this.pending = 0;       // inputs queued for the next frame
    this.acc = 0;
    this.last = null;
    this.frames = 0;        // engine frames run since the session opened
    this.held = false;      // no frame runs (a rewind shows an earlier moment)
    this.frameTime = 0;     // the latest animation frame's time
    this.firstFrameAt = 0;  // and the first one's, when the first scene was drawn
  }

  // Loads the engine and the build list's scenes, in parallel, then opens the first scene.
  async start() {
    const engineUrl = new URL('../engine/toysim.js', import.meta.url).href;
    const [{ default: createToysim }, files] = await Promise.all([import(engineUrl), this.fetchScenes()]);
    performance.mark('toysim-fetched');
    this.module = await createToysim({ locateFile: f => new URL(`../engine/${f}`, import.meta.url).href });
    performance.mark('toysim-engine');
    const FS = this.module.FS;
    FS.mkdir(SCENES);
    FS.mkdir(SETTINGS.slice(0, SETTINGS.lastIndexOf('/')));
    for (const [name, bytes] of files) {
      const folder = name.lastIndexOf('/') > 0 ? `${SCENES}/${name.slice(0, name.lastIndexOf('/'))}` : null;
      if (folder && !FS.analyzePath(folder).exists) FS.mkdirTree(folder);
      FS.writeFile(`${SCENES}/${name}`, bytes);
    }
    // The engine's network reachability follows the browser's.
    addEventListener('online', () => this.input('online'));
    addEventListener('offline', () => this.input('offline'));
    await this.app.authoring?.restore(this);
    this.open();
  }

  async fetchScenes() {
    const build = await (await fetchOk('scenes/build.json')).arrayBuffer();
    const list = JSON.parse(new TextDecoder().decode(build));
    const names = [...new Set((list.scenes || []).map(s => s.file))];
    const fetchFile = async n => [n, new Uint8Array(await (await fetchOk(`scenes/${n}`)).arrayBuffer())];
    // The loader checks that every picture a sprite names is there, as it is on disk: the
    // site carries them all in one file (byte strings, as latin1 text).
    const [scenes, pictures] = await Promise.all([Promise.all(names.map(fetchFile)), fetchOk('scenes/pictures.json').then(r => r.json())]);
    const images = Object.entries(pictures).map(([n, text]) => [n, Uint8Array.from(text, c => c.charCodeAt(0))]);
    return [['build.json', new Uint8Array(build)], ...scenes, ...images];
  }

  call(name, ret, types = [], args = []) { return this.module.ccall(name, ret, types, args); }

  // A new session on the first scene, with the settings kept in this browser.
  open() {
    const { settings, skipped } = storedSettings();
    this.module.FS.writeFile(SETTINGS, JSON.stringify(settings));
    const error = this.call('toysim_page_open_scene', 'string', ['string', 'string', 'string', 'number', 'number'],
                            [this.buildFile || `${SCENES}/build.json`, this.startScene || '', SETTINGS, this.seed, this.fps]);
    if (error) throw new Error(error);
    this.frames = 0;
    this.begin();
    // Told once a page, in the log the snapshot has just begun.
    if (skipped.length && !this.toldSkipped) {
      this.toldSkipped = true;
      const shown = skipped.slice(0, 3).map(k => JSON.stringify(k.slice(SETTING.length))).join(', ');
      this.app.panel.note(`settings: ${skipped.length} stored ${skipped.length === 1 ? 'entry' : 'entries'} left out, ` +
                          `not settings the engine can read: ${shown}${skipped.length > 3 ? ', ...' : ''}`);
    }
    if (!navigator.onLine) this.queue('offline');
  }

  // A session that plays a recording again (a shared link or a .play file), to begin():
  // "" or what is wrong with it, and then the session that was open goes on as it was.
  openRecording(text) {
    return this.call('toysim_page_open_recording', 'string', ['string', 'string', 'string'], [`${SCENES}/build.json`, SETTINGS, text]);
  }

  // The session the engine holds now is drawn and runs from this animation frame on: a new
  // one, or the one the page went to (rewinding).
  begin() {
    this.running = true;
    this.held = false;
    this.pending = 0;
    this.acc = 0;
    this.last = null;
    performance.mark('toysim-open');
    this.app.onSnapshot(JSON.parse(this.call('toysim_page_snapshot', 'string')));
    performance.mark('toysim-drawn');
    if (!this.ticking) {
      this.ticking = true;
      requestAnimationFrame(t => this.tick(t));
    }
  }

  // A new session on the scene `start` of the build list `buildFile` (the site's when null).
  play(buildFile, start) {
    this.buildFile = buildFile;
    this.startScene = start;
    this.open();
  }

  // Held, no frame runs and no input goes in (a rewind shows an earlier moment).
  hold(on) {
    this.held = on;
    this.last = null;
    this.acc = 0;
  }

  stop() {
    this.running = false;
    this.call('toysim_page_close', null);
  }

  // A touch as the server takes it: a status like its answer (202 queued, 400 refused).
  touch(kind, path, value) { return this.input(kind, path, value); }

  // Queues an input for the next frame: a status as the server answers (202, 400, 409).
  queue(kind, path, value) {
    if (!this.running || this.held) return 409;
    const error = this.call('toysim_page_input', 'string', ['number', 'string', 'number'], [INPUT[kind], path || '', value ?? 0]);
    if (error) {
      this.app.panel.note(`${kind}: ${error}`);
      return kind === 'ad' ? 409 : 400;
    }
    this.pending += 1;
    return 202;
  }

  input(kind, path, value) {
    const status = this.queue(kind, path, value);
    if (status !== 202) return status;
    // The engine's next frame runs at once, inside the event: its changes and its sounds
    // go out with the animation frame being made. The engine runs at most AHEAD steps
    // ahead of the clock (a tap's down and up, and one more); the beat takes them back.
    const step = this.call('toysim_page_step_seconds', 'number') * 1000;
    if (this.acc - step >= -AHEAD * step) {
      this.frame();
      this.acc -= step;
    }
    return 202;
  }

  tick(now) {
    if (!this.running) { this.ticking = false; return; }
    if (this.held) { requestAnimationFrame(t => this.tick(t)); return; }
    this.frameTime = now;
    const step = this.call('toysim_page_step_seconds', 'number') * 1000;
    if (this.last !== null) {
      const gap = now - this.last;
      this.acc += gap > BEHIND ? step : gap;
    } else {
      this.acc = step;  // the first animation frame runs the first engine frame
      this.firstFrameAt = now;
    }
    this.last = now;
    let ran = 0;
    // A quarter step early is still this frame: the display's beat jitters around the step.
    while (this.running && this.acc >= step * 0.75 && ran < CATCH_UP) {
      this.frame();
      this.acc -= step;
      ran += 1;
    }
    // An input that could not run at once goes in this animation frame, beat or not.
    if (this.running && !ran && this.pending) {
      this.frame();
      this.acc = Math.max(-AHEAD * step, this.acc - step);
    }
    if (ran >= CATCH_UP) this.acc = 0;
    if (this.running) requestAnimationFrame(t => this.tick(t));
    else this.ticking = false;
  }

  frame() {
    this.pending = 0;
    const messages = JSON.parse(this.call('toysim_page_step', 'string'));
    this.frames += 1;
    // What the stage shows and sounds first, in order; then the timeline's rows, which
    // change nothing on the stage.
    for (const [event, data] of messages) {
      switch (event) {
        case 'delta': this.app.onDelta(data); break;
        case 'scene': this.app.onScene(data); break;
        case 'settings':
          for (const [key, value] of Object.entries(data)) {
            try { localStorage.setItem(SETTING + key, JSON.stringify(value)); } catch (e) { this.app.panel.note(`settings: ${e.message}`); }
          }
          break;
        default: break;
      }
    }
    for (const [event, data] of messages) {
      switch (event) {
        case 'effect': this.app.onEffect(data); break;
        case 'fold': this.app.onFold(data); break;
        case 'input': this.app.onInput(data); break;
        default: break;
      }
    }
    this.app.setClock(this.call('toysim_page_time', 'number'));
    if (this.call('toysim_page_quit', 'number')) {
      this.stop();
      this.app.closed();
    }
  }

  timelineSvg({ scene = false, width = 0 } = {}) {
    return this.module ? this.call('toysim_page_timeline_svg', 'string', ['number', 'number'], [scene ? 1 : 0, width]) : '';
  }

  // The session so far as a play script (docs/serve-api.md, Recording).
  recording() { return this.module ? this.call('toysim_page_recording', 'string') : ''; }
}
