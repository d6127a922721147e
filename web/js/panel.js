// The side panel: the live timeline (latest effects and inputs), the log, and the
// session's timeline picture drawn by the engine.

const MAX_ROWS = 400;

// A phone, held either way: the scene fills the screen and the panel is a drawer over it
// (the style sheet's media queries say the same).
export const PHONE = '(max-width: 820px), (max-height: 500px)';

function details(payload) {
  return Object.entries(payload || {})
    .map(([k, v]) => `${k}=${typeof v === 'string' ? JSON.stringify(v) : JSON.stringify(v, (_, x) => (typeof x === 'number' ? +x.toPrecision(4) : x))}`)
    .join(' ');
}

function row(cells, className) {
  const tr = document.createElement('tr');
  if (className) tr.className = className;
  for (const c of cells) {
    const td = document.createElement('td');
    td.textContent = c;
    tr.append(td);
  }
  return tr;
}

export class Panel {
  constructor(root, app) {
    this.root = root;
    this.app = app;
    this.timeline = root.querySelector('#tab-timeline tbody');
    this.log = root.querySelector('#tab-log tbody');
    this.picture = root.querySelector('#tab-picture img');
    this.clock = root.querySelector('#clock');
    this.sceneName = root.querySelector('#scene-name');
    this.conn = root.querySelector('#conn');
    const appEl = document.getElementById('app');
    const toggle = root.querySelector('#panel-toggle');
    const narrow = window.matchMedia(PHONE).matches;
    const saved = localStorage.getItem('toysim.panel');
    const collapsed = saved ? saved === 'collapsed' : narrow;
    appEl.classList.toggle('collapsed', collapsed);
    toggle.setAttribute('aria-expanded', String(!collapsed));
    toggle.addEventListener('click', () => {
      const now = !appEl.classList.contains('collapsed');
      appEl.classList.toggle('collapsed', now);
      toggle.setAttribute('aria-expanded', String(!now));
      localStorage.setItem('toysim.panel', now ? 'collapsed' : 'open');
      app.layout();
      if (!now) this.opened();
    });
    for (const tab of root.querySelectorAll('[role=tab]')) {
      tab.addEventListener('click', () => this.show(tab.dataset.tab));
    }
    root.querySelector('#picture-refresh').addEventListener('click', () => this.refreshPicture(true));
    // Rows and inputs shown so far: the picture is drawn again only when they changed
    // (a fold only counts on a row already drawn), or the column's width did.
    this.changes = 0;
    this.pictureKey = '';
    setInterval(() => this.refreshPicture(), 3000);
    // Rows for a closed drawer, made when the page is idle or the drawer opens: a touch's
    // frame builds nothing that is not shown. At most 2 * MAX_ROWS writes wait.
    this.waiting = [];
    this.idle = null;
  }

  // Runs `write` now when the panel shows, else once the page is idle, in order. Past
  // the bound the waiting rows are made at once.
  later(write) {
    if (this.visible() && !this.waiting.length) { write(); return; }
    this.waiting.push(write);
    if (this.waiting.length > 2 * MAX_ROWS) this.flush();
    else this.schedule();
  }

  schedule() {
    if (this.idle !== null || !this.waiting.length) return;
    const idle = window.requestIdleCallback || (f => setTimeout(() => f({ didTimeout: true }), 50));
    this.idle = idle(deadline => { this.idle = null; this.flush(deadline); }, { timeout: 1000 });
  }

  // Makes the waiting rows: all of them, or as many as the idle time allows.
  flush(deadline = null) {
    while (this.waiting.length && (!deadline || deadline.didTimeout || deadline.timeRemaining() > 1)) this.waiting.shift()();
    this.schedule();
  }

  visible() { return !document.getElementById('app').classList.contains('collapsed'); }

  // The drawer or the panel just opened: its tabs that follow new rows show the newest.
  opened() {
    this.flush();
    requestAnimationFrame(() => {
      for (const body of [this.timeline, this.log]) if (body.closest('.tab').atEnd !== false) this.scroll(body);
      this.refreshPicture();
    });
  }

  show(name) {
    for (const tab of this.root.querySelectorAll('[role=tab]')) tab.setAttribute('aria-selected', String(tab.dataset.tab === name));
    for (const sec of this.root.querySelectorAll('.tab')) sec.hidden = sec.id !== `tab-${name}`;
    const body = name === 'timeline' ? this.timeline : name === 'log' ? this.log : null;
    if (body && body.closest('.tab').atEnd !== false) this.scroll(body);
    if (name === 'picture') this.refreshPicture();
  }

