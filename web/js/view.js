// Draws a scene: one positioned element per scene object, nested as the tree is, in the
// scene's 1080 x 1920 units (the stage is scaled to the phone as a whole). Each object
// element holds a motion wrapper (animation-state stand-ins move it and its children),
// a face (the image's sprite: its picture when it has one, else its stand-in shape, and
// its tint), a text, and effects (particles, lightning bolts). Only objects whose image
// catches touches take the pointer.

const SVG = 'http://www.w3.org/2000/svg';

function css(color, fallback = [1, 1, 1, 1]) {
  const c = Array.isArray(color) ? color : fallback;
  const ch = i => Math.round(Math.min(1, Math.max(0, c[i] ?? 1)) * 255);
  return `rgba(${ch(0)}, ${ch(1)}, ${ch(2)}, ${Math.min(1, Math.max(0, c[3] ?? 1))})`;
}

// Tints of pictures: one SVG colour-matrix filter per tint colour, made when first asked
// for. Multiplying in sRGB matches how a shape's fill is tinted. At most kMaxTints are
// kept; the oldest is dropped first (a scene has a handful).
const kMaxTints = 256;
const tints = new Map();  // key -> filter element
function tintFilter(color) {
  const c = [0, 1, 2, 3].map(i => Math.min(1, Math.max(0, Array.isArray(color) ? (color[i] ?? 1) : 1)));
  if (c.every(v => v === 1)) return 'none';
  const key = c.map(v => Math.round(v * 255)).join('-');
  const id = `tint-${key}`;
  if (!tints.has(key)) {
    let defs = document.getElementById('tint-defs');
    if (!defs) {
      const svg = document.createElementNS(SVG, 'svg');
      svg.setAttribute('aria-hidden', 'true');
      svg.style.cssText = 'position:absolute;width:0;height:0;overflow:hidden';
      defs = document.createElementNS(SVG, 'defs');
      defs.id = 'tint-defs';
      svg.append(defs);
      document.body.append(svg);
    }
    const f = document.createElementNS(SVG, 'filter');
    f.id = id;
    f.setAttribute('color-interpolation-filters', 'sRGB');
    const m = document.createElementNS(SVG, 'feColorMatrix');
    m.setAttribute('type', 'matrix');
    m.setAttribute('values', `${c[0]} 0 0 0 0  0 ${c[1]} 0 0 0  0 0 ${c[2]} 0 0  0 0 0 ${c[3]} 0`);
    f.append(m);
    defs.append(f);
    tints.set(key, f);
    if (tints.size > kMaxTints) {
      const [oldest, el] = tints.entries().next().value;
      el.remove();
      tints.delete(oldest);
    }
  }
  return `url(#${id})`;
}

function multiply(a, b) {
  const x = Array.isArray(a) ? a : [1, 1, 1, 1], y = Array.isArray(b) ? b : [1, 1, 1, 1];
  return [0, 1, 2, 3].map(i => (x[i] ?? 1) * (y[i] ?? 1));
}

// A font size at which `text` fits a w x h box, wrapping between words: the longest word
// fits the width, the lines the height; at most `largest`.
// `least` is the smallest size that stays readable on the screen, in stage units.
function fitFont(text, w, h, largest, least = 12) {
  largest = Math.max(least, largest);
  const words = text.split(/\s+/).filter(Boolean);
  if (!words.length) return largest;
  const widest = Math.max(...words.map(x => [...x].length));
  const chars = [...text].length;
  let size = Math.min(largest, (w * 0.9) / (widest * 0.7));
  // Shrink until the wrapped lines fit the height.
  for (let i = 0; i < 12; i++) {
    const perLine = Math.max(widest, Math.floor((w * 0.9) / (size * 0.7)));
    const lines = Math.ceil(chars / perLine);
    if (lines * size * 1.2 <= h * 0.95 || size <= least) break;
    size *= 0.85;
  }
  return Math.max(least, size);
}

