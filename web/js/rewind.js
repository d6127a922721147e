// Watching a play again, on the engine in the page (js/local.js): a control pauses the play
// and shows a scrubber over the scene's time since it loaded, marked with the touches that
// reached the engine. Each moment shown is the engine's state at that frame, from the
// states it kept (src/session/rewind.h): the page draws what differs from what it shows,
// motions and effects held at their moment, in silence, with the caption of the line being
// spoken. From any moment the person plays on: the engine replays the session up to it and
// drops the inputs after it, which an undo brings back while nothing new was touched.

import { N } from './names.js';

const STEP_KEYS = { ArrowLeft: -1, ArrowRight: 1 };

// An element with its properties (attributes where a string) and children.
export function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') e.className = v;
    else if (k in e && typeof v !== 'string') e[k] = v;
    else e.setAttribute(k, v);
  }
  e.append(...children);
  return e;
}

const seconds = t => `${t.toFixed(2)} s`;

export class Rewind {
  constructor(app) {
    this.app = app;
    this.range = null;     // the engine's kept time (PageSession::rewind_range)
    this.frame = null;     // the frame shown while paused, or null while playing
    this.wanted = null;    // the frame to show at the next animation frame
    this.time = 0;
    this.undoable = false;

    this.toggle = el('button', { type: 'button', id: 'rewind-toggle', 'aria-label': 'Rewind: pause and watch again', 'aria-pressed': 'false', title: 'Rewind' });
    // Drawn, not a character: a phone's fonts may lack the rewind sign.
    this.toggle.innerHTML = '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true" focusable="false">' +
      '<path d="M11 6v12l-8.5-6zM21 6v12l-8.5-6z" fill="currentColor"/></svg>';
    this.undoButton = el('button', { type: 'button', id: 'rewind-undo', hidden: true }, 'Undo');
    document.getElementById('panel-toggle').after(this.toggle, this.undoButton);
    this.toggle.addEventListener('click', () => (this.frame === null ? this.pause() : this.resume()));
    this.undoButton.addEventListener('click', () => this.undo());

    this.slider = el('input', { type: 'range', id: 'rewind-scrub', min: '0', max: '0', step: '1', value: '0', 'aria-label': 'Moment of the scene' });
    this.marks = el('div', { class: 'rewind-marks', 'aria-hidden': 'true' });
    this.label = el('span', { class: 'rewind-time', 'aria-live': 'off' });
    this.back = el('button', { type: 'button', class: 'rewind-step', 'aria-label': 'One frame back' }, '◀');
    this.forward = el('button', { type: 'button', class: 'rewind-step', 'aria-label': 'One frame forward' }, '▶');
    this.play = el('button', { type: 'button', class: 'rewind-play' }, 'Play from here');
    this.now = el('button', { type: 'button', class: 'rewind-now', 'aria-label': 'Back to now: play on from the end' }, 'Now');
    this.tools = el('div', { class: 'rewind-row rewind-tools' });
    this.note = el('div', { class: 'rewind-note', role: 'status' });
    this.bar = el('div', { id: 'rewind', role: 'region', 'aria-label': 'Rewind', hidden: true },
      el('div', { class: 'rewind-track' }, this.marks, this.slider),
      el('div', { class: 'rewind-row' }, this.back, this.label, this.forward, this.play),
      this.tools, this.note);
    this.tools.append(this.now);
    document.getElementById('phone').append(this.bar);
    // The bar grows with its note (a link to copy by hand): the stage makes room again.
    new ResizeObserver(() => this.fit()).observe(this.bar);

    this.slider.addEventListener('input', () => this.show(Number(this.slider.value)));
    this.back.addEventListener('click', () => this.show(this.frame - 1));
    this.forward.addEventListener('click', () => this.show(this.frame + 1));
    this.play.addEventListener('click', () => this.playFromHere());
    this.now.addEventListener('click', () => this.resume());
    document.addEventListener('keydown', e => {
      if (this.frame === null || !(e.key in STEP_KEYS) || e.target === this.slider || e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.target.closest?.('#panel')) return;
      e.preventDefault();
      this.show(this.frame + STEP_KEYS[e.key]);
    });
  }

