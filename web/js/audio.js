// Sounds: every clip becomes an AudioBuffer (tone, chirp and noise synthesized here, a
// synth clip rendered from its recipe of layers, spoken lines fetched from the server),
// played by its sound source with the source's volume and pitch (pitch is playback rate,
// so it changes speed and height together). One voice per source: playing again
// restarts it, stop ends it.
//
// Mixing: effects and spoken lines have a bus each; the effects sit lower and duck while
// a line is spoken, so the voice stays on top. Both go through a compressor (holds a pile
// of sounds together), a limiter (catches the peaks) and a final soft ceiling below full
// scale, then two AnalyserNodes that tests read: `level()` over the last moment and
// `peak()` over the last 0.7 s. `started` lists what was started.

const ATTACK = 0.005, RELEASE = 0.02, LEVEL = 0.5;
const EFFECTS_LEVEL = 0.5, VOICE_LEVEL = 1.25, DUCKED = 0.55;  // ducked: a part of EFFECTS_LEVEL
const CEILING = 0.95;  // the most the output ever reaches, full scale being 1

// Deterministic white noise, so a clip sounds the same every time it is rendered.
function noiseSource(seedText) {
  let h = 2166136261;
  for (const ch of seedText) h = Math.imul(h ^ ch.charCodeAt(0), 16777619);
  let a = h >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) / 4294967296) * 2 - 1;
  };
}

// A curve that passes small signals unchanged and bends larger ones smoothly towards
// `ceiling`; a WaveShaper holds its input to [-1, 1], so nothing can pass the ceiling.
function ceilingCurve(ceiling, knee = 0.8, n = 4096) {
  const curve = new Float32Array(n);
  const room = ceiling - knee;
  for (let i = 0; i < n; i++) {
    const x = (i / (n - 1)) * 2 - 1, ax = Math.abs(x);
    const y = ax <= knee ? ax : knee + room * Math.tanh((ax - knee) / room);
    curve[i] = Math.sign(x) * y;
  }
  return curve;
}

function driveCurve(drive, n = 2048) {
  const k = 1 + drive * 24, norm = Math.tanh(k);
  const curve = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const x = (i / (n - 1)) * 2 - 1;
    curve[i] = Math.tanh(k * x) / norm;
  }
  return curve;
}

export class AudioLayer {
  constructor() {
    this.ctx = null;
    this.voices = new Map();   // source path -> voice
    this.buffers = new Map();  // clip key -> Promise<AudioBuffer>, of the scene's clips
    this.ahead = [];           // clips to make when the page is idle
    this.aheadPending = false;
    this.started = [];         // {source, clip, sound, volume, pitch, loop, offset, at}
    this.speaking = 0;         // spoken lines sounding now
    this.onchange = () => {};
    this.oncaption = () => {};
  }

  context() {
    if (!this.ctx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      const ctx = this.ctx = new Ctx();
      this.fx = ctx.createGain();
      this.fx.gain.value = EFFECTS_LEVEL;
      this.speech = ctx.createGain();
      this.speech.gain.value = VOICE_LEVEL;
      this.master = ctx.createGain();
      this.master.gain.value = 0.9;
      this.fx.connect(this.master);
      this.speech.connect(this.master);
      const glue = ctx.createDynamicsCompressor();
      Object.entries({ threshold: -16, knee: 10, ratio: 3, attack: 0.004, release: 0.25 })
        .forEach(([k, v]) => { glue[k].value = v; });
      const limiter = ctx.createDynamicsCompressor();
      Object.entries({ threshold: -3, knee: 0, ratio: 20, attack: 0.001, release: 0.12 })
        .forEach(([k, v]) => { limiter[k].value = v; });
      const ceiling = ctx.createWaveShaper();
      ceiling.curve = ceilingCurve(CEILING);
      this.master.connect(glue).connect(limiter).connect(ceiling);
      this.analyser = ctx.createAnalyser();
      this.analyser.fftSize = 2048;
      this.meter = ctx.createAnalyser();
      this.meter.fftSize = 32768;
      ceiling.connect(this.analyser);
      ceiling.connect(this.meter);
      // What the limiter lets through before the ceiling, for the figures of the tests.
      this.limiterMeter = ctx.createAnalyser();
      this.limiterMeter.fftSize = 32768;
      limiter.connect(this.limiterMeter);
      this.analyser.connect(ctx.destination);
      ctx.onstatechange = () => this.onchange();
    }
    return this.ctx;
  }

  // Browsers start audio only after a gesture; any touch on the page calls this.
  unlock() {
    const ctx = this.context();
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
  }

