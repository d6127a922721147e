// Effects drawn over objects: bursts of particles from an emitter while it plays, and the
// bolts of a lightning effect.

import { css } from './sprite.js';
import { N } from './names.js';

const SVG = 'http://www.w3.org/2000/svg';
// A lightning effect strikes for this long when it is drawn anew, its colours are set or
// its object plays a state, then rests (its bolts and its glow's face go) until called again.
const STRIKE_MS = 2000;

export class Effects {
  constructor(tree) {
    this.tree = tree;
    this.drawn = n => tree.drawn(n);
    this.model = null;          // the scene's state (model.js)
    this.emitters = new Map();  // node -> interval id
    this.bursts = new Set();    // the bursts' animations under way
    this.bolts = new Set();     // nodes with a lightning effect
    this.boltTimer = null;
  }

  start() {
    if (!this.boltTimer) this.boltTimer = setInterval(() => this.drawBolts(), 90);
  }

  // Everything stops: the scene that had them is going.
  clear() {
    for (const id of this.emitters.values()) clearInterval(id);
    this.emitters.clear();
    for (const a of this.bursts) a.cancel();
    this.bursts.clear();
    this.bolts.clear();
  }

  forget(n) {
    this.stopParticles(n);
    this.bolts.delete(n);
  }

  // ---- particles -------------------------------------------------------------------

  startParticles(n) {
    const model = this.model;
    this.stopParticles(n);
    const burst = () => {
      if (!n.el.isConnected || !this.drawn(n)) return;  // sparks nobody sees
      const st = model.get(n.path) || {};
      const pt = st[N.particles] || {};
      const life = Math.min(2, Math.max(0.3, pt[N.lifetime] ?? 1)) / Math.max(0.1, pt[N.speed] ?? 1);
      const col = css(st[N.color] || [1, 0.85, 0.4, 1]);
      const reach = Math.max(60, Math.min(n.layout.w, n.layout.h) * 0.9);
      // A burst is one element, its sparks its shadows: as it grows from the centre and
      // fades they fly out, glowing. One element and one animation (one layer of the
      // page) for the burst, not one for each spark.
      const fx = n.fxOf();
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
      const a = p.animate([{ transform: 'scale(0.25)', opacity: 1 }, { transform: 'scale(1)', opacity: 0 }],
                          { duration: life * 1000, easing: 'ease-out' });
      this.bursts.add(a);
      a.onfinish = a.oncancel = () => { this.bursts.delete(a); p.remove(); };
    };
    burst();
    n.el.dataset.particles = 'on';
    // An emitter that does not loop bursts once per play: an explosion.
    if (n.components.ParticleEmitter?.loop === false) { this.blowAway(n); return; }
    this.emitters.set(n, setInterval(burst, 400));
  }

  // An explosion blows away the creature it bursts on, and a new one comes in its place:
  // the smallest drawn image with animation states, among what the emitter's parent
  // holds, whose box holds the burst's centre. Only its face moves, so its own states'
  // motions (a hit) go on as they are.
  blowAway(emitter) {
    if (!this.drawn(emitter)) return;
    const at = this.tree.origin(emitter);
    const cx = at.x + emitter.layout.w / 2, cy = at.y + emitter.layout.h / 2;
    const parent = emitter.path.slice(0, emitter.path.lastIndexOf('/'));
    let target = null;
    for (const n of this.tree.under(parent)) {
      if (n === emitter || !n.types.has('Image') || !n.types.has('AnimationPlayer') || !this.drawn(n)) continue;
      const o = this.tree.origin(n), { w, h } = n.layout;
      if (cx < o.x || cx > o.x + w || cy < o.y || cy > o.y + h) continue;
      if (!target || w * h < target.layout.w * target.layout.h) target = n;
    }
    if (!target) return;
    const a = target.face.animate([
      { transform: 'none', opacity: 1 },
      { transform: 'translate(0px, -320px) rotate(220deg) scale(0.3)', opacity: 0, offset: 0.35 },
      { transform: 'translate(0px, -120px) scale(0.6)', opacity: 0, offset: 0.6 },
      { transform: 'none', opacity: 1 },
    ], { duration: 1600, easing: 'ease-out' });
    this.bursts.add(a);
    a.onfinish = a.oncancel = () => this.bursts.delete(a);
  }

  // Held still (a rewind shows a moment): no emitter bursts, no burst goes on, the bolts
  // stay as they are drawn now.
  hold() {
    for (const id of this.emitters.values()) clearInterval(id);
    this.emitters.clear();
    for (const a of [...this.bursts]) a.cancel();
    clearInterval(this.boltTimer);
    this.boltTimer = null;
    this.drawBolts();
  }

  // The node's particles as they were at game time `now` (`st` its state then): a burst
  // at its age, held (a looping emitter bursts every 0.4 s), or none.
  holdAt(n, st, now) {
    const p = st[N.particles];
    if (!p?.[N.playing]) {
      if (n.el.dataset.particles === 'on') this.stopParticles(n);
      return;
    }
    const before = new Set(this.bursts);
    this.startParticles(n);
    clearInterval(this.emitters.get(n));
    this.emitters.delete(n);
    const once = n.components.ParticleEmitter?.loop === false;
    const age = Math.max(0, (once ? now - p[N.since] : (now - p[N.since]) % 0.4) * 1000);
    for (const a of this.bursts) {
      if (before.has(a)) continue;
      a.currentTime = age;
      a.pause();
    }
  }

  stopParticles(n) {
    const id = this.emitters.get(n);
    if (id !== undefined) clearInterval(id);
    this.emitters.delete(n);
    n.el.dataset.particles = 'off';
  }

  // ---- lightning -------------------------------------------------------------------

  // `called`: the scene set its colours just now.
  renderLightning(n, st, called = false) {
    if (!n.types.has('LightningEffect') && !st[N.lightning]) return;
    this.bolts.add(n);
    if (called) this.strike(n);
  }

  // Strikes again if the node is a lightning effect (its object played a state).
  strikeAgain(n) { if (this.bolts.has(n)) this.strike(n); }

  strike(n) {
    n.strikeUntil = performance.now() + STRIKE_MS;
    n.face.classList.remove('at-rest');
  }

  rest(n) {
    n.boltSvg?.remove();
    n.boltSvg = null;
    n.boltLines = null;
  }

  drawBolts() {
    const now = performance.now();
    for (const n of this.bolts) {
      if (!this.drawn(n)) { this.rest(n); n.struck = false; continue; }
      if (!n.struck) { n.struck = true; this.strike(n); }
      if (now > n.strikeUntil) {
        if (n.boltSvg || !n.face.classList.contains('at-rest')) { this.rest(n); n.face.classList.add('at-rest'); }
        continue;
      }
      const lt = this.model?.get(n.path)?.[N.lightning] || {};
      const c = n.components.LightningEffect || {};
      const main = css(lt[N.main] || c.mainColor), glow = css(lt[N.glow] || c.glowColor);
      if (!n.boltSvg) {
        n.boltSvg = document.createElementNS(SVG, 'svg');
        n.boltSvg.setAttribute('class', 'bolts');
        n.boltSvg.setAttribute('viewBox', `0 0 ${n.layout.w || 1} ${n.layout.h || 1}`);
        n.boltSvg.setAttribute('preserveAspectRatio', 'none');
        n.fxOf().append(n.boltSvg);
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
