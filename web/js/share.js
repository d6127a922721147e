// Sharing a session: "Copy link" puts the session's recording (the play script the page
// keeps: its scene, seed, frame rate, settings and inputs) in the address's fragment,
// compressed and in base64url, so that any static host serves the link and no server sees
// the session; "Save" downloads the same recording as a .play file. A link opened, or a
// .play file dropped on the page or picked, is played again in real time with each touch
// shown where it lands, then the toy is the viewer's. One that does not read, or names a
// scene this site does not have, is refused with a message and the toy stays as it was.

import { el } from './rewind.js';

const KEY = 'session';
const MOST = 8 << 20;  // bytes of a recording read back at most (the engine reads no more)
const LONGEST_LINK = 2 << 20;  // characters: a browser may not open a longer address

async function compress(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The text of compressed bytes, or a reason it is not one.
async function decompress(bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > MOST) { reader.cancel().catch(() => {}); throw new RangeError(`it holds more than ${MOST >> 20} MiB`); }
      parts.push(value);
    }
  } catch (e) {
    if (e instanceof RangeError) throw e;
    throw new Error('its session is damaged (it does not decompress)');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(await new Blob(parts).arrayBuffer());
  } catch {
    throw new Error('its session is not text');
  }
}

export function toBase64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('its session is not base64url text');
  const b = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  return Uint8Array.from(b, c => c.charCodeAt(0));
}

export class Share {
  constructor(app, rewind) {
    this.app = app;
    this.rewind = rewind;
    this.replaying = false;

    const tools = rewind.tools;
    this.copy = el('button', { type: 'button', class: 'share-copy' }, 'Copy link');
    this.save = el('button', { type: 'button', class: 'share-save' }, 'Save');
    this.open = el('button', { type: 'button', class: 'share-open', 'aria-label': 'Open a saved session (.play file)' }, 'Open…');
    this.picker = el('input', { type: 'file', accept: '.play,text/plain', hidden: true, 'aria-hidden': 'true', tabindex: '-1' });
    tools.append(this.copy, this.save, this.open, this.picker);
    this.copy.addEventListener('click', () => this.copyLink());
    this.save.addEventListener('click', () => this.download());
    this.open.addEventListener('click', () => this.picker.click());
    this.picker.addEventListener('change', () => {
      const file = this.picker.files[0];
      this.picker.value = '';
      if (file) this.playFile(file);
    });
    addEventListener('dragover', e => { if (e.dataTransfer?.types.includes('Files')) e.preventDefault(); });
    addEventListener('drop', e => {
      const file = e.dataTransfer?.files[0];
      if (!file) return;
      e.preventDefault();
      this.playFile(file);
    });
    addEventListener('hashchange', () => this.fromAddress());

    const phone = document.getElementById('phone');
    this.marks = el('div', { id: 'touch-marks', 'aria-hidden': 'true' });
    this.takeOver = el('button', { type: 'button', class: 'replay-take' }, 'Take over');
    this.banner = el('div', { id: 'replay-banner', role: 'status', hidden: true }, el('span', { class: 'replay-text' }), this.takeOver);
    this.takeOver.addEventListener('click', () => this.handOver(true));
    this.noticeText = el('p', { class: 'notice-text' });
    this.noticeOk = el('button', { type: 'button', class: 'notice-ok' }, 'OK');
    this.notice = el('div', { id: 'notice', role: 'alertdialog', 'aria-modal': 'true', 'aria-label': 'Message', hidden: true },
      el('div', { class: 'notice-box' }, this.noticeText, this.noticeOk));
    this.noticeOk.addEventListener('click', () => this.closeNotice());
    phone.append(this.marks, this.banner, this.notice);
  }

  // The session in the address's fragment, when there is one, played.
  async fromAddress() {
    const m = new RegExp(`^#${KEY}=(.*)$`).exec(location.hash);
    if (!m) return;
    let text;
    try {
      text = await decompress(fromBase64url(m[1]));
    } catch (e) {
      this.tell(`This link does not hold a session this page can play: ${e.message}.`);
      return;
    }
    this.play(text, 'link');
  }