  get suspended() { return !this.ctx || this.ctx.state !== 'running'; }

  key(clip) {
    if (clip.sound === 'speech') return `speech:${clip.url}`;
    if (clip.sound === 'synth') return `synth:${clip.name}:${clip.length}:${JSON.stringify(clip.layers)}`;
    return `${clip.name}:${clip.sound}:${clip.frequency}:${clip.from}:${clip.to}:${clip.length}`;
  }

  buffer(clip) {
    const key = this.key(clip);
    let b = this.buffers.get(key);
    if (!b) {
      b = clip.sound === 'speech' ? this.fetchSpeech(clip)
        : clip.sound === 'synth' ? this.render(clip) : Promise.resolve(this.synthesize(clip));
      b.catch(() => this.buffers.delete(key));  // try again next time
      this.buffers.set(key, b);
    }
    return b;
  }

  // Makes the scene's sounds ahead of their first play, so that none starts late or is
  // made in the frame of the touch that plays it: a synth clip at once (it renders off
  // this thread), the others one by one while the page is idle, the spoken lines too when
  // `speech` (the static site's own files; a server would speak them all at once). Only
  // the scene's own sounds are kept.
  prepare(clips, { speech = false } = {}) {
    const wanted = new Map();
    for (const clip of clips) wanted.set(this.key(clip), clip);
    for (const key of [...this.buffers.keys()]) if (!wanted.has(key)) this.buffers.delete(key);
    this.ahead = [];
    for (const [key, clip] of wanted) {
      if (this.buffers.has(key) || (clip.sound === 'speech' && !speech)) continue;
      if (clip.sound === 'synth') this.buffer(clip).catch(() => {});
      else this.ahead.push(clip);
    }
    this.makeAhead();
  }

