// The page: joins the server's event stream, or runs the engine itself (the static site,
// js/local.js), draws the scene it describes, follows each frame's delta of its state,
// plays the sounds and sends touches back; the effects themselves go to the timeline.
// window.toysim exposes the parts for the browser tests.
import { AudioLayer } from './audio.js';
import { Authoring } from './authoring.js';
import { config } from './config.js';
import { LocalEngine } from './local.js';
import { Model } from './model.js';
import { N } from './names.js';
import { Panel, PHONE } from './panel.js';
import { Rewind } from './rewind.js';
import { Share } from './share.js';
import { Touch } from './touch.js';
import { View, afterNextFrame } from './view.js';

class App {
  constructor() {
    this.stage = document.getElementById('stage');
    this.phone = document.getElementById('phone');
    this.audio = new AudioLayer();
    this.view = new View(this.stage, { rasterPictures: !!config.rasterPictures });
    this.panel = new Panel(document.getElementById('panel'), this);
    this.touch = new Touch(this.stage, this);
    this.model = null;
    this.seq = 0;     // the last effect the model holds
    this.rowSeq = 0;  // the last effect the timeline holds
    this.clockT = 0;
    this.clockAt = performance.now();
    this.snapshots = 0;
    this.nowPlayingDue = false;  // the now-playing line is to be written at the end of this task
    this.inputs = [];
    this.es = null;
    this.local = null;  // the engine in the page, in the static site
    this.ready = new Promise(resolve => { this.resolveReady = resolve; });

    // Once for all the sounds a frame starts and stops.
    this.audio.onchange = () => {
      if (this.nowPlayingDue) return;
      this.nowPlayingDue = true;
      queueMicrotask(() => { this.nowPlayingDue = false; this.nowPlaying(); });
    };
    this.audio.oncaption = (text, seconds) => this.caption(text, seconds);
    document.querySelector('#ad .ad-close').addEventListener('click', () => this.closeAd());
    // Tab past the advertisement's one button would leave the page: it stays on it.
    document.addEventListener('keydown', e => {
      const ad = document.getElementById('ad');
      if (e.key !== 'Tab' || ad.hidden) return;
      e.preventDefault();
      ad.querySelector('.ad-close').focus({ preventScroll: true });
    });
    const hint = document.getElementById('sound-hint');
    hint.addEventListener('click', () => { this.audio.unlock(); hint.hidden = true; });
    document.getElementById('start-again').addEventListener('click', () => this.startAgain());
    window.addEventListener('resize', () => this.layout());
    window.addEventListener('pointerdown', () => this.audio.unlock(), { capture: true });
    setInterval(() => this.tick(), 250);
    this.authoring = new Authoring(this);
    // Made now, so that audio runs at once where the browser allows it; elsewhere the
    // first touch resumes it.
    this.audio.context();
    this.layout();
    this.connect();
  }

  // Game time now, estimated from the last time the server told; held, it stays there.
  now() { return this.clockT + (this.clockHeld ? 0 : (performance.now() - this.clockAt) / 1000); }
  setClock(t) { this.clockT = t; this.clockAt = performance.now(); }
  holdClock(on) { this.clockT = this.now(); this.clockAt = performance.now(); this.clockHeld = on; }

  layout() {
    const area = document.getElementById('phone-area');
    const np = document.getElementById('now-playing');
    const narrow = window.matchMedia(PHONE).matches;
    const w = area.clientWidth - (narrow ? 0 : 24);
    const h = area.clientHeight - (narrow ? 0 : 24 + np.offsetHeight + 8);
    const s = Math.max(0.05, Math.min(w / 1080, h / 1920));
    this.phone.style.width = `${1080 * s}px`;
    this.phone.style.height = `${1920 * s}px`;
    this.stage.style.transform = `scale(${s})`;
    this.scale = s;
    this.view.setScale(s);
    this.rewind?.fit();
  }

  connect() {
    if (config.mode === 'local') { this.startLocal(); return; }
    this.es?.close();
    this.panel.status('connecting', 'wait');
    const es = new EventSource('/api/events');
    this.es = es;
    this.authoring.listen(es);
    es.addEventListener('open', () => this.panel.status('live', 'ok'));
    es.addEventListener('snapshot', e => this.onSnapshot(JSON.parse(e.data)));
    es.addEventListener('scene', e => this.onScene(JSON.parse(e.data)));
    es.addEventListener('effect', e => this.onEffect(JSON.parse(e.data)));
    es.addEventListener('fold', e => this.onFold(JSON.parse(e.data)));
    es.addEventListener('delta', e => this.onDelta(JSON.parse(e.data)));
    es.addEventListener('input', e => this.onInput(JSON.parse(e.data)));
    es.addEventListener('tick', e => this.setClock(JSON.parse(e.data).time));
    es.addEventListener('error', () => {
      if (es !== this.es) return;
      this.panel.status(this.model?.quit ? 'ended' : 'reconnecting', 'bad');
      // The browser retries by itself unless the server refused the stream (a 503).
      if (es.readyState === EventSource.CLOSED && !this.model?.quit) setTimeout(() => { if (es === this.es) this.connect(); }, 1500);
    });
  }