  // The current scene's lanes, fitted to the column.
  refreshPicture(force = false) {
    const tab = this.root.querySelector('#tab-picture');
    if (tab.hidden || !this.visible()) return;
    const width = Math.max(200, Math.round(tab.clientWidth - 24));
    const key = `${this.changes}:${width}:${this.sceneName.textContent}`;
    if (key === this.pictureKey && !force) return;
    this.pictureKey = key;
    const local = this.app.local;
    if (!local) { this.picture.src = `/api/timeline.svg?scene=current&width=${width}&at=${Date.now()}`; return; }
    if (this.pictureUrl) URL.revokeObjectURL(this.pictureUrl);
    this.pictureUrl = URL.createObjectURL(new Blob([local.timelineSvg({ scene: true, width })], { type: 'image/svg+xml' }));
    this.picture.src = this.pictureUrl;
  }

  status(text, kind) {
    this.conn.textContent = text;
    this.conn.className = `conn-${kind}`;
  }

  scene(name) { this.sceneName.textContent = name || '(no scene)'; this.changes += 1; }

  time(t) {
    if (!this.visible()) return;  // the closed drawer's clock is not drawn
    this.clock.textContent = `${t.toFixed(2)} s`;
  }

  reset(history, log) {
    this.waiting = [];
    this.timeline.replaceChildren();
    this.log.replaceChildren();
    for (const e of history || []) this.effect(e, false);
    for (const e of log || []) this.logLine(e, false);
    this.scroll(this.timeline);
    this.scroll(this.log);
  }

  // A tab left at its end follows new rows. Whether it is at its end is noted when it
  // scrolls, and it is brought to its end once per animation frame: a frame's rows force
  // no layout of the page between them (the engine's frame and its sounds wait for it).
  append(body, tr, follow) {
    const box = body.closest('.tab');
    if (!box.followed) {
      box.followed = true;
      box.atEnd = true;
      box.addEventListener('scroll', () => { box.atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 30; }, { passive: true });
    }
    body.append(tr);
    while (body.children.length > MAX_ROWS) body.firstElementChild.remove();
    // A closed drawer or a hidden tab is brought to its end when it opens (opened, show):
    // scrolling it now would only cost a layout.
    if (follow && box.atEnd && !box.scrollPending && !box.hidden && this.visible()) {
      box.scrollPending = true;
      requestAnimationFrame(() => { box.scrollPending = false; this.scroll(body); });
    }
  }

  scroll(body) { const box = body.closest('.tab'); box.scrollTop = box.scrollHeight; }

  effect(e, follow = true) {
    this.changes += 1;
    if (follow) { this.later(() => this.effectRow(e, follow)); return; }
    this.effectRow(e, follow);
  }

  // A row as the engine counted it (src/session/effect_rows.h): every effect message is a
  // row of its own, repeats come as folds, and a history row says how many it counts.
  effectRow(e, follow) {
    const tr = row([e.t.toFixed(3), e.target || '-', e.kind, details(e.payload)], e.kind.startsWith('log.') ? `log-${e.kind.slice(4)}` : '');
    tr.title = e.target;
    tr.dataset.effect = '';
    tr.dataset.times = '0';
    this.count(tr, e.count || 1, e.t);
    this.append(this.timeline, tr, follow);
    if (follow && e.kind.startsWith('log.')) this.logRow(e, true);
  }

  // `n` more of the last row's effect, the latest at game time `t` (the stream's fold).
  fold(n, t) { this.later(() => this.foldRow(n, t)); }

  foldRow(n, t) {
    const last = this.timeline.lastElementChild;
    if (last?.dataset.effect !== undefined && n > 0) this.count(last, n, t);
  }

  count(tr, n, t) {
    tr.dataset.times = String(+tr.dataset.times + n);
    tr.cells[0].textContent = t.toFixed(3);
    if (tr.dataset.times === '1') return;
    let badge = tr.cells[2].querySelector('.times');
    if (!badge) { badge = document.createElement('span'); badge.className = 'times'; tr.cells[2].append(badge); }
    badge.textContent = `×${tr.dataset.times}`;
  }

  input(i) {
    this.changes += 1;
    this.later(() => this.append(this.timeline, row([i.t.toFixed(3), i.target || '-', 'input', i.input], 'input'), true));
  }

  logLine(e, follow = true) {
    if (follow) this.later(() => this.logRow(e, follow));
    else this.logRow(e, follow);
  }

  logRow(e, follow) {
    const level = e.payload?.level || e.kind.slice(4);
    this.append(this.log, row([e.t.toFixed(3), level, e.target || '-', e.payload?.message ?? ''], `log-${level}`), follow);
  }

  note(message) {
    this.later(() => this.append(this.log, row(['', 'page', '-', message], 'log-warn'), true));
  }
}
