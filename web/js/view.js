// Draws a scene and follows each frame's delta of its state (docs/serve-api.md): the
// stage tree (stage.js) with each object's sprite (sprite.js), text (text.js), motion
// (motion.js) and effects (effects.js). The page hands it the scene's model and each
// delta; it draws, the page plays the sounds.

import { Effects } from './effects.js';
import { Motions } from './motion.js';
import { N } from './names.js';
import { Sprites } from './sprite.js';
import { Stage } from './stage.js';
import { Texts, afterNextFrame } from './text.js';

export { afterNextFrame };

export class View {
  constructor(stage, { rasterPictures = false } = {}) {
    this.model = null;
    this.tree = new Stage(stage);
    this.sprites = new Sprites({ rasterPictures });
    this.texts = new Texts();
    this.motions = new Motions(n => this.tree.drawn(n));
    this.effects = new Effects(this.tree);
  }

  // What the browser tests look at: path -> node, the nodes whose motion is under way.
  get nodes() { return this.tree.nodes; }
  get moving() { return this.motions.moving; }
  decodeAhead(model) { this.sprites.decodeAhead(model, this.tree.nodes.keys()); }

  // Draws the model's scene; motions and particles already under way `now` (game time)
  // go on from where they are.
  build(model, now = 0) {
    this.clear();
    this.model = model;
    this.effects.model = model;
    const scene = model.scene;
    if (!scene) return;
    for (const o of scene.objects || []) this.make(o);
    for (const o of scene.kept || []) this.make(o);
    // Objects made at run time before this page joined.
    for (const [path, st] of model.objects) if (st[N.created] && !this.nodes.has(path)) this.tree.ensure(path);
    this.decodeAhead(model);
    for (const path of this.nodes.keys()) this.renderAll(path);
    this.tree.renderBloom(model.bloom);
    this.effects.start();
    for (const [path, st] of model.objects) {
      if (st[N.anim]) this.playMotion(path, now - st[N.anim][N.since]);
      if (st[N.particles]?.[N.playing]) this.startParticles(path);
    }
  }

  // The scene goes: its motions, bursts and emitters stop, its pictures and boxes are let
  // go, so that nothing of it outlives it (an animation holds its element, and the
  // element its whole tree, for as long as it runs).
  clear() {
    this.motions.clear();
    this.effects.clear();
    this.texts.clear();
    this.sprites.clear(this.tree.nodes.values());
    this.tree.clear();
  }

  make(o) {
    const n = this.tree.make(o);
    // An object that can flash has its flash from the start, masked by its picture as
    // the picture is set: making it and fetching the mask's image in the frame of the
    // touch that starts the flash held that frame up.
    for (const m of this.tree.under(o.path)) if (m.flashes) m.flashOf();
    return n;
  }

  // A frame's delta, once the model has taken it.
  apply(d) {
    for (const p of d[N.gone] || []) this.remove(p);
    const objects = d[N.objects];
    for (const path in objects) {
      const o = objects[path];
      if (o[N.created]) {
        this.tree.ensure(path);
        this.renderAll(path);
      } else {
        if (N.shown in o) this.renderShown(path);
        if (N.sprite in o || N.color in o || N.catches in o) { this.tree.ensure(path); this.renderImage(path); }
        if (N.text in o) { this.tree.ensure(path); this.renderText(path); }
        if (N.enabled in o || N.interactable in o) this.withNode(path, (n, st) => this.tree.renderButton(n, st));
        if (N.slider in o) this.withNode(path, (n, st) => this.tree.renderSlider(n, st));
        if (N.order in o) this.withNode(path, (n, st) => this.tree.renderOrder(n, st));
        if (N.lightning in o) this.withNode(path, (n, st) => this.effects.renderLightning(n, st, true));
        if (N.scale in o) this.withNode(path, (n, st) => this.tree.applyTransform(n, st));
      }
      if (o[N.anim]) { this.playMotion(path, 0); this.withNode(path, n => this.effects.strikeAgain(n)); }
      const pt = o[N.particles];
      if (pt && N.playing in pt) {
        if (pt[N.playing]) this.startParticles(path); else this.stopParticles(path);
      }
    }
    if (N.bloom in d) this.tree.renderBloom(this.model.bloom);
  }

  // A moment shown again (a rewind): each object's motion at its moment in its state and
  // its burst of particles at its age, at game time `now`, all held still; no emitter or
  // bolt is drawn anew until the next build.
  holdAt(now) {
    this.effects.hold();
    for (const [path, st] of this.model.objects) {
      const n = this.nodes.get(path);
      if (!n) continue;
      const anim = st[N.anim];
      if (anim || n.playing || n.el.dataset.anim) this.motions.play(n, anim?.[N.state], anim ? now - anim[N.since] : 0);
      n.anim?.pause();
      n.flashAnim?.pause();
      this.effects.holdAt(n, st, now);
    }
  }

  // Text stays at least 12 CSS px however small the stage is drawn at `scale`.
  setScale(scale) {
    this.tree.el.style.setProperty('--touch', `${44 / scale}px`);
    const least = 12 / scale;
    if (Math.abs(least - this.texts.least) <= 0.01) return;
    this.texts.least = least;
    if (this.model) for (const p of this.nodes.keys()) { this.renderImage(p); this.renderText(p); }
  }

  withNode(path, f) {
    const n = this.nodes.get(path);
    if (n) f(n, this.model.get(path) || {});
  }

  remove(path) {
    for (const n of this.tree.under(path)) {
      this.effects.forget(n);
      this.motions.forget(n);
      this.texts.forget(n);
      this.sprites.release(n);
    }
    this.tree.remove(path);
  }

  renderAll(path) {
    const n = this.nodes.get(path);
    if (!n) return;
    const st = this.model.get(path) || {};
    this.renderShown(path);
    this.renderImage(path);
    this.renderText(path);
    this.tree.renderButton(n, st);
    this.tree.renderSlider(n, st);
    this.effects.renderLightning(n, st);
    this.tree.renderOrder(n, st);
    this.tree.applyTransform(n, st);
  }

  renderShown(path) {
    this.withNode(path, (n, st) => { if (this.tree.setShown(n, st[N.shown] !== false)) this.motions.holdIn(n.el); });
  }

  renderImage(path) {
    this.withNode(path, (n, st) => {
      if (!this.sprites.render(n, st, this.model.sprites)) return;
      const sprite = st[N.sprite] ? this.model.sprites.get(st[N.sprite]) : null;
      this.texts.renderLabel(n, sprite?.label || '', sprite?.shape, n.shape.classList.contains('squarish'));
    });
  }

  renderText(path) { this.withNode(path, (n, st) => this.texts.renderText(n, st)); }

  playMotion(path, offset = 0) { this.withNode(path, (n, st) => this.motions.play(n, st[N.anim]?.[N.state], offset)); }
  startParticles(path) { this.withNode(path, n => this.effects.startParticles(n)); }
  stopParticles(path) { this.withNode(path, n => this.effects.stopParticles(n)); }
}