  async startLocal() {
    this.panel.status('starting', 'wait');
    const q = new URLSearchParams(location.search);
    const seed = q.has('seed') ? Number(q.get('seed')) : undefined;
    try {
      this.local = new LocalEngine(this, { seed });
      await this.local.start();
      this.panel.status('on this device', 'ok');
      this.rewind = new Rewind(this);
      this.share = new Share(this, this.rewind);
      await this.share.fromAddress();
    } catch (e) {
      this.panel.status('failed', 'bad');
      this.panel.note(`the engine did not start: ${e.message || e}`);
      throw e;
    }
    // Offline play after this first load: the service worker keeps every file.
    if ('serviceWorker' in navigator && config.serviceWorker) {
      navigator.serviceWorker.register(config.serviceWorker).catch(e => this.panel.note(`offline copy: ${e.message}`));
    }
  }

  // The engine stopped because the application quit: the closed screen offers a new start.
  closed() {
    this.audio.stopAll();
    document.getElementById('quit').hidden = false;
    document.getElementById('start-again').hidden = false;
    this.panel.status('closed', 'bad');
  }

  // On toysim serve the quit ended the session every tab shares; the server goes on.
  quitScreen(on) {
    document.getElementById('quit').hidden = !on;
    if (this.local) return;  // closed() offers the new start once the engine stopped
    document.getElementById('start-again').hidden = !on;
    if (on) { this.audio.stopAll(); this.panel.status('closed', 'bad'); }
  }

  async startAgain() {
    const button = document.getElementById('start-again');
    if (this.local) {
      button.hidden = true;
      this.local.open();
      this.panel.status('on this device', 'ok');
      return;
    }
    // A fresh session on the server, or the one another tab started meanwhile: either
    // way this tab joins it.
    button.disabled = true;
    try {
      const res = await fetch('/api/start-again', { method: 'POST' });
      if (!res.ok) throw new Error((await res.json().catch(() => ({}))).error || `HTTP ${res.status}`);
      this.connect();
    } catch (e) {
      this.panel.note(`start again: ${e.message}`);
    } finally {
      button.disabled = false;
    }
  }

  onSnapshot(s) {
    this.snapshots += 1;
    this.setClock(s.time);
    this.build = s.build;
    this.rowSeq = s.seq;
    this.show(s.scene, s.state);
    this.panel.reset(s.history, s.log);
    this.resolveReady();
  }

  onScene(s) {
    this.show(s.scene, s.state);
  }

  // Draws a scene and brings it to `state`: motions, sounds and particles already under
  // way continue from where they are.
  show(scene, state) {
    scene = this.authoring.describe(scene);
    this.audio.stopAll();
    this.model = new Model(scene, state);
    this.audio.prepare(this.model.clips.values(), { speech: !!this.local });
    this.seq = state[N.seq];
    const now = this.now();
    this.view.build(this.model, now);
    this.panel.scene(scene?.name);
    for (const [path, st] of this.model.objects) {
      if (st[N.sound]?.[N.playing] && !this.clockHeld) this.startSound(path, now - st[N.sound][N.since]);
    }
    this.renderAd();
    this.quitScreen(this.model.quit);
    this.nowPlaying();
    if (this.local) this.warmSounds(this.model);
  }

  // Every clip of the scene made ready while the page is idle, a few at a time: a sound
  // then starts in the frame of its effect, with no file to fetch and nothing to make.
  warmSounds(model) {
    const clips = [...model.clips.values()];
    const idle = window.requestIdleCallback || (f => setTimeout(() => f({ timeRemaining: () => 8 }), 30));
    const next = deadline => {
      if (this.model !== model) return;  // another scene came meanwhile
      do this.audio.buffer(clips.shift());
      while (clips.length && deadline.timeRemaining() > 8);
      if (clips.length) idle(next);
    };
    if (clips.length) idle(next);
  }

  // An effect that begins a row of the timeline; what it changed comes in the delta.
  onEffect(e) {
    this.setClock(e.t);
    this.panel.effect(e);
    if (this.model && e.seq > this.rowSeq) this.rowSeq = e.seq;
  }

  // Effects from..seq, each the same as the last row and changing nothing shown (or
  // repeating it in its frame), were counted on that row (docs/serve-api.md).
  onFold(f) {
    this.setClock(f.t);
    if (!this.model) { this.panel.fold(f.seq - f.from + 1, f.t); return; }
    if (f.seq <= this.rowSeq) return;  // already in the snapshot
    this.panel.fold(f.seq - Math.max(f.from, this.rowSeq + 1) + 1, f.t);
    this.rowSeq = f.seq;
  }

