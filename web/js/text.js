// Text on the stage: a sprite's label and an object's text display, sized to fit their
// boxes and never smaller than what stays readable on the screen.

import { N } from './names.js';

// Runs `f` in a task of its own once the next frame has been drawn.
export const afterNextFrame = f => requestAnimationFrame(() => setTimeout(f, 0));

// A font size at which `text` fits a w x h box, wrapping between words: the longest word
// fits the width, the lines the height; at most `largest`.
// `least` is the smallest size that stays readable on the screen, in stage units.
export function fitFont(text, w, h, largest, least = 12) {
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

export class Texts {
  constructor() {
    this.least = 12;  // stage units for 12 CSS px, set when the stage is scaled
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
      shrinkAllToFit(items, this.least);
    });
  }

  clear() {
    this.fitter.disconnect();
    this.unfitted.clear();
  }

  forget(n) {
    for (const box of [n.shape, n.text]) if (box) { this.fitter.unobserve(box); this.unfitted.delete(box); }
  }

  fitLater(el, box) {
    if (this.unfitted.has(box)) return;
    this.unfitted.set(box, { el, box });
    this.fitter.observe(box);
  }

  // A sprite's label over its face, on its plate (the style sheet's); in a diamond it
  // keeps to the diamond's inscribed box, under a squarish picture (`foot`) to its foot.
  renderLabel(n, label, shape, foot) {
    if (!label && !n.label) return;
    const el = n.labelOf();
    el.textContent = label;
    const k = shape === 'diamond' ? 0.55 : 0.9;
    const { w, h } = n.layout, m = Math.min(w, h);
    const size = fitFont(label, w * k, h * (foot ? 0.3 : k), Math.min(m * 0.3, 72), this.least);
    el.style.fontSize = `${size}px`;
    // A diamond's label wraps within its inscribed box, or as narrow as its longest word.
    const widest = Math.max(0, ...label.split(/\s+/).map(x => [...x].length));
    el.style.maxWidth = shape === 'diamond' ? `${Math.max(w * 0.62, widest * size * 0.7)}px` : '';
    if (label) this.fitLater(el, n.shape);
  }

  renderText(n, st) {
    const text = st[N.text];
    if (text === undefined || text === null) { if (n.text) n.text.hidden = true; return; }
    n.textOf().hidden = false;
    n.text.textContent = text;
    n.text.style.fontSize = `${fitFont(String(text), n.layout.w, n.layout.h, Math.min(n.layout.h * 0.45, 96), this.least)}px`;
    this.fitLater(n.text, n.text);
  }
}