  get paused() { return this.frame !== null; }
  get local() { return this.app.local; }

  // The toggle is there while the engine in the page runs.
  available(on) { this.toggle.hidden = !on; if (!on) this.setUndoable(false); }

  // Pauses the play and shows `frame` (the last one: the moment now).
  pause(frame = null) {
    const local = this.local;
    if (!local?.running || this.paused) return;
    local.hold(true);
    this.app.audio.stopAll();
    this.app.holdClock(true);
    this.range = JSON.parse(local.call('toysim_rewind_range', 'string'));
    if (!this.range) { local.hold(false); this.app.holdClock(false); return; }
    this.frame = this.range.last;
    this.setInert(true);
    this.bar.hidden = false;
    this.toggle.setAttribute('aria-pressed', 'true');
    this.drawMarks();
    this.slider.min = String(this.range.first);
    this.slider.max = String(this.range.last);
    this.note.textContent = this.range.fromLoad ? '' : 'The oldest moments of this scene are no longer kept.';
    this.fit();
    this.draw(frame ?? this.range.last, true);
    this.slider.focus({ preventScroll: true });
  }

  // While paused the stage is drawn smaller below the bar, so that the whole moment shows.
  fit() {
    if (!this.paused) return;
    const { phone, stage, view } = this.app;
    const top = this.bar.offsetHeight, h = phone.clientHeight;
    if (!h) return;
    const s = this.app.scale * Math.max(0.2, (h - top) / h);
    stage.style.transform = `translate(${(phone.clientWidth - 1080 * s) / 2}px, ${top}px) scale(${s})`;
    view.setScale(s);
  }

  // Plays on from the end, nothing dropped.
  resume() {
    if (!this.paused) return;
    this.leave();
    this.local.hold(false);
    this.local.begin();
  }

  leave() {
    this.frame = this.wanted = null;
    this.bar.hidden = true;
    this.toggle.setAttribute('aria-pressed', 'false');
    this.setInert(false);
    this.app.layout();
    this.app.holdClock(false);
    // The advertisement's box as the stage shows it again (App.renderAd makes it modal).
    document.getElementById('ad').hidden = true;
  }

  // From the moment shown the person plays on: the inputs after it go (once; an undo
  // brings them back while nothing new was touched).
  playFromHere() {
    if (!this.paused) return;
    if (this.frame >= this.range.last) { this.resume(); return; }
    const dropped = this.range.marks.filter(m => m[0] > this.frame).length;
    this.continuedAt = this.frame;
    const why = this.local.call('toysim_rewind_continue', 'string', ['number', 'string'], [this.frame, '/settings']);
    if (why) { this.note.textContent = `Cannot play on from here: ${why}`; return; }
    this.leave();
    this.local.hold(false);
    this.local.begin();
    this.setUndoable(true);
    this.undoButton.title = `Bring back what came after that moment (${dropped} input${dropped === 1 ? '' : 's'})`;
    this.undoButton.setAttribute('aria-label', `Undo: bring back the ${dropped} input${dropped === 1 ? '' : 's'} after that moment`);
  }

  // The session left by playing on comes back, paused at the moment it was left.
  undo() {
    if (!this.undoable || !this.local) return;
    const at = this.continuedAt;
    const why = this.local.call('toysim_rewind_undo', 'string');
    this.setUndoable(false);
    if (why) { this.app.panel.note(`undo: ${why}`); return; }
    // The stage shows the session that came back as it is now, in silence, then the moment
    // it was left.
    this.local.hold(true);
    this.app.holdClock(true);
    this.app.onSnapshot(JSON.parse(this.local.call('toysim_page_snapshot', 'string')));
    this.pause(at);
  }

  // An input reached the engine: once something new was touched there is no undo.
  touched() {
    if (!this.undoable || this.local.call('toysim_rewind_can_undo', 'number')) return;
    this.setUndoable(false);
  }

