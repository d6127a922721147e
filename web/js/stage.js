// The stage tree: one positioned element per scene object, nested as the tree is, in the
// scene's 1080 x 1920 units (the stage is scaled to the phone as a whole). Each object
// element holds a motion wrapper (animation-state stand-ins move it and its children), a
// face (the image's sprite, drawn by sprite.js), a text, and effects (effects.js). Only
// objects whose image catches touches take the pointer.

import { N } from './names.js';

// One scene object on the page. Every member is here from the start; the parts most
// objects never have (label, flash, text, effects layer, slider) stay null until needed.
export class Node {
  constructor(path, parentEl) {
    this.path = path;
    this.el = document.createElement('div');
    this.el.className = 'obj';
    this.el.dataset.path = path;
    this.motion = document.createElement('div');
    this.motion.className = 'motion';
    this.face = document.createElement('div');
    this.face.className = 'face';
    this.shape = document.createElement('div');
    this.shape.className = 'shape';
    this.face.append(this.shape);
    this.motion.append(this.face);
    this.el.append(this.motion);
    parentEl.append(this.el);
    this.label = null;      // the sprite's label, in the shape
    this.flash = null;      // the colour flash of an animation state, over the face
    this.text = null;       // a text display, above the face
    this.fx = null;         // the effects' layer, above the text
    this.slider = null;     // {fill, handle} of a slider's track
    this.art = null;        // the sprite's picture (an <img> of the picture pool)
    this.types = new Set();
    this.components = {};   // type -> the first component of that type
    this.states = new Map();  // animation state -> its stand-in motion, or null
    this.layout = { x: 0, y: 0, w: 0, h: 0, rotation: 0, scale: 1 };
    // The motion under way (motion.js): its keyframes, its browser animations, its start.
    this.playing = null;
    this.anim = null;
    this.flashAnim = null;
    this.motionSince = 0;
    // Lightning (effects.js): the bolts' drawing, until when they strike, and whether the
    // effect was drawn at the last strike's check (drawn anew, it strikes).
    this.boltSvg = null;
    this.boltLines = null;
    this.strikeUntil = 0;
    this.struck = false;
  }

  setLayout(l) {
    this.layout = { x: l.x || 0, y: l.y || 0, w: l.w || 0, h: l.h || 0, rotation: l.rotation || 0, scale: l.scale ?? 1 };
    Object.assign(this.el.style, { left: `${this.layout.x}px`, top: `${this.layout.y}px`,
                                   width: `${this.layout.w}px`, height: `${this.layout.h}px` });
  }

  // The parts made when first needed, each in its place: the label in the shape, the
  // flash over the picture, then the text and the effects above it (a slider's track last).
  labelOf() {
    if (!this.label) { this.label = document.createElement('span'); this.label.className = 'label'; this.shape.append(this.label); }
    return this.label;
  }

  flashOf() {
    // Under the label, over the picture.
    if (!this.flash) { this.flash = document.createElement('div'); this.flash.className = 'tint-flash'; this.face.insertBefore(this.flash, this.shape); }
    return this.flash;
  }

  textOf() {
    if (!this.text) { this.text = document.createElement('div'); this.text.className = 'text'; this.face.after(this.text); }
    return this.text;
  }

  fxOf() {
    if (!this.fx) { this.fx = document.createElement('div'); this.fx.className = 'fx'; (this.text || this.face).after(this.fx); }
    return this.fx;
  }

  // Whether the object can flash a colour: one of its states' motions is tinted.
  get flashes() { return [...this.states.values()].some(m => m?.color); }
}

export class Stage {
  constructor(el) {
    this.el = el;
    this.nodes = new Map();  // path -> Node
  }

  clear() {
    this.nodes.clear();
    this.el.replaceChildren();
    this.el.classList.remove('bloom');
  }

  // An object of the scene's description and everything under it.
  make(o, parentEl = this.el) {
    const n = this.node(o.path, parentEl);
    n.setLayout(o.layout || {});
    for (const c of o.components || []) {
      n.types.add(c.type);
      n.components[c.type] = n.components[c.type] || c;
      if (c.type === 'AnimationPlayer') for (const s of c.states || []) n.states.set(s.name, s.motion || null);
    }
    if (n.types.has('Slider')) this.makeSlider(n);
    let sorts = n.types.has('SpriteRenderer');
    for (const ch of o.children || []) if (this.make(ch, n.motion).el.classList.contains('sorts')) sorts = true;
    // A sprite's order sorts it among the sprites of the whole scene: what it is in does
    // not keep its drawing to itself (see .sorts in the style sheet).
    if (sorts) n.el.classList.add('sorts');
    return n;
  }

