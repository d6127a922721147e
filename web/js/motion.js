// The stand-in motions of animation states: keyframes made from a state's motion, run as
// animations of the browser on the object's motion wrapper, with its colour flash.

import { css } from './sprite.js';

// The keyframes and easing of a stand-in motion, or null for a kind without one.
export function motionFrames(m) {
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

export class Motions {
  // drawn(n): whether the node is drawn (the stage tree knows).
  constructor(drawn) {
    this.drawn = drawn;
    this.moving = new Set();  // nodes with a stand-in motion under way (none runs while hidden)
  }

  // Every motion stops: the scene that had them is going.
  clear() {
    for (const n of this.moving) this.stopAnimations(n);
    this.moving.clear();
  }

  forget(n) {
    this.stopAnimations(n);
    n.playing = null;
    this.moving.delete(n);
  }

  // Plays the stand-in motion of `state` on the node, `offset` seconds in.
  play(n, state, offset = 0) {
    this.end(n);
    n.el.dataset.anim = state || '';
    const m = state ? n.states.get(state) : null;
    const motion = m && motionFrames(m);
    if (!motion) return;  // a resting state, or one without a stand-in
    n.el.dataset.motion = m.kind;
    n.playing = { m, ...motion };
    n.motionSince = document.timeline.currentTime - Math.max(0, offset * 1000);
    this.moving.add(n);
    this.hold(n);
  }

  // The motions in `el` (just shown or hidden) run or stop as it is drawn now.
  holdIn(el) {
    for (const m of this.moving) if (el.contains(m.el)) this.hold(m);
  }

  // The motion under way stops and what an ended one left is undone, or `keep`, the
  // frame a motion ends on, is left as the object's own style (no transform for one that
  // ends where it started: a transform, even one that changes nothing, makes a layer).
  end(n, keep = {}) {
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
  hold(n) {
    const p = n.playing;
    if (!p) { this.moving.delete(n); return; }
    if (!this.drawn(n)) { this.stopAnimations(n); return; }
    if (n.anim) return;
    const { m, frames, easing } = p;
    const duration = Math.max(1, (m.duration || 0.5) * 1000);
    const t = document.timeline.currentTime - n.motionSince;
    if (!m.loop && t >= duration) { this.end(n, frames.at(-1)); return; }
    const opts = { duration, iterations: m.loop ? Infinity : 1, fill: 'forwards', easing };
    const anim = n.anim = n.motion.animate(frames, opts);
    anim.currentTime = t;
    anim.onfinish = () => { if (n.anim === anim) this.end(n, frames.at(-1)); };
    if (m.color) {
      // The flash blends only while it plays: a blend layer on every face that can
      // flash would cost each frame of the page.
      n.flashOf().classList.add('flashing');
      n.flash.style.background = css(m.color);
      const flashFrames = m.kind === 'blink'
        ? frames.map(f => ({ ...f, opacity: f.opacity === 1 ? 0.85 : 0 }))
        : [{ opacity: 0.7 }, { opacity: 0.7, offset: 0.8 }, { opacity: 0 }];
      const flashAnim = n.flashAnim = n.flash.animate(flashFrames, { ...opts, fill: 'none' });
      flashAnim.currentTime = t;
      flashAnim.onfinish = () => { if (n.flashAnim === flashAnim) { n.flashAnim = null; n.flash.classList.remove('flashing'); } };
    }
  }
}
