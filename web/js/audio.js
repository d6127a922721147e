// Sounds: every clip becomes an AudioBuffer (tone, chirp and noise synthesized here,
// spoken lines fetched from the server), played by its sound source with the source's
// volume and pitch (pitch is playback rate, so it changes speed and height together).
// One voice per source: playing again restarts it, stop ends it. Everything goes through
// one gain and an AnalyserNode, which tests read; `started` lists what was started.

const ATTACK = 0.005, RELEASE = 0.02, LEVEL = 0.5;

export class AudioLayer {
  constructor() {
    this.ctx = null;
    this.voices = new Map();   // source path -> voice
    this.buffers = new Map();  // clip key -> Promise<AudioBuffer>
    this.started = [];         // {source, clip, sound, volume, pitch, loop, offset, at}
    this.onchange = () => {};
    this.oncaption = () => {};
  }

  context() {
    if (!this.ctx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      this.ctx = new Ctx();
      this.master = this.ctx.createGain();
      this.analyser = this.ctx.createAnalyser();
      this.analyser.fftSize = 2048;
      this.master.connect(this.analyser);
      this.analyser.connect(this.ctx.destination);
      this.ctx.onstatechange = () => this.onchange();
    }
    return this.ctx;
  }

  // Browsers start audio only after a gesture; any touch on the page calls this.
  unlock() {
    const ctx = this.context();
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
  }

  get suspended() { return !this.ctx || this.ctx.state !== 'running'; }

  buffer(clip) {
    const key = clip.sound === 'speech' ? `speech:${clip.url}` : `${clip.name}:${clip.sound}:${clip.frequency}:${clip.from}:${clip.to}:${clip.length}`;
    let b = this.buffers.get(key);
    if (!b) {
      b = clip.sound === 'speech' ? this.fetchSpeech(clip) : Promise.resolve(this.synthesize(clip));
      b.catch(() => this.buffers.delete(key));  // try again next time
      this.buffers.set(key, b);
    }
    return b;
  }

  async fetchSpeech(clip) {
    if (!clip.url) throw new Error(`no audio for ${clip.name}`);
    const r = await fetch(clip.url);
    if (!r.ok) throw new Error((await r.json().catch(() => ({}))).error || `HTTP ${r.status}`);
    return await this.context().decodeAudioData(await r.arrayBuffer());
  }

  synthesize(clip) {
    const ctx = this.context();
    const rate = ctx.sampleRate;
    const length = Math.max(0.01, clip.length || 1);
    const n = Math.ceil(length * rate);
    const buf = ctx.createBuffer(1, n, rate);
    const data = buf.getChannelData(0);
    const from = clip.from ?? 400, to = clip.to ?? 1600, f = clip.frequency ?? 440;
    let phase = 0;
    for (let i = 0; i < n; i++) {
      const t = i / rate;
      const env = Math.min(1, t / ATTACK, (length - t) / RELEASE);
      let v;
      if (clip.sound === 'noise') {
        v = Math.random() * 2 - 1;
      } else {
        const freq = clip.sound === 'chirp' ? from * Math.pow(to / from, t / length) : f;
        phase += (2 * Math.PI * freq) / rate;
        v = Math.sin(phase);
      }
      data[i] = v * LEVEL * Math.max(0, env);
    }
    return buf;
  }

  // Starts `clip` on `source`, `offset` seconds in (a page that joins late).
  play(source, clip, { volume = 1, pitch = 1, loop = false, offset = 0 } = {}) {
    this.stop(source, false);
    const entry = { source, clip: clip.name, sound: clip.sound, volume, pitch, loop, offset, at: performance.now() };
    this.started.push(entry);
    if (this.started.length > 500) this.started.shift();
    const voice = { entry, node: null, gain: null, clip };
    this.voices.set(source, voice);
    if (clip.sound === 'speech') this.oncaption(clip.text || '', (clip.length || 2) / Math.max(0.01, Math.abs(pitch)));
    this.onchange();
    this.buffer(clip).then(buf => {
      if (this.voices.get(source) !== voice) return;  // stopped while it was being made
      const ctx = this.context();
      const rateValue = Math.max(0.01, Math.abs(pitch));
      const node = ctx.createBufferSource();
      node.buffer = buf;
      node.loop = loop;
      node.playbackRate.value = rateValue;
      const gain = ctx.createGain();
      gain.gain.value = Math.min(1, Math.max(0, volume));
      node.connect(gain).connect(this.master);
      // Keep in time with the scene while the buffer was on its way.
      let at = (offset + (performance.now() - entry.at) / 1000) * rateValue;
      if (loop) at %= buf.duration;
      if (at >= buf.duration) { this.voices.delete(source); this.onchange(); return; }
      node.onended = () => {
        if (this.voices.get(source) === voice) { this.voices.delete(source); this.onchange(); }
      };
      node.start(0, at);
      voice.node = node;
      voice.gain = gain;
    }).catch(err => {
      entry.error = String(err.message || err);
      if (this.voices.get(source) === voice) { this.voices.delete(source); this.onchange(); }
    });
  }

  stop(source, notify = true) {
    const v = this.voices.get(source);
    if (!v) return;
    this.voices.delete(source);
    v.entry.stopped = performance.now();
    try { v.node?.stop(); } catch { /* not started yet */ }
    if (notify) this.onchange();
  }

  stopUnder(path) {
    for (const source of [...this.voices.keys()])
      if (source === path || source.startsWith(path + '/')) this.stop(source);
  }

  stopAll() { for (const source of [...this.voices.keys()]) this.stop(source); }

  setVolume(source, volume) {
    const v = this.voices.get(source);
    if (v?.gain) v.gain.gain.value = Math.min(1, Math.max(0, volume));
  }

  setPitch(source, pitch) {
    const v = this.voices.get(source);
    if (v?.node) v.node.playbackRate.value = Math.max(0.01, Math.abs(pitch));
  }

  // What is sounding now, for the "now playing" line.
  playing() { return [...this.voices.values()].map(v => ({ source: v.entry.source, clip: v.entry.clip })); }

  // Root mean square of the output right now: above 0 while anything sounds.
  level() {
    if (!this.analyser) return 0;
    const data = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(data);
    let sum = 0;
    for (const x of data) sum += x * x;
    return Math.sqrt(sum / data.length);
  }
}