  makeAhead() {
    if (this.aheadPending || !this.ahead.length) return;
    this.aheadPending = true;
    const run = deadline => {
      this.aheadPending = false;
      do {
        const clip = this.ahead.shift();
        if (!clip) return;
        const made = this.buffer(clip).catch(() => {});
        // One file in flight at a time; the next once it is in.
        if (clip.sound === 'speech') { made.then(() => this.makeAhead()); return; }
      } while (deadline.timeRemaining() > 4);
      this.makeAhead();
    };
    if (window.requestIdleCallback) requestIdleCallback(run, { timeout: 1000 });
    else setTimeout(() => { const end = performance.now() + 8; run({ timeRemaining: () => end - performance.now() }); }, 50);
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

  // A synth clip's layers, mixed offline into one buffer (docs/scene-format.md).
  async render(clip) {
    const rate = this.context().sampleRate;
    const length = Math.max(0.01, clip.length || 1);
    const oc = new OfflineAudioContext(1, Math.ceil(length * rate), rate);
    const random = noiseSource(clip.name || 'clip');
    (clip.layers || []).forEach(layer => {
      const times = Math.max(1, layer.repeat?.times ?? 1), every = layer.repeat?.every ?? 0;
      for (let k = 0; k < times; k++) {
        const t0 = (layer.start ?? 0) + k * every;
        if (t0 >= length) break;
        this.layer(oc, layer, t0, Math.min(layer.length ?? length, length - t0), random);
      }
    });
    return await oc.startRendering();
  }

  layer(oc, l, t0, len, random) {
    const end = t0 + len;
    let src;
    if (l.wave === 'noise') {
      const n = Math.max(1, Math.ceil(len * oc.sampleRate));
      const buf = oc.createBuffer(1, n, oc.sampleRate);
      const d = buf.getChannelData(0);
      for (let i = 0; i < n; i++) d[i] = random();
      src = oc.createBufferSource();
      src.buffer = buf;
    } else {
      src = oc.createOscillator();
      src.type = l.wave;
      const from = l.from ?? 440, to = l.to ?? from;
      src.frequency.setValueAtTime(from, t0);
      if (to !== from) src.frequency.exponentialRampToValueAtTime(to, end);
      if (l.vibrato) {
        const lfo = oc.createOscillator(), depth = oc.createGain();
        lfo.frequency.value = l.vibrato.rate;
        depth.gain.value = (l.vibrato.depth ?? 1) * 100;  // cents
        lfo.connect(depth).connect(src.detune);
        lfo.start(t0);
        lfo.stop(end);
      }
    }
    let node = src;
    if (l.drive > 0) {
      const shaper = oc.createWaveShaper();
      shaper.curve = driveCurve(l.drive);
      node = node.connect(shaper);
    }
    if (l.filter) {
      const f = oc.createBiquadFilter();
      f.type = l.filter.type;
      f.Q.value = l.filter.q ?? 1;
      f.frequency.setValueAtTime(l.filter.from, t0);
      if ((l.filter.to ?? l.filter.from) !== l.filter.from) f.frequency.exponentialRampToValueAtTime(l.filter.to, end);
      node = node.connect(f);
    }
    // Envelope: rise, fall to the sustain level, hold, fade out before the end.
    const env = oc.createGain();
    const peak = l.gain ?? 0.5, sustain = peak * (l.sustain ?? 1);
    const release = Math.min(l.release ?? RELEASE, len);
    const attack = Math.min(l.attack ?? ATTACK, Math.max(0, len - release));
    const decay = Math.min(l.decay ?? 0, Math.max(0, len - release - attack));
    const g = env.gain;
    g.setValueAtTime(0, t0);
    g.linearRampToValueAtTime(peak, t0 + attack);
    if (decay > 0) g.linearRampToValueAtTime(sustain, t0 + attack + decay);
    else g.setValueAtTime(sustain, t0 + attack);
    g.setValueAtTime(sustain, Math.max(t0 + attack + decay, end - release));
    g.linearRampToValueAtTime(0, end);
    node = node.connect(env);
    if (l.tremolo) {
      const trem = oc.createGain(), lfo = oc.createOscillator(), depth = oc.createGain();
      const dpt = l.tremolo.depth ?? 1;
      trem.gain.value = 1 - dpt / 2;
      depth.gain.value = dpt / 2;
      lfo.frequency.value = l.tremolo.rate;
      lfo.connect(depth).connect(trem.gain);
      lfo.start(t0);
      lfo.stop(end);
      node = node.connect(trem);
    }
    node.connect(oc.destination);
    src.start(t0);
    src.stop(end);
  }

  // Starts `clip` on `source`, `offset` seconds in (a page that joins late).
  play(source, clip, { volume = 1, pitch = 1, loop = false, offset = 0 } = {}) {
    this.stop(source, false);
    const entry = { source, clip: clip.name, sound: clip.sound, volume, pitch, loop, offset, at: performance.now() };
    this.started.push(entry);
    if (this.started.length > 500) this.started.shift();
    const spoken = clip.sound === 'speech';
    const voice = { entry, node: null, gain: null, clip, spoken };
    this.voices.set(source, voice);
    if (spoken) this.oncaption(clip.text || '', (clip.length || 2) / Math.max(0.01, Math.abs(pitch)));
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
      node.connect(gain).connect(spoken ? this.speech : this.fx);
      // Keep in time with the scene while the buffer was on its way.
      let at = (offset + (performance.now() - entry.at) / 1000) * rateValue;
      if (loop) at %= buf.duration;
      if (at >= buf.duration) { this.voices.delete(source); this.onchange(); return; }
      node.onended = () => {
        if (this.voices.get(source) === voice) { this.voices.delete(source); this.onchange(); }
        this.unduck(voice);
      };
      node.start(0, at);
      voice.node = node;
      voice.gain = gain;
      if (spoken) this.duck(voice);
    }).catch(err => {
      entry.error = String(err.message || err);
      if (this.voices.get(source) === voice) { this.voices.delete(source); this.onchange(); }
    });
  }

  // The effects step back while a line is spoken, and come back after the last one.
  duck(voice) {
    voice.ducking = true;
    this.speaking += 1;
    this.fx.gain.setTargetAtTime(EFFECTS_LEVEL * DUCKED, this.ctx.currentTime, 0.03);
  }

  unduck(voice) {
    if (!voice.ducking) return;
    voice.ducking = false;
    this.speaking = Math.max(0, this.speaking - 1);
    if (this.speaking === 0) this.fx.gain.setTargetAtTime(EFFECTS_LEVEL, this.ctx.currentTime, 0.15);
  }

  stop(source, notify = true) {
    const v = this.voices.get(source);
    if (!v) return;
    this.voices.delete(source);
    v.entry.stopped = performance.now();
    try { v.node?.stop(); } catch { /* not started yet */ }
    this.unduck(v);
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

  // The largest sample, full scale being 1, of the output over the last 0.7 s or so
  // (`limiter`: before the final ceiling).
  peak({ limiter = false } = {}) {
    const m = limiter ? this.limiterMeter : this.meter;
    if (!m) return 0;
    const data = new Float32Array(m.fftSize);
    m.getFloatTimeDomainData(data);
    let top = 0;
    for (const x of data) top = Math.max(top, Math.abs(x));
    return top;
  }
}