  node(path, parentEl) {
    const n = new Node(path, parentEl);
    this.nodes.set(path, n);
    return n;
  }

  // An object made at run time: it fills its parent, as an object without a layout does.
  ensure(path) {
    let n = this.nodes.get(path);
    if (n) return n;
    const slash = path.lastIndexOf('/');
    const parent = slash < 0 ? null : this.ensure(path.slice(0, slash));
    n = this.node(path, parent ? parent.motion : this.el);
    n.setLayout({ w: parent ? parent.layout.w : 1080, h: parent ? parent.layout.h : 1920 });
    return n;
  }

  // The nodes at `path` and under it, the deepest last.
  under(path) {
    const out = [];
    for (const [p, n] of this.nodes) if (p === path || p.startsWith(path + '/')) out.push(n);
    return out;
  }

  remove(path) {
    this.nodes.get(path)?.el.remove();
    for (const n of this.under(path)) this.nodes.delete(n.path);
  }

  makeSlider(n) {
    n.el.classList.add('slider');
    const track = document.createElement('div');
    track.className = 'slider-track';
    const fill = document.createElement('div');
    fill.className = 'slider-fill';
    const handle = document.createElement('div');
    handle.className = 'slider-handle';
    track.append(fill, handle);
    n.motion.append(track);
    n.slider = { fill, handle };
    n.el.style.setProperty('--knob', `${Math.max(16, Math.min(72, n.layout.h * 0.9))}px`);
  }

  // Where the node's box starts in stage units, from the layouts of it and what it is in
  // (rotations and scales aside).
  origin(n) {
    let x = 0, y = 0;
    for (let p = n.path; p; p = p.slice(0, Math.max(0, p.lastIndexOf('/')))) {
      const m = this.nodes.get(p);
      if (m) { x += m.layout.x; y += m.layout.y; }
      if (p.lastIndexOf('/') < 0) break;
    }
    return { x, y };
  }

  // Whether the object's element is drawn: neither it nor an element it is in is hidden.
  drawn(n) {
    for (let el = n.el; el && el !== this.el; el = el.parentElement) if (el.hidden) return false;
    return true;
  }

  // True when the shown flag changed.
  setShown(n, shown) {
    if (n.el.hidden === !shown) return false;
    n.el.hidden = !shown;
    return true;
  }

  renderButton(n, st) {
    if (!n.types.has('Button')) return;
    const off = st[N.enabled] === false || st[N.interactable] === false;
    n.el.classList.toggle('button-off', off);
    n.el.setAttribute('aria-disabled', off ? 'true' : 'false');
  }

  renderSlider(n, st) {
    if (!n.slider) return;
    const c = n.components.Slider || {};
    const lo = c.minValue ?? 0, hi = c.maxValue ?? 1;
    const v = st[N.slider] ?? c.value ?? 0;
    const f = hi === lo ? 0 : Math.min(1, Math.max(0, (v - lo) / (hi - lo)));
    n.slider.fill.style.width = `${f * 100}%`;
    n.slider.handle.style.left = `${f * 100}%`;
    n.el.dataset.value = String(v);
  }

  renderOrder(n, st) {
    if (st[N.order] !== undefined) n.el.style.zIndex = String(st[N.order]);
  }

  applyTransform(n, st) {
    const s = st?.[N.scale];
    const sx = Array.isArray(s) ? s[0] : 1, sy = Array.isArray(s) ? s[1] : 1;
    const l = n.layout;
    // An untransformed object gets no transform at all: each one would be a layer of
    // its own that every hit test, layout and paint of the page walks through.
    const r = l.rotation || 0, kx = l.scale * sx, ky = l.scale * sy;
    n.el.style.transform = r === 0 && kx === 1 && ky === 1 ? '' : `rotate(${r}deg) scale(${kx}, ${ky})`;
  }

  renderBloom(on) { this.el.classList.toggle('bloom', !!on); }
}