  async playFile(file) {
    if (file.size > MOST) { this.tell(`${file.name} is too long to be a session (more than ${MOST >> 20} MiB).`); return; }
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
    } catch {
      this.tell(`${file.name} is not a session: it is not text.`);
      return;
    }
    this.play(text, file.name);
  }

  // Plays a recording again; `from` names where it came from in a refusal.
  play(text, from) {
    const local = this.app.local;
    if (!local?.module) return;
    const rewind = this.rewind;
    const why = local.openRecording(text);
    if (why) {
      this.tell(`${from === 'link' ? 'This link' : from} does not hold a session this page can play: ${why}`);
      return;
    }
    if (rewind.paused) rewind.leave();
    local.begin();
    rewind.setUndoable(false);
    const left = local.call('toysim_page_replaying', 'number');
    if (left > 0) {
      this.replaying = true;
      this.banner.querySelector('.replay-text').textContent = `Playing a shared session: ${left} touch${left === 1 ? '' : 'es'}`;
      this.banner.hidden = false;
      document.getElementById('stage').inert = true;
    }
  }

  // An input reached the engine: while a session plays again, it is shown where it landed,
  // and once the last one is in, the toy is the viewer's.
  landed(i) {
    if (!this.replaying) return;
    if (i.target) this.mark(i);
    if (!this.app.local.call('toysim_page_replaying', 'number')) this.handOver(false);
  }

  handOver(early) {
    if (!this.replaying) return;
    if (early) this.app.local.call('toysim_page_stop_replay', null);
    this.replaying = false;
    this.banner.hidden = true;
    document.getElementById('stage').inert = false;
  }

  mark(i) {
    const n = this.app.view.nodes.get(i.target);
    if (!n) return;
    const phone = document.getElementById('phone').getBoundingClientRect();
    const r = (n.slider && i.input.startsWith('drag') ? n.slider.handle : n.el).getBoundingClientRect();
    const m = el('span', { class: `touch-mark ${i.input.split(' ')[0]}` });
    m.style.left = `${r.left + r.width / 2 - phone.left}px`;
    m.style.top = `${r.top + r.height / 2 - phone.top}px`;
    this.marks.append(m);
    m.animate([{ transform: 'translate(-50%, -50%) scale(0.4)', opacity: 0.95 }, { transform: 'translate(-50%, -50%) scale(1.6)', opacity: 0 }],
              { duration: 700, easing: 'ease-out' }).onfinish = () => m.remove();
  }

  async link() {
    const recording = this.app.local.recording();
    return `${location.href.split('#')[0]}#${KEY}=${toBase64url(await compress(recording))}`;
  }

  async copyLink() {
    const note = this.rewind.note;
    const url = await this.link();
    if (url.length > LONGEST_LINK) { note.textContent = `The session is too long for a link (${(url.length / 1e6).toFixed(1)} MB): save it instead.`; return; }
    const size = url.length < 1e4 ? `${url.length} characters` : `${(url.length / 1000).toFixed(0)} k characters`;
    try {
      await navigator.clipboard.writeText(url);
      note.textContent = `Link copied (${size}).`;
    } catch {
      // No clipboard here (an address that is not secure): the link to copy by hand.
      const field = el('input', { type: 'text', readonly: true, value: url, 'aria-label': 'Link to the session', class: 'share-link' });
      note.replaceChildren(`Copy this link (${size}): `, field);
      field.select();
    }
    this.lastLink = url;
  }

  download() {
    const blob = new Blob([this.app.local.recording()], { type: 'text/plain' });
    const a = el('a', { href: URL.createObjectURL(blob), download: `toysim-${(this.app.model?.scene?.name || 'session').toLowerCase()}-${Date.now()}.play` });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10_000);
    this.rewind.note.textContent = 'Saved as a .play file: drop it on the page, or open it, to play it again.';
  }

  // A message the person must see: over the stage, which takes nothing meanwhile.
  tell(text) {
    this.noticeText.textContent = text;
    this.app.panel.note(text);
    this.focusBefore = document.activeElement;
    this.notice.hidden = false;
    for (const id of ['stage', 'ad']) document.getElementById(id).inert = true;
    this.rewind.bar.inert = true;
    this.noticeOk.focus({ preventScroll: true });
  }

  closeNotice() {
    this.notice.hidden = true;
    document.getElementById('ad').inert = this.rewind.paused;
    document.getElementById('stage').inert = this.rewind.paused || this.replaying;
    this.rewind.bar.inert = false;
    this.focusBefore?.focus?.({ preventScroll: true });
  }
}