  setUndoable(on) {
    this.undoable = on;
    this.undoButton.hidden = !on;
    document.getElementById('app').classList.toggle('undoable', on);
  }

  setInert(on) {
    for (const id of ['stage', 'ad', 'caption-area', 'quit']) document.getElementById(id).inert = on;
  }

  drawMarks() {
    const { first, last, marks } = this.range;
    const span = Math.max(1, last - first);
    // One mark a pixel at most: a long session's touches share their marks.
    const seen = new Set();
    const frag = document.createDocumentFragment();
    for (const [frame, , input] of marks) {
      const at = Math.round(((frame - first) / span) * 1000) / 10;
      if (seen.has(at)) continue;
      seen.add(at);
      const m = el('span', { class: `rewind-mark${input.startsWith('drag') ? ' drag' : ''}` });
      m.style.left = `${at}%`;
      frag.append(m);
    }
    this.marks.replaceChildren(frag);
  }

  // The moment to show, drawn at the next animation frame (the latest asked wins).
  show(frame) {
    if (!this.paused) return;
    frame = Math.min(this.range.last, Math.max(this.range.first, Math.round(frame)));
    this.frame = frame;
    this.slider.value = String(frame);
    this.writeLabel();
    if (this.wanted !== null) { this.wanted = frame; return; }
    this.wanted = frame;
    requestAnimationFrame(() => {
      const f = this.wanted;
      this.wanted = null;
      if (this.paused && f !== null) this.draw(f);
    });
  }

  writeLabel() {
    const t = this.frameTime ?? this.range.to;
    const at = t - this.range.from, all = this.range.to - this.range.from;
    this.label.textContent = `${at.toFixed(2)} / ${seconds(all)}`;
    this.slider.setAttribute('aria-valuetext', `${seconds(at)} of ${seconds(all)}`);
  }

  // The engine's state at `frame`, drawn: what differs from what the stage shows, or the
  // whole state (`afresh`).
  draw(frame, afresh = false) {
    const change = JSON.parse(this.local.call('toysim_rewind_seek', 'string', ['number', 'number'], [frame, afresh ? 1 : 0]));
    if (!change) return;
    this.frame = change[N.frame];
    this.frameTime = change[N.time];
    this.slider.value = String(change[N.frame]);
    this.writeLabel();
    this.app.setClock(change[N.time]);
    this.app.panel.time(change[N.time]);
    this.apply(change, afresh);
    this.play.textContent = change[N.frame] >= this.range.last ? 'Play on' : 'Play from here';
  }

  apply(change, afresh) {
    const { model, view } = this.app;
    const changed = [];
    if (afresh) {
      for (const path of [...model.objects.keys()]) {
        if (path in change[N.objects]) continue;
        model.objects.delete(path);
        view.remove(path);
      }
    }
    for (const [path, st] of Object.entries(change[N.objects])) {
      if (st === null) {
        model.objects.delete(path);
        view.remove(path);
        continue;
      }
      const was = model.objects.get(path);
      if (afresh && was && JSON.stringify(was) === JSON.stringify(st)) continue;
      model.objects.set(path, st);
      changed.push(path);
    }
    for (const path of changed) {
      view.tree.ensure(path);
      view.renderAll(path);
    }
    model.ad = change[N.ad] || null;
    model.bloom = !!change[N.bloom];
    view.tree.renderBloom(model.bloom);
    const ad = document.getElementById('ad');
    ad.hidden = !model.ad;
    ad.querySelector('.ad-unit').textContent = model.ad ? `unit ${model.ad[N.unit]}` : '';
    view.holdAt(change[N.time]);
    this.caption(model);
  }

  // The line being spoken at the moment shown, as its caption.
  caption(model) {
    let text = '';
    for (const st of model.objects.values()) {
      if (!st[N.sound]?.[N.playing]) continue;
      const clip = model.clips.get(st[N.sound][N.clip]);
      if (clip?.sound === 'speech' && clip.text) text = clip.text;
    }
    clearTimeout(this.app.captionTimer);
    const c = document.getElementById('caption');
    c.textContent = text;
    c.hidden = !text;
  }
}
