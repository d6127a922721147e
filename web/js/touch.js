// Touches: pointer down and up on the object whose image catches them, sent to the
// server in order (docs/serve-api.md), or handed to the engine in the page. A release over another catcher is an up on that
// one (no click); a release over nothing counts as a release over the pressed object.
// Sliders are dragged; the keyboard's Enter or Space clicks the focused object.

export class Touch {
  constructor(stage, app) {
    this.stage = stage;
    this.app = app;
    this.chain = Promise.resolve();
    this.pressed = null;
    this.drag = null;
    stage.addEventListener('pointerdown', e => this.down(e));
    window.addEventListener('pointermove', e => this.move(e));
    window.addEventListener('pointerup', e => this.up(e));
    window.addEventListener('pointercancel', e => this.up(e));
    stage.addEventListener('keydown', e => this.key(e));
    stage.addEventListener('contextmenu', e => e.preventDefault());
    // The stage takes touches only as pointers: a touch taken here makes no tap gesture,
    // no emulated mouse and no click, each of which would hit-test and lay the page out
    // again in the frame of the touch.
    stage.addEventListener('touchstart', e => { if (e.cancelable) e.preventDefault(); }, { passive: false });
  }

  // Posts in order: an up never overtakes its down.
  post(url, body) {
    const send = async () => {
      try {
        const r = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
        if (!r.ok) {
          const j = await r.json().catch(() => ({}));
          this.app.panel.note(`${body.kind || url}: ${j.error || r.status}`);
        }
        return r.status;
      } catch (err) {
        this.app.panel.note(`${body.kind || url}: ${err.message}`);
        return 0;
      }
    };
    this.chain = this.chain.then(send, send);
    return this.chain;
  }

  touch(kind, path, value) {
    // The engine in the page takes the touch for its next frame at once.
    if (this.app.local) return Promise.resolve(this.app.local.touch(kind, path, value));
    const body = { kind, path };
    if (value !== undefined) body.value = value;
    return this.post('/api/touch', body);
  }

  catcherAt(x, y) {
    const el = document.elementFromPoint(x, y)?.closest('.obj.catcher');
    return el && this.stage.contains(el) ? el : null;
  }

  down(e) {
    this.app.audio.unlock();
    if (this.pressed || this.drag || (e.pointerType === 'mouse' && e.button !== 0)) return;
    const slider = e.target.closest('.obj.slider');
    if (slider && this.stage.contains(slider)) {
      e.preventDefault();
      this.drag = { el: slider, id: e.pointerId, pending: null, busy: false };
      this.dragTo(e);
      return;
    }
    const el = e.target.closest('.obj.catcher');
    if (!el || !this.stage.contains(el)) return;
    e.preventDefault();
    this.pressed = { el, id: e.pointerId };
    el.classList.add('pressed');
    this.touch('down', el.dataset.path);
  }

  move(e) {
    if (this.drag && e.pointerId === this.drag.id) this.dragTo(e);
  }

  up(e) {
    if (this.drag && e.pointerId === this.drag.id) {
      this.dragTo(e);
      this.drag = null;
      return;
    }
    if (!this.pressed || e.pointerId !== this.pressed.id) return;
    const { el } = this.pressed;
    this.pressed = null;
    // Hit-tested before the pressed look goes: the page laid out as it is drawn takes
    // the test without another layout.
    const over = e.type === 'pointercancel' ? null : this.catcherAt(e.clientX, e.clientY);
    el.classList.remove('pressed');
    this.touch('up', (over || el).dataset.path);
  }

  // One drag in flight at a time; the latest position wins.
  dragTo(e) {
    const d = this.drag;
    const r = d.el.getBoundingClientRect();
    const vertical = r.height > r.width * 1.5;
    let f = vertical ? 1 - (e.clientY - r.top) / r.height : (e.clientX - r.left) / r.width;
    f = Math.min(1, Math.max(0, f));
    d.pending = f;
    if (d.busy) return;
    const path = d.el.dataset.path;
    const pump = () => {
      if (d.pending === null) { d.busy = false; return; }
      const v = d.pending;
      d.pending = null;
      d.busy = true;
      this.touch('drag', path, v).then(pump);
    };
    pump();
  }

  key(e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    // Behind an advertisement a key reaches nothing (the stage under it is not inert).
    if (!document.getElementById('ad').hidden) return;
    const el = e.target.closest('.obj.catcher');
    if (!el) return;
    e.preventDefault();
    this.app.audio.unlock();
    this.touch('click', el.dataset.path);
  }
}
