// Sprites: an image's face, its stand-in shape or its picture, tinted; the pictures a
// scene shows, decoded ahead and reused; the tint filters.

import { N } from './names.js';

const SVG = 'http://www.w3.org/2000/svg';

export function css(color, fallback = [1, 1, 1, 1]) {
  const c = Array.isArray(color) ? color : fallback;
  const ch = i => Math.round(Math.min(1, Math.max(0, c[i] ?? 1)) * 255);
  return `rgba(${ch(0)}, ${ch(1)}, ${ch(2)}, ${Math.min(1, Math.max(0, c[3] ?? 1))})`;
}

export function multiply(a, b) {
  const x = Array.isArray(a) ? a : [1, 1, 1, 1], y = Array.isArray(b) ? b : [1, 1, 1, 1];
  return [0, 1, 2, 3].map(i => (x[i] ?? 1) * (y[i] ?? 1));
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

export class Sprites {
  // rasterPictures: the static site carries each SVG picture as a PNG of it
  // (art/x.svg.png), which the browser decodes off its main thread; those are shown.
  constructor({ rasterPictures = false } = {}) {
    this.rasterPictures = rasterPictures;
    this.spare = new Map();  // url -> the scene's images of it that no object shows, decoded ahead
  }

  // The face of an image: whether it has one, whether it takes touches, its stand-in
  // shape, its colour and its picture. Returns the fill colour (for the label), or null
  // for an object without an image.
  render(n, st, sprites) {
    const hasImage = n.types.has('Image') || st[N.color] !== undefined || n.types.has('SpriteRenderer') || (st[N.sprite] ?? null) !== null;
    n.face.classList.toggle('on', hasImage);
    const catches = n.types.has('Image') && st[N.catches] !== false;
    n.el.classList.toggle('catcher', catches && !n.types.has('Slider'));
    // Only a control is announced and reached by Tab; an image that merely takes the
    // touches (a panel over the scene) is not, so no button sits inside another.
    const control = catches && [...n.types].some(t => /Button|Pointer|Press|Drag|Handle|Click/.test(t));
    if (control) { n.el.tabIndex = 0; n.el.setAttribute('role', 'button'); } else { n.el.removeAttribute('tabindex'); n.el.removeAttribute('role'); }
    if (!hasImage) return null;
    const sprite = st[N.sprite] ? sprites.get(st[N.sprite]) : null;
    const shape = sprite?.shape || 'rect';
    const color = multiply(sprite ? sprite.color : [1, 1, 1, 1], st[N.color]);
    const fill = css(color);
    const w = n.layout.w, h = n.layout.h, m = Math.min(w, h);
    n.shape.className = `shape shape-${shape}${sprite?.image && h >= w * 0.75 ? ' squarish' : ''}`;
    n.face.dataset.sprite = st[N.sprite] || '';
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
    this.renderPicture(n, sprite, st[N.color]);
    return color;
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
  decodeAhead(model, paths) {
    this.spare = new Map();
    if (!this.rasterPictures) return;
    const wanted = new Map([...model.sprites.values()].map(s => [this.pictureUrl(s), 0]));
    wanted.delete('');
    for (const path of paths) {
      const url = this.pictureUrl(model.sprites.get(model.get(path)?.[N.sprite]));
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

  // The scene's pictures go with it: the ones no object shows, and those of the objects.
  clear(nodes) {
    for (const n of nodes) this.release(n, false);
    this.spare = new Map();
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
  // are at most as many as the objects that ever show it at once), or, with `keep`
  // false, goes for good.
  release(n, keep = true) {
    const img = n.art;
    if (!img) return;
    n.art = null;
    img.remove();
    img.onload = img.onerror = null;
    img.style.filter = '';
    if (!keep || (img.complete && img.naturalWidth === 0)) return;  // one that could not be had is fetched anew next time
    const url = img.getAttribute('src');
    const list = this.spare.get(url);
    if (list) list.push(img); else this.spare.set(url, [img]);
  }

  renderPicture(n, sprite, tint) {
    const url = this.pictureUrl(sprite);
    n.face.dataset.image = sprite?.image || '';
    if (n.art && n.art.getAttribute('src') !== url) this.release(n);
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
      n.face.insertBefore(img, n.flash || n.shape);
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
}
