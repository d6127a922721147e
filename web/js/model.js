// The state the page shows, as the engine folded it (src/session/state_snapshot.cpp): the
// state of a snapshot or a scene message, then each frame's delta put over it. The page
// works nothing out of the effects; it keeps what the deltas say (docs/serve-api.md).
import { N } from './names.js';

export class Model {
  constructor(scene, state) {
    this.scene = scene;          // the description (docs/serve-api.md)
    this.objects = new Map();    // path -> object state
    this.ad = state[N.ad] || null;
    this.quit = !!state[N.quit];
    this.frameRate = state[N.frameRate] ?? -1;
    this.bloom = !!state[N.bloom];
    this.seq = state[N.seq] || 0;
    this.sprites = new Map((scene?.assets?.sprites || []).map(s => [s.name, s]));
    this.clips = new Map((scene?.assets?.clips || []).map(c => [c.name, c]));
    for (const [path, st] of Object.entries(state[N.objects] || {})) this.objects.set(path, st);
  }

  get(path) { return this.objects.get(path); }

  // A frame's delta: what is gone goes with everything under it; a made object replaces
  // what was at its path; otherwise the members replace the object's, those of a nested
  // one (sound, particles) one by one.
  apply(d) {
    this.seq = d[N.seq];
    for (const gone of d[N.gone] || []) {
      const under = gone + '/';
      for (const p of this.objects.keys()) if (p === gone || p.startsWith(under)) this.objects.delete(p);
    }
    for (const [path, o] of Object.entries(d[N.objects] || {})) {
      let st = this.objects.get(path);
      if (o[N.created] || !st) {
        this.objects.set(path, o[N.created] ? o : { ...o });
        continue;
      }
      for (const k in o) {
        const v = o[k];
        st[k] = v !== null && typeof v === 'object' && !Array.isArray(v) && st[k] ? Object.assign(st[k], v) : v;
      }
    }
    if (N.ad in d) this.ad = d[N.ad];
    if (N.bloom in d) this.bloom = d[N.bloom];
    if (N.frameRate in d) this.frameRate = d[N.frameRate];
    if (d[N.quit]) this.quit = true;
  }
}
