// The state the page shows, folded from the effect stream the same way the server's
// snapshot is (src/app/state_snapshot.cpp): seeded from a snapshot, then every effect in
// order. apply() says what changed so the view and the audio layer can follow.

const APP_KINDS = new Set(['scene.load', 'app.framerate', 'app.quit']);

export class Model {
  constructor(scene, state) {
    this.scene = scene;          // the description (docs/serve-api.md)
    this.objects = new Map();    // path -> object state
    this.ad = state.ad || null;
    this.quit = !!state.quit;
    this.frameRate = state.frameRate ?? -1;
    this.seq = state.seq || 0;
    this.sprites = new Map((scene?.assets?.sprites || []).map(s => [s.name, s]));
    this.clips = new Map((scene?.assets?.clips || []).map(c => [c.name, c]));
    for (const [path, st] of Object.entries(state.objects || {})) this.objects.set(path, structuredClone(st));
  }

  get(path) { return this.objects.get(path); }

  at(path) {
    let st = this.objects.get(path);
    if (!st) { st = { shown: true }; this.objects.set(path, st); }
    return st;
  }

  // The object and all its ancestors shown.
  active(path) {
    for (;;) {
      const st = this.objects.get(path);
      if (st && st.shown === false) return false;
      const slash = path.lastIndexOf('/');
      if (slash < 0) return true;
      path = path.slice(0, slash);
    }
  }

  // Paths of the object and everything under it.
  subtree(path) {
    const out = [];
    for (const p of this.objects.keys()) if (p === path || p.startsWith(path + '/')) out.push(p);
    return out;
  }

  clipLength(name) { return this.clips.get(name)?.length ?? 0; }

  // Whether the source still sounds at game time `now`.
  sounding(path, now) {
    const s = this.objects.get(path)?.sound;
    if (!s || !s.playing) return false;
    if (s.loop) return true;
    const rate = Math.abs(s.pitch ?? 1);
    return rate === 0 || now - s.since < this.clipLength(s.clip) / rate;
  }

  // Applies one effect; returns {kind, path, ...} telling what to redraw or sound.
  apply(e) {
    this.seq = e.seq;
    const k = e.kind, path = e.target, p = e.payload || {};
    if (!path && !APP_KINDS.has(k) && !k.startsWith('ad.')) return null;
    switch (k) {
      case 'show': case 'hide': {
        const was = this.active(path);
        this.at(path).shown = k === 'show';
        const left = was && !this.active(path);
        if (left) {
          for (const q of this.subtree(path)) {
            const st = this.objects.get(q);
            if (st.sound) st.sound.playing = false;
            if (st.particles) st.particles.playing = false;
          }
        }
        return { kind: 'shown', path, left, entered: !was && this.active(path) };
      }
      case 'create': {
        this.objects.set(path, { shown: true, created: true });
        return { kind: 'create', path };
      }
      case 'destroy': {
        for (const q of this.subtree(path)) this.objects.delete(q);
        return { kind: 'destroy', path };
      }
      case 'anim': {
        this.at(path).anim = { state: p.state, since: e.t };
        return { kind: 'anim', path };
      }
      case 'sound.play': {
        const st = this.at(path);
        const s = st.sound || (st.sound = { volume: 1, pitch: 1, blend: 0, loop: false });
        s.clip = p.clip;
        if (!this.active(path)) return { kind: 'none' };
        s.playing = true;
        s.since = e.t;
        return { kind: 'sound.play', path };
      }
      case 'sound.stop': case 'sound.clip': {
        const st = this.at(path);
        const s = st.sound || (st.sound = { volume: 1, pitch: 1, blend: 0, loop: false });
        if (k === 'sound.clip') s.clip = p.clip;
        s.playing = false;
        return { kind: 'sound.stop', path };
      }
      case 'sound.volume': case 'sound.pitch': case 'sound.blend': {
        const st = this.at(path);
        const s = st.sound || (st.sound = { volume: 1, pitch: 1, blend: 0, loop: false, playing: false });
        if (k === 'sound.volume') s.volume = p.volume;
        if (k === 'sound.pitch') s.pitch = p.pitch;
        if (k === 'sound.blend') s.blend = p.blend;
        return { kind: 'sound.params', path };
      }
      case 'sprite': {
        this.at(path).sprite = p.sprite ?? null;
        return { kind: 'image', path };
      }
      case 'tint': {
        const st = this.at(path);
        st.color = p.color;
        if (st.catches === undefined) st.catches = true;
        return { kind: 'image', path };
      }
      case 'image.catches': {
        this.at(path).catches = p.catches;
        return { kind: 'image', path };
      }
      case 'text': {
        this.at(path).text = p.text;
        return { kind: 'text', path };
      }
      case 'button.enabled': case 'button.interactable': {
        const st = this.at(path);
        if (st.enabled === undefined) { st.enabled = true; st.interactable = true; }
        if (k === 'button.enabled') st.enabled = p.enabled; else st.interactable = p.interactable;
        return { kind: 'button', path };
      }
      case 'particle.play': case 'particle.stop': {
        const st = this.at(path);
        const pt = st.particles || (st.particles = { lifetime: 5, speed: 1 });
        pt.playing = k === 'particle.play' && this.active(path);
        pt.since = e.t;
        return { kind: 'particles', path };
      }
      case 'particle.lifetime': case 'particle.speed': {
        const st = this.at(path);
        const pt = st.particles || (st.particles = { lifetime: 5, speed: 1, playing: false });
        if (k === 'particle.lifetime') pt.lifetime = p.lifetime; else pt.speed = p.speed;
        return { kind: 'none' };
      }
      case 'lightning': {
        this.at(path).lightning = { main: p.main, glow: p.glow };
        return { kind: 'lightning', path };
      }
      case 'bloom': {
        this.at(path).bloom = p.enabled;
        return { kind: 'bloom', path };
      }
      case 'slider': {
        this.at(path).slider = p.value;
        return { kind: 'slider', path };
      }
      case 'sort': {
        this.at(path).order = p.order;
        return { kind: 'order', path };
      }
      case 'scale': {
        this.at(path).scale = p.scale;
        return { kind: 'scale', path };
      }
      case 'app.framerate': this.frameRate = p.fps; return { kind: 'none' };
      case 'app.quit': this.quit = true; return { kind: 'quit' };
      case 'ad.displayed': this.ad = { unit: p.unit, since: e.t }; return { kind: 'ad' };
      case 'ad.closed': case 'ad.destroy':
        if (this.ad && this.ad.unit === p.unit) this.ad = null;
        return { kind: 'ad' };
      default: return { kind: 'none' };
    }
  }

  bloomOn() {
    for (const st of this.objects.values()) if (st.bloom) return true;
    return false;
  }
}