  // What the effects from..seq changed (docs/serve-api.md): the model takes it, and the
  // stage and the sounds follow what it names.
  onDelta(d) {
    this.setClock(d[N.t]);
    if (!this.model || d[N.seq] <= this.seq) return;  // already in the snapshot
    if (d[N.from] > this.seq + 1) {
      // A gap: start again from a fresh snapshot rather than show a wrong state.
      this.panel.note(`missed effects ${this.seq + 1}..${d[N.from] - 1}; joining again`);
      this.connect();
      return;
    }
    this.seq = d[N.seq];
    const m = this.model;
    m.apply(d);
    this.view.apply(d);
    for (const p of d[N.gone] || []) this.audio.stopUnder(p);
    const objects = d[N.objects];
    for (const path in objects) {
      const s = objects[path][N.sound];
      if (s?.[N.playing] === true) this.startSound(path, 0);
      else if (s?.[N.playing] === false) this.audio.stop(path);
      else if (s && (N.volume in s || N.pitch in s)) {
        const now = m.get(path)[N.sound];
        this.audio.setVolume(path, now[N.volume]);
        this.audio.setPitch(path, now[N.pitch]);
      }
    }
    if (N.ad in d) { this.renderAd(); this.nowPlaying(); }
    if (d[N.quit]) this.quitScreen(true);
  }

  onInput(i) {
    this.inputs.push(i);
    this.panel.input(i);
    this.rewind?.touched();
    this.share?.landed(i);
  }

  startSound(path, offset) {
    const snd = this.model.get(path)?.[N.sound];
    const clip = snd && this.model.clips.get(snd[N.clip]);
    if (!clip) return;
    this.audio.play(path, clip, { volume: snd[N.volume] ?? 1, pitch: snd[N.pitch] ?? 1, loop: !!snd[N.loop], offset: Math.max(0, offset) });
  }

  renderAd() {
    const box = document.getElementById('ad');
    const shown = !!this.model?.ad;
    const was = !box.hidden;
    box.hidden = !shown;
    box.querySelector('.ad-unit').textContent = this.model?.ad ? `unit ${this.model.ad[N.unit]}` : '';
    if (shown === was) return;
    // A modal: while it is up the rest of the page is inert (no focus, no keys, no
    // pointer); its close button takes the focus and gives it back when it goes. Moving
    // the focus lays the page out, so it is done in a task of its own once the frame that
    // shows or hides the box is drawn: meanwhile the box covers the stage as it comes up
    // (Tab stays on its button), and the stage takes touches as soon as it is gone.
    afterNextFrame(() => this.adModal(shown));
  }

  adModal(shown) {
    const box = document.getElementById('ad');
    if (box.hidden === shown) return;  // it changed again meanwhile
    // The stage is not made inert: that would restyle every object on it, twice for each
    // advertisement, in the frames around a touch. Under the box it takes no pointer, its
    // keys are dropped while the box is up (Touch.key), Tab stays on the box, and
    // assistive technology is told to skip it.
    for (let el = box; el && el !== document.body; el = el.parentElement) {
      for (const sib of el.parentElement.children) {
        if (sib === el || sib.tagName === 'SCRIPT') continue;
        if (sib !== this.stage) sib.inert = shown;
        else if (shown) sib.setAttribute('aria-hidden', 'true');
        else sib.removeAttribute('aria-hidden');
      }
    }
    if (shown) {
      if (!box.contains(document.activeElement)) this.focusBeforeAd = document.activeElement;
      box.querySelector('.ad-close').focus({ preventScroll: true });
    } else {
      this.focusBeforeAd?.focus?.({ preventScroll: true });
      this.focusBeforeAd = null;
    }
  }

  async closeAd() {
    if (this.local) { this.local.touch('ad'); return; }
    const r = await fetch('/api/ad/close', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    if (!r.ok) this.panel.note(`closing the advertisement: ${(await r.json().catch(() => ({}))).error || r.status}`);
  }

  caption(text, seconds) {
    const el = document.getElementById('caption');
    el.textContent = text;
    el.hidden = !text;
    clearTimeout(this.captionTimer);
    this.captionTimer = setTimeout(() => { el.hidden = true; }, Math.max(1500, seconds * 1000 + 400));
  }

  nowPlaying() {
    const list = this.audio.playing().map(p => p.clip);
    const text = list.length ? list.join(' · ') : 'nothing';
    // Written only when it changed: each write lays the page out again.
    const np = document.querySelector('#now-playing .np-list');
    if (np.textContent !== text) np.textContent = text;
    // One thing at a time: not over the advertisement, whose close turns the sound on too.
    const hint = document.getElementById('sound-hint');
    const off = !this.audio.suspended || !!this.model?.ad;
    if (hint.hidden !== off) hint.hidden = off;
  }

  tick() {
    this.panel.time(this.now());
    this.nowPlaying();
  }
}

const app = new App();
window.toysim = app;