// WCAG relative luminance of an sRGB colour (0..1 channels), and the contrast of two.
function luminance(c) {
  const lin = v => { v = Math.min(1, Math.max(0, v ?? 1)); return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}
const contrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// The keyframes and easing of a stand-in motion, or null for a kind without one.
function motionFrames(m) {
  const times = Math.max(1, m.times || 1);
  switch (m.kind) {
    case 'blink': {
      const frames = [];
      for (let i = 0; i < times; i++) {
        frames.push({ opacity: 1, offset: i / times, easing: 'step-end' });
        frames.push({ opacity: 0.15, offset: (i + 0.5) / times, easing: 'step-end' });
      }
      frames.push({ opacity: 1, offset: 1 });
      return { frames, easing: 'linear' };
    }
    case 'pulse': return { frames: [{ transform: 'scale(1)' }, { transform: `scale(${m.scale ?? 1.2})` }, { transform: 'scale(1)' }], easing: 'ease-in-out' };
    case 'move': {
      const [dx, dy] = m.by || [0, 0];
      return { frames: [{ transform: 'translate(0px, 0px)' }, { transform: `translate(${dx}px, ${dy}px)` }], easing: 'ease-in-out' };
    }
    case 'rotate': return { frames: [{ transform: 'rotate(0deg)' }, { transform: `rotate(${m.degrees ?? 360}deg)` }], easing: 'linear' };
    case 'fade': return { frames: [{ opacity: m.from ?? 1 }, { opacity: m.to ?? 0 }], easing: 'linear' };
    default: return null;
  }
}

// Runs `f` in a task of its own once the next frame has been drawn.
export const afterNextFrame = f => requestAnimationFrame(() => setTimeout(f, 0));

// The estimate of fitFont knows no glyph widths: once drawn, a text that still runs out
// of its box is shrunk (down to `least`) until it fits, in at most 8 steps. The texts
// are measured together, a step of all of them at a time. A step shrinks by as much as
// the text runs over (its width goes with the size, its wrapped height about with the
// square of it), so that most texts fit after one. The first step measures the layout
// the frame has just made; each further one waits for the next frame to be drawn, so
// that no frame lays the page out twice for it.
function shrinkAllToFit(items, least, step = 0) {
  if (!items.length || step >= 8) return;
  const range = document.createRange();
  const over = items.map(({ el, box }) => {
    const b = box.getBoundingClientRect();
    range.selectNodeContents(el);
    const r = range.getBoundingClientRect();
    const fits = r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
    return fits ? 0 : Math.min(b.width / Math.max(1, r.width), Math.sqrt(b.height / Math.max(1, r.height)));
  });
  const next = [];
  items.forEach((item, k) => {
    if (!over[k]) return;
    const size = parseFloat(item.el.style.fontSize) || 0;
    if (size <= least) return;
    const factor = Math.min(0.9, Math.max(0.5, over[k] * 0.97));
    item.el.style.fontSize = `${Math.max(least, size * factor)}px`;
    next.push(item);
  });
  if (next.length) afterNextFrame(() => shrinkAllToFit(next.filter(i => i.el.isConnected), least, step + 1));
}

export class View {
  // rasterPictures: the static site carries each SVG picture as a PNG of it
  // (art/x.svg.png), which the browser decodes off its main thread; those are shown.
  constructor(stage, { rasterPictures = false } = {}) {
    this.rasterPictures = rasterPictures;
    this.spare = new Map();  // the scene's pictures no object shows, decoded ahead
    this.stage = stage;
    this.nodes = new Map();  // path -> {el, motion, face, shape, label, text, fx, types, layout, states, ...}
    this.model = null;
    this.bolts = new Set();
    this.moving = new Set();  // nodes with a stand-in motion under way (none runs while hidden)
    this.emitters = new Map();  // path -> interval id
    this.boltTimer = null;
    this.minFont = 12;  // stage units for 12 CSS px, set when the stage is scaled
    // Texts to fit, by their box: a box is measured once the browser has laid it out
    // (a resize observer's first report, in the frame being made, before it is painted),
    // so that no change of the page waits for a layout of its own; a box not laid
    // out (a text that is off) is measured when it shows.
    this.unfitted = new Map();  // box -> {el, box}
    this.fitter = new ResizeObserver(entries => {
      const items = [];
      for (const { target, contentRect } of entries) {
        if (!contentRect.width || !contentRect.height) continue;  // not laid out: when it shows
        this.fitter.unobserve(target);
        const item = this.unfitted.get(target);
        this.unfitted.delete(target);
        if (item?.el.isConnected) items.push(item);
      }
      shrinkAllToFit(items, this.minFont);
    });
  }

  // Fits the label of node `n` or its text (`kind`), once it is laid out.
  fitLater(n, kind) {
    const el = kind === 'label' ? n.label : n.text, box = kind === 'label' ? n.shape : n.text;
    if (this.unfitted.has(box)) return;
    this.unfitted.set(box, { el, box });
    this.fitter.observe(box);
  }

  // ---- building --------------------------------------------------------------------

  build(model) {
    this.clear();
    this.model = model;
    const scene = model.scene;
    if (!scene) return;
    for (const o of scene.objects || []) this.make(o, this.stage);
    for (const o of scene.kept || []) this.make(o, this.stage);
    // Objects made at run time before this page joined.
    for (const [path, st] of model.objects) if (st.created && !this.nodes.has(path)) this.ensure(path);
    this.decodeAhead(model);
    for (const path of this.nodes.keys()) this.renderAll(path);
    this.renderBloom();
    if (!this.boltTimer) this.boltTimer = setInterval(() => this.drawBolts(), 90);
  }

  clear() {
    for (const id of this.emitters.values()) clearInterval(id);
    this.emitters.clear();
    this.bolts.clear();
    this.moving.clear();
    this.nodes.clear();
    this.fitter.disconnect();
    this.unfitted.clear();
    this.stage.replaceChildren();
    this.stage.classList.remove('bloom');
  }

  make(o, parentEl) {
    const n = this.element(o.path, parentEl);
    const l = o.layout || {};
    n.layout = { x: l.x || 0, y: l.y || 0, w: l.w || 0, h: l.h || 0, rotation: l.rotation || 0, scale: l.scale ?? 1 };
    Object.assign(n.el.style, { left: `${n.layout.x}px`, top: `${n.layout.y}px`, width: `${n.layout.w}px`, height: `${n.layout.h}px` });
    this.applyTransform(n);
    for (const c of o.components || []) {
      n.types.add(c.type);
      n.components[c.type] = n.components[c.type] || c;
      if (c.type === 'AnimationPlayer') for (const s of c.states || []) n.states.set(s.name, s.motion || null);
    }
    // An object that can flash has its flash from the start, masked by its picture as
    // the picture is set: making it and fetching the mask's image in the frame of the
    // touch that starts the flash held that frame up.
    if ([...n.states.values()].some(m => m?.color)) this.flashOf(n);
    if (n.types.has('Slider')) this.makeSlider(n);
    let sorts = n.types.has('SpriteRenderer');
    for (const ch of o.children || []) if (this.make(ch, n.motion).el.classList.contains('sorts')) sorts = true;
    // A sprite's order sorts it among the sprites of the whole scene: what it is in does
    // not keep its drawing to itself (see .sorts in the style sheet).
    if (sorts) n.el.classList.add('sorts');
    return n;
  }

  element(path, parentEl) {
    const el = document.createElement('div');
    el.className = 'obj';
    el.dataset.path = path;
    const motion = document.createElement('div');
    motion.className = 'motion';
    const face = document.createElement('div');
    face.className = 'face';
    const shape = document.createElement('div');
    shape.className = 'shape';
    face.append(shape);
    motion.append(face);
    el.append(motion);
    parentEl.append(el);
    // The label, the colour flash, the text and the effects' layer are made when first
    // needed: most objects have none of them, and every element of a shown object is
    // styled each time it shows.
    const n = { path, el, motion, face, shape, label: null, flash: null, text: null, fx: null, types: new Set(), components: {},
                states: new Map(), layout: { x: 0, y: 0, w: 0, h: 0, rotation: 0, scale: 1 }, anim: null, flashAnim: null, playing: null };
    this.nodes.set(path, n);
    return n;
  }

  // The parts made when first needed, each in its place: the label in the shape, the
  // flash over the face, then the text and the effects above it (a slider's track last).
  labelOf(n) {
    if (!n.label) { n.label = document.createElement('span'); n.label.className = 'label'; n.shape.append(n.label); }
    return n.label;
  }

  flashOf(n) {
    if (!n.flash) { n.flash = document.createElement('div'); n.flash.className = 'tint-flash'; n.face.append(n.flash); }
    return n.flash;
  }

  textOf(n) {
    if (!n.text) { n.text = document.createElement('div'); n.text.className = 'text'; n.face.after(n.text); }
    return n.text;
  }

  fxOf(n) {
    if (!n.fx) { n.fx = document.createElement('div'); n.fx.className = 'fx'; (n.text || n.face).after(n.fx); }
    return n.fx;
  }

  // An object made at run time: it fills its parent, as an object without a layout does.
  ensure(path) {
    let n = this.nodes.get(path);
    if (n) return n;
    const slash = path.lastIndexOf('/');
    const parent = slash < 0 ? null : this.ensure(path.slice(0, slash));
    n = this.element(path, parent ? parent.motion : this.stage);
    const w = parent ? parent.layout.w : 1080, h = parent ? parent.layout.h : 1920;
    n.layout = { x: 0, y: 0, w, h, rotation: 0, scale: 1 };
    Object.assign(n.el.style, { left: '0px', top: '0px', width: `${w}px`, height: `${h}px` });
    return n;
  }

  remove(path) {
    for (const p of [...this.nodes.keys()]) {
      if (p !== path && !p.startsWith(path + '/')) continue;
      this.stopParticles(p);
      this.bolts.delete(p);
      const n = this.nodes.get(p);
      this.moving.delete(n);
      for (const box of [n.shape, n.text]) if (box) { this.fitter.unobserve(box); this.unfitted.delete(box); }
      this.releasePicture(n);
      if (p === path) this.nodes.get(p).el.remove();
      this.nodes.delete(p);
    }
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

  // ---- state to elements -----------------------------------------------------------

  renderAll(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    this.renderShown(path);
    this.renderImage(path);
    this.renderText(path);
    this.renderButton(path);
    this.renderSlider(path);
    this.renderLightning(path);
    this.renderOrder(path);
    this.applyTransform(n);
  }

  renderShown(path) {
    const n = this.nodes.get(path);
    if (n) this.setShown(n, this.model.get(path)?.shown !== false);
  }

  setShown(n, shown) {
    if (n.el.hidden === !shown) return;
    n.el.hidden = !shown;
    for (const m of this.moving) if (n.el.contains(m.el)) this.holdMotion(m);
  }

  renderImage(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    const st = this.model.get(path) || {};
    const hasImage = n.types.has('Image') || st.color !== undefined || n.types.has('SpriteRenderer') || (st.sprite ?? null) !== null;
    n.face.classList.toggle('on', hasImage);
    const catches = n.types.has('Image') && st.catches !== false;
    n.el.classList.toggle('catcher', catches && !n.types.has('Slider'));
    // Only a control is announced and reached by Tab; an image that merely takes the
    // touches (a panel over the scene) is not, so no button sits inside another.
    const control = catches && [...n.types].some(t => /Button|Pointer|Press|Drag|Handle|Click/.test(t));
    if (control) { n.el.tabIndex = 0; n.el.setAttribute('role', 'button'); } else { n.el.removeAttribute('tabindex'); n.el.removeAttribute('role'); }
    if (!hasImage) return;
    const sprite = st.sprite ? this.model.sprites.get(st.sprite) : null;
    const shape = sprite?.shape || 'rect';
    const color = multiply(sprite ? sprite.color : [1, 1, 1, 1], st.color);
    const fill = css(color);
    const w = n.layout.w, h = n.layout.h, m = Math.min(w, h);
    n.shape.className = `shape shape-${shape}`;
    n.face.dataset.sprite = st.sprite || '';
    n.face.dataset.shape = shape;
    n.face.style.setProperty('--glow', css([color[0], color[1], color[2], 1]));
    n.shape.style.background = fill;
    n.shape.style.borderWidth = '';
    n.shape.style.borderColor = '';
    Object.assign(n.shape.style, { left: '0px', top: '0px', width: `${w}px`, height: `${h}px` });
    if (shape === 'circle' || shape === 'ring') {
      Object.assign(n.shape.style, { left: `${(w - m) / 2}px`, top: `${(h - m) / 2}px`, width: `${m}px`, height: `${m}px` });
    }
    if (shape === 'ring') {
      n.shape.style.borderWidth = `${Math.max(2, m * 0.12)}px`;
      n.shape.style.borderColor = fill;
    }
    if (shape === 'rounded') n.shape.style.setProperty('--round', `${Math.max(4, m * 0.18)}px`);
    const label = sprite?.label || '';
    if (label || n.label) {
      const el = this.labelOf(n);
      el.textContent = label;
      // White on a light fill is unreadable: such a label is drawn dark (contrast >= 4.5:1).
      el.classList.toggle('on-light', contrast(luminance(color), 1) < 4.5);
      el.style.fontSize = `${fitFont(label, w, h, Math.min(m * 0.32, 72), this.minFont)}px`;
      if (label) this.fitLater(n, 'label');
    }
    this.renderPicture(n, sprite, st.color);
  }

  // A sprite's picture, when it has one: drawn over the stand-in shape (which shows until
  // the picture has loaded), multiplied by the image's tint; the colour flashes of
  // animation states light only the picture's own pixels.
  pictureUrl(sprite) {
    if (!sprite?.image) return '';
    // A picture the page holds itself (a scene opened on this device).
    if (sprite.url?.startsWith('blob:')) return sprite.url;
    // The site's own copy, beside the page wherever the site is put.
    if (this.rasterPictures) return `scenes/${sprite.image.split('/').map(encodeURIComponent).join('/')}${sprite.image.endsWith('.svg') ? '.png' : ''}`;
    return sprite.url || `scenes/${sprite.image}`;
  }

  // Every picture of the scene fetched and decoded aside as the scene opens, so that a
  // gadget that appears later shows at once rather than holding up the frame it appears
  // in. Only a PNG is decoded aside (an SVG would be read on this thread, all at once).
  // The decoded images are the ones the objects show: an <img> given a new address, or a
  // new <img>, may fetch the picture again (the browser need not reuse the one it has) and
  // shows the stand-in meanwhile. Made for each picture: one image, or as many as the scene's
  // objects that start with it (a row of lights); kept until the next scene.
  decodeAhead(model) {
    this.spare = new Map();  // url -> images of it that no object shows
    if (!this.rasterPictures) return;
    const wanted = new Map([...model.sprites.values()].map(s => [this.pictureUrl(s), 0]));
    wanted.delete('');
    for (const path of this.nodes.keys()) {
      const url = this.pictureUrl(model.sprites.get(model.get(path)?.sprite));
      if (wanted.has(url)) wanted.set(url, wanted.get(url) + 1);
    }
    for (const [url, n] of wanted) {
      const list = [];
      for (let i = 0; i < Math.max(1, n); i++) {
        const img = this.newPicture(url);
        img.decode().catch(() => {});  // one that cannot be had shows its stand-in when used
        list.push(img);
      }
      this.spare.set(url, list);
    }
  }

  newPicture(url) {
    const img = new Image();
    img.className = 'art';
    img.alt = '';
    img.decoding = 'async';
    img.draggable = false;
    img.src = url;
    return img;
  }

  // The object's picture goes back among the spare ones (a scene's images of a picture
  // are at most as many as the objects that ever show it at once).
  releasePicture(n) {
    const img = n.art;
    if (!img) return;
    n.art = null;
    img.remove();
    img.onload = img.onerror = null;
    img.style.filter = '';
    if (img.complete && img.naturalWidth === 0) return;  // could not be had: fetched anew next time
    const url = img.getAttribute('src');
    const list = this.spare.get(url);
    if (list) list.push(img); else this.spare.set(url, [img]);
  }

  renderPicture(n, sprite, tint) {
    const url = this.pictureUrl(sprite);
    n.face.dataset.image = sprite?.image || '';
    if (n.art && n.art.getAttribute('src') !== url) this.releasePicture(n);
    if (!url) {
      n.shape.classList.remove('pictured');
      this.maskFlash(n);
      return;
    }
    if (!n.art) {
      const img = this.spare.get(url)?.pop() || this.newPicture(url);
      n.art = img;
      // The stand-in shows until the picture is there, and again if it cannot be had.
      img.onload = () => { if (n.art === img) n.shape.classList.add('pictured'); };
      img.onerror = () => { if (n.art === img) n.shape.classList.remove('pictured'); };
      n.face.insertBefore(img, n.shape);
    }
    n.shape.classList.toggle('pictured', n.art.complete && n.art.naturalWidth > 0);
    n.art.style.filter = tintFilter(tint);
    this.maskFlash(n);
  }

  // A colour flash lights only the picture's own pixels.
  maskFlash(n) {
    if (!n.flash) return;
    const url = n.art?.getAttribute('src');
    const mask = url ? `url("${url}")` : '';
    if (n.flash.style.maskImage !== mask) n.flash.style.maskImage = n.flash.style.webkitMaskImage = mask;
  }

  renderText(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    const st = this.model.get(path) || {};
    const has = st.text !== undefined && st.text !== null;
    if (!has) { if (n.text) n.text.hidden = true; return; }
    this.textOf(n).hidden = false;
    n.text.textContent = st.text;
    n.text.style.fontSize = `${fitFont(String(st.text), n.layout.w, n.layout.h, Math.min(n.layout.h * 0.45, 96), this.minFont)}px`;
    this.fitLater(n, 'text');
  }

  renderButton(path) {
    const n = this.nodes.get(path);
    if (!n || !n.types.has('Button')) return;
    const st = this.model.get(path) || {};
    const off = st.enabled === false || st.interactable === false;
    n.el.classList.toggle('button-off', off);
    n.el.setAttribute('aria-disabled', off ? 'true' : 'false');
  }

  renderSlider(path) {
    const n = this.nodes.get(path);
    if (!n?.slider) return;
    const c = n.components.Slider || {};
    const st = this.model.get(path) || {};
    const lo = c.minValue ?? 0, hi = c.maxValue ?? 1;
    const v = st.slider ?? c.value ?? 0;
    const f = hi === lo ? 0 : Math.min(1, Math.max(0, (v - lo) / (hi - lo)));
    n.slider.fill.style.width = `${f * 100}%`;
    n.slider.handle.style.left = `${f * 100}%`;
    n.el.dataset.value = String(v);
  }

  renderOrder(path) {
    const n = this.nodes.get(path);
    const order = this.model.get(path)?.order;
    if (n && order !== undefined) n.el.style.zIndex = String(order);
  }

  applyTransform(n) {
    const st = this.model?.get(n.path);
    const s = st?.scale;
    const sx = Array.isArray(s) ? s[0] : 1, sy = Array.isArray(s) ? s[1] : 1;
    const l = n.layout;
    // An untransformed object gets no transform at all: each one would be a layer of
    // its own that every hit test, layout and paint of the page walks through.
    const r = l.rotation || 0, kx = l.scale * sx, ky = l.scale * sy;
    n.el.style.transform = r === 0 && kx === 1 && ky === 1 ? '' : `rotate(${r}deg) scale(${kx}, ${ky})`;
  }

  renderBloom() { this.stage.classList.toggle('bloom', !!this.model.bloom); }

  // Whether the object's element is drawn: neither it nor an element it is in is hidden.
  drawn(n) {
    for (let el = n.el; el && el !== this.stage; el = el.parentElement) if (el.hidden) return false;
    return true;
  }

  // ---- animation-state stand-ins ---------------------------------------------------

  // Plays the stand-in motion of the object's current state, `offset` seconds in.
  playMotion(path, offset = 0) {
    const n = this.nodes.get(path);
    if (!n) return;
    this.endMotion(n);
    const state = this.model.get(path)?.anim?.state;
    n.el.dataset.anim = state || '';
    const m = state ? n.states.get(state) : null;
    const motion = m && motionFrames(m);
    if (!motion) return;  // a resting state, or one without a stand-in
    n.el.dataset.motion = m.kind;
    n.playing = { m, ...motion };
    n.motionSince = document.timeline.currentTime - Math.max(0, offset * 1000);
    this.moving.add(n);
    this.holdMotion(n);
  }

  // The motion under way stops and what an ended one left is undone, or `keep`, the
  // frame a motion ends on, is left as the object's own style (no transform for one that
  // ends where it started: a transform, even one that changes nothing, makes a layer).
  endMotion(n, keep = {}) {
    this.stopAnimations(n);
    n.playing = null;
    this.moving.delete(n);
    const still = /^(scale\(1\)|translate\(0px, 0px\)|rotate\(-?(0|360)deg\))$/.test(keep.transform ?? '');
    n.motion.style.transform = still ? '' : keep.transform ?? '';
    n.motion.style.opacity = keep.opacity ?? '';
  }

  stopAnimations(n) {
    n.anim?.cancel();
    n.flashAnim?.cancel();
    n.anim = n.flashAnim = null;
    n.flash?.classList.remove('flashing');
  }

  // A motion runs only while its object is drawn, as an animation of the browser; on a
  // hidden object there is none. Each animation of the page is a layer of its own while
  // it lasts, held or not, and stays one after it ends if it keeps its last frame: an
  // ended motion leaves that frame as the object's own style instead. A motion drawn
  // again goes on from where it would be by then, as if it had run all along.
  holdMotion(n) {
    const p = n.playing;
    if (!p) { this.moving.delete(n); return; }
    if (!this.drawn(n)) { this.stopAnimations(n); return; }
    if (n.anim) return;
    const { m, frames, easing } = p;
    const duration = Math.max(1, (m.duration || 0.5) * 1000);
    const t = document.timeline.currentTime - n.motionSince;
    if (!m.loop && t >= duration) { this.endMotion(n, frames.at(-1)); return; }
    const opts = { duration, iterations: m.loop ? Infinity : 1, fill: 'forwards', easing };
    const anim = n.anim = n.motion.animate(frames, opts);
    anim.currentTime = t;
    anim.onfinish = () => { if (n.anim === anim) this.endMotion(n, frames.at(-1)); };
    if (m.color) {
      // The flash blends only while it plays: a blend layer on every face that can
      // flash would cost each frame of the page.
      this.flashOf(n).classList.add('flashing');
      n.flash.style.background = css(m.color);
      const flashFrames = m.kind === 'blink'
        ? frames.map(f => ({ ...f, opacity: f.opacity === 1 ? 0.85 : 0 }))
        : [{ opacity: 0.7 }, { opacity: 0.7, offset: 0.8 }, { opacity: 0 }];
      const flashAnim = n.flashAnim = n.flash.animate(flashFrames, { ...opts, fill: 'none' });
      flashAnim.currentTime = t;
      flashAnim.onfinish = () => { if (n.flashAnim === flashAnim) { n.flashAnim = null; n.flash.classList.remove('flashing'); } };
    }
  }

  // ---- particles -------------------------------------------------------------------

  startParticles(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    this.stopParticles(path);
    const burst = () => {
      if (!n.el.isConnected || !this.drawn(n)) return;  // sparks nobody sees
      const pt = this.model.get(path)?.particles || {};
      const life = Math.min(2, Math.max(0.3, pt.lifetime ?? 1)) / Math.max(0.1, pt.speed ?? 1);
      const col = css(this.model.get(path)?.color || [1, 0.85, 0.4, 1]);
      const reach = Math.max(60, Math.min(n.layout.w, n.layout.h) * 0.9);
      // A burst is one element, its sparks its shadows: as it grows from the centre and
      // fades they fly out, glowing. One element and one animation (one layer of the
      // page) for the burst, not one for each spark.
      const fx = this.fxOf(n);
      fx.style.setProperty('--spark', col);
      const sparks = [];
      for (let i = 0; i < 14; i++) {
        const a = Math.random() * Math.PI * 2, d = reach * (0.5 + Math.random() * 0.5);
        const x = (Math.cos(a) * d).toFixed(1), y = (Math.sin(a) * d).toFixed(1);
        sparks.push(`${x}px ${y}px 2px 0 ${col}`, `${x}px ${y}px 12px 2px ${col}`);
      }
      const p = document.createElement('div');
      p.className = 'particle';
      p.style.boxShadow = sparks.join(', ');
      fx.append(p);
      p.animate([{ transform: 'scale(0.25)', opacity: 1 }, { transform: 'scale(1)', opacity: 0 }],
                { duration: life * 1000, easing: 'ease-out' }).onfinish = () => p.remove();
    };
    burst();
    n.el.dataset.particles = 'on';
    // An emitter that does not loop bursts once per play.
    if (n.components.ParticleEmitter?.loop === false) return;
    this.emitters.set(path, setInterval(burst, 400));
  }

  stopParticles(path) {
    const id = this.emitters.get(path);
    if (id !== undefined) clearInterval(id);
    this.emitters.delete(path);
    const n = this.nodes.get(path);
    if (n) n.el.dataset.particles = 'off';
  }

  // ---- lightning -------------------------------------------------------------------

  renderLightning(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    if (n.types.has('LightningEffect') || this.model.get(path)?.lightning) this.bolts.add(path);
  }

  drawBolts() {
    for (const path of this.bolts) {
      const n = this.nodes.get(path);
      if (!n) continue;
      const on = this.drawn(n);
      if (!on) { n.boltSvg?.remove(); n.boltSvg = null; n.boltLines = null; continue; }
      const st = this.model.get(path)?.lightning || {};
      const c = n.components.LightningEffect || {};
      const main = css(st.main || c.mainColor), glow = css(st.glow || c.glowColor);
      if (!n.boltSvg) {
        n.boltSvg = document.createElementNS(SVG, 'svg');
        n.boltSvg.setAttribute('class', 'bolts');
        n.boltSvg.setAttribute('viewBox', `0 0 ${n.layout.w || 1} ${n.layout.h || 1}`);
        n.boltSvg.setAttribute('preserveAspectRatio', 'none');
        this.fxOf(n).append(n.boltSvg);
      }
      const w = n.layout.w || 100, h = n.layout.h || 100;
      const bolts = [];
      for (let b = 0; b < 3; b++) {
        let x = w * (0.15 + Math.random() * 0.7), y = 0;
        const pts = [[x, y]];
        const steps = 9;
        for (let i = 1; i <= steps; i++) {
          y = (h * i) / steps;
          x = Math.min(w, Math.max(0, x + (Math.random() - 0.5) * w * 0.22));
          pts.push([x, y]);
        }
        bolts.push(pts.map(p => p.map(v => v.toFixed(1)).join(',')).join(' '));
      }
      const width = Math.max(3, Math.min(w, h) * 0.015);
      // The bolts' lines are made once and moved after: new elements each time would
      // have their style worked out anew 11 times a second.
      if (!n.boltLines) {
        n.boltLines = bolts.flatMap(() => {
          const g = document.createElementNS(SVG, 'polyline');
          g.setAttribute('fill', 'none');
          g.setAttribute('stroke-opacity', '0.45');
          g.setAttribute('stroke-linejoin', 'round');
          const m = g.cloneNode();
          m.setAttribute('stroke-opacity', '1');
          m.setAttribute('class', 'bolt');
          return [g, m];
        });
        n.boltSvg.replaceChildren(...n.boltLines);
      }
      bolts.forEach((points, b) => {
        const g = n.boltLines[2 * b], m = n.boltLines[2 * b + 1];
        for (const line of [g, m]) line.setAttribute('points', points);
        if (g.getAttribute('stroke') !== glow) g.setAttribute('stroke', glow);
        if (m.getAttribute('stroke') !== main) m.setAttribute('stroke', main);
        g.setAttribute('stroke-width', String(width * 4));
        m.setAttribute('stroke-width', String(width));
      });
      n.boltSvg.dataset.main = main;
      n.boltSvg.dataset.glow = glow;
    }
  }
}
