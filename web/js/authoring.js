// The scene author's side of the page.
// On `toysim serve --watch`: the faults of a save, listed over the stage as `toysim check`
// prints them, and the notice of a reload, after which the page joins the fresh session at
// once (and fetches again the pictures that were saved).
// On the static site: a scene file opened from a file picker or dropped on the page, with
// the pictures it names, checked by the engine as `toysim check` checks it, then played;
// kept in this browser (IndexedDB) until removed, and listed apart from the shipped scenes.
// A file that fails the check is not kept and leaves what plays as it was. What a file
// holds is data: its texts are only ever written as text, its SVG pictures are drawn once
// into PNG pixels, and nothing of it runs.
import { config } from './config.js';
import { PHONE } from './panel.js';

export const KEPT = 20;                // scenes kept at most
export const SCENE_BYTES = 8 << 20;    // a scene file at most
export const PICTURE_BYTES = 16 << 20; // a picture at most
export const PICTURES = 512;           // pictures of one scene at most
const RASTER_SIDE = 4096;              // an SVG drawn to at most this many pixels a side
const DB = 'toysim-scenes';
const STORE = 'scenes';
const FOLDER = '/scenes/yours';        // on the engine's file system: FOLDER/ID/FILE and its pictures
const PLAYING = 'toysim.playing';      // which kept scene plays, across reloads of the page

// A picture's path as the scene names it, when it can only lead into the scene's folder
// (the engine's check says what is wrong with any other).
function plainPath(p) {
  if (typeof p !== 'string' || !p || p.length > 1024 || /[\\:\0]/.test(p) || p.startsWith('/')) return false;
  return p.split('/').every(step => step && !step.startsWith('.'));
}

const isPicture = name => /\.(svg|png)$/i.test(name);

function imagesOf(text) {
  try {
    const scene = JSON.parse(text);
    const sprites = scene?.assets?.sprites;
    return Array.isArray(sprites) ? [...new Set(sprites.map(s => s?.image).filter(i => typeof i === 'string'))] : [];
  } catch { return []; }
}

function request(r) {
  return new Promise((resolve, reject) => { r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
}

// An SVG's pixels, as the site carries its own pictures: drawn at its own size.
async function rasterize(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    let w = img.naturalWidth || 512, h = img.naturalHeight || 512;
    const k = Math.min(1, RASTER_SIDE / Math.max(w, h));
    w = Math.max(1, Math.round(w * k));
    h = Math.max(1, Math.round(h * k));
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    canvas.getContext('2d').drawImage(img, 0, 0, w, h);
    return await new Promise(resolve => canvas.toBlob(resolve, 'image/png'));
  } catch {
    return null;  // its stand-in shape shows instead
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The files of a drop: a folder's with their paths inside it (at most `limit` of them).
async function droppedFiles(entries, limit) {
  const out = [];
  const walk = async (entry, prefix, depth) => {
    if (out.length >= limit) return;
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      out.push({ file, path: prefix + file.name });
    } else if (entry.isDirectory && depth < 8) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length || out.length >= limit) break;
        for (const e of batch) await walk(e, prefix + entry.name + '/', depth + 1);
      }
    }
  };
  // A dropped folder's own name is not part of the paths the scene names.
  for (const e of entries) {
    if (e.isDirectory) {
      const reader = e.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length || out.length >= limit) break;
        for (const x of batch) await walk(x, '', 1);
      }
    } else {
      await walk(e, '', 0);
    }
  }
  return out;
}

export class Authoring {
  constructor(app) {
    this.app = app;
    this.local = config.mode === 'local';
    this.versions = new Map();  // served: a picture saved since the page opened -> its version
    this.shownUrls = new Map();  // the kept scene that plays: picture path -> its address
    this.playing = null;      // the kept scene that plays: its record
    this.kept = [];
    this.box = document.getElementById('faults');
    this.box.querySelector('.faults-close').addEventListener('click', () => { this.box.hidden = true; });
    this.noteBox = document.getElementById('author-note');
    this.noteBox.querySelector('.author-note-close').addEventListener('click', () => { this.noteBox.hidden = true; });
    if (this.local) this.site();
  }

  // Served: the stream's messages of a watched folder.
  listen(es) {
    es.addEventListener('faults', e => this.faults(JSON.parse(e.data)));
    es.addEventListener('reload', e => this.reloaded(JSON.parse(e.data)));
  }

  // The faults as they stand ({lines, summary, note}); none hides the list.
  faults(f) {
    if (!f?.lines?.length) { this.box.hidden = true; return; }
    this.box.querySelector('#faults-title').textContent = f.errors ? 'The scene has faults' : 'The scene has warnings';
    this.box.querySelector('.faults-note').textContent = f.note || '';
    this.box.querySelector('.faults-lines').textContent = f.lines.join('\n');
    this.box.querySelector('.faults-summary').textContent = f.summary || '';
    this.box.hidden = false;
  }

  reloaded(r) {
    // A picture that was saved is fetched again; the others come from the browser's cache.
    for (const file of r.changed || []) if (/\.(svg|png)$/i.test(file)) this.versions.set(file, Date.now());
    this.note(r.message, { stays: !!r.stopped });
    // The old session's stream ends: join the new one now rather than when the browser retries.
    this.app.connect();
  }

  // A line for the author over the stage; it goes by itself unless it `stays`.
  note(text, { stays = false } = {}) {
    this.noteBox.querySelector('.author-note-text').textContent = text;
    this.noteBox.hidden = false;
    this.noteBox.classList.toggle('stays', stays);
    clearTimeout(this.noteTimer);
    if (!stays) this.noteTimer = setTimeout(() => { this.noteBox.hidden = true; }, 6000);
  }

  // A scene description about to be drawn: its pictures' addresses as this page has them.
  describe(scene) {
    if (!scene) return scene;
    const yours = this.local && this.playing && scene.name === this.playing.name;
    for (const s of scene.assets?.sprites || []) {
      if (!s.image) continue;
      if (yours) { if (this.shownUrls.has(s.image)) s.url = this.shownUrls.get(s.image); }
      else if (!this.local && this.versions.has(s.image) && s.url) s.url += `${s.url.includes('?') ? '&' : '?'}v=${this.versions.get(s.image)}`;
    }
    if (this.local) this.listShipped();
    return scene;
  }

  // The static site.

  site() {
    const tab = document.querySelector('#panel nav [data-tab="scenes"]');
    tab.hidden = false;
    const input = document.getElementById('open-scene-file');
    document.getElementById('open-scene').addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      const files = [...input.files].map(file => ({ file, path: file.webkitRelativePath ? file.webkitRelativePath.split('/').slice(1).join('/') : file.name }));
      input.value = '';
      this.open(files);
    });
    const hint = document.getElementById('drop-hint');
    const carriesFiles = e => [...(e.dataTransfer?.types || [])].includes('Files');
    document.addEventListener('dragover', e => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
      hint.hidden = false;
    });
    document.addEventListener('dragleave', e => { if (!e.relatedTarget) hint.hidden = true; });
    document.addEventListener('drop', async e => {
      if (!carriesFiles(e)) return;
      hint.hidden = true;
      // Taken while the event lasts: the drop's data is gone after it.
      const entries = [...(e.dataTransfer.items || [])].map(i => i.webkitGetAsEntry?.()).filter(Boolean);
      const plain = [...e.dataTransfer.files].map(file => ({ file, path: file.name }));
      // A scene's files or their folder are opened here; anything else (a saved play) is
      // left to the page's other drop.
      if (!entries.some(x => x.isDirectory) && !plain.some(f => /\.(json|svg|png)$/i.test(f.file.name))) return;
      e.preventDefault();
      e.stopPropagation();
      this.open(entries.some(x => x.isDirectory) ? await droppedFiles(entries, PICTURES + 8) : plain);
    });
    this.ready = this.listKept();
  }

  async db() {
    if (!this.dbOpen) {
      const r = indexedDB.open(DB, 1);
      r.onupgradeneeded = () => r.result.createObjectStore(STORE, { keyPath: 'id', autoIncrement: true });
      this.dbOpen = request(r);
    }
    return this.dbOpen;
  }

  async store(mode, f) {
    const db = await this.db();
    const t = db.transaction(STORE, mode);
    const result = await f(t.objectStore(STORE));
    await new Promise((resolve, reject) => { t.oncomplete = resolve; t.onerror = () => reject(t.error); t.onabort = () => reject(t.error); });
    return result;
  }

  async listKept() {
    try {
      this.kept = await this.store('readonly', s => request(s.getAll()));
    } catch (e) {
      this.kept = [];
      this.note(`The scenes kept in this browser cannot be read: ${e.message}`);
    }
    this.renderKept();
    return this.kept;
  }

  renderKept() {
    const list = document.getElementById('your-scenes');
    list.replaceChildren(...this.kept.map(r => {
      const li = document.createElement('li');
      const play = document.createElement('button');
      play.type = 'button';
      play.className = 'scene-play';
      play.textContent = r.name;
      play.title = `Play ${r.file}`;
      if (this.playing?.id === r.id) play.setAttribute('aria-current', 'true');
      play.addEventListener('click', () => this.playKept(r.id));
      const file = document.createElement('span');
      file.className = 'scene-file';
      file.textContent = r.file;
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'scene-remove';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', `Remove ${r.name}`);
      remove.addEventListener('click', () => this.remove(r.id));
      li.append(play, file, remove);
      return li;
    }));
    document.getElementById('your-scenes-none').hidden = this.kept.length > 0;
  }

  // The site's own build list, as the engine has it.
  shippedScenes() {
    if (!this.shipped && this.app.local?.module) {
      const list = JSON.parse(new TextDecoder().decode(this.fs().readFile('/scenes/build.json')));
      this.shipped = [...list.scenes].sort((a, b) => a.index - b.index);
    }
    return this.shipped || [];
  }

  listShipped() {
    const list = document.getElementById('shipped-scenes');
    const scenes = this.shippedScenes();
    if (list.childElementCount === scenes.length && !this.playingChanged) {
      this.markCurrent(list);
      return;
    }
    this.playingChanged = false;
    list.replaceChildren(...scenes.map(s => {
      const li = document.createElement('li');
      const play = document.createElement('button');
      play.type = 'button';
      play.className = 'scene-play';
      play.textContent = s.name;
      play.dataset.scene = s.name;
      play.addEventListener('click', () => this.playShipped(s.name));
      li.append(play);
      return li;
    }));
    this.markCurrent(list);
  }

  markCurrent(list) {
    const now = this.app.model?.scene;
    for (const b of list.querySelectorAll('button')) {
      if (!this.playing && b.dataset.scene === now) b.setAttribute('aria-current', 'true');
      else b.removeAttribute('aria-current');
    }
  }

  playShipped(name) {
    this.playing = null;
    this.releaseUrls();
    localStorage.removeItem(PLAYING);
    this.app.local.play(null, name);
    this.renderKept();
    this.showStage();
  }

  // On a phone the panel is a drawer over the stage: it closes for the scene that starts.
  showStage() {
    if (window.matchMedia(PHONE).matches && !document.getElementById('app').classList.contains('collapsed'))
      document.getElementById('panel-toggle').click();
  }

  releaseUrls() {
    for (const url of this.shownUrls.values()) URL.revokeObjectURL(url);
    this.shownUrls.clear();
  }

  fs() { return this.app.local.module.FS; }

  // Writes a scene's files under `dir` (made afresh): the scene and the pictures it names.
  writeFiles(dir, file, bytes, pictures) {
    const FS = this.fs();
    this.removeFiles(dir);
    FS.mkdirTree(dir);
    FS.writeFile(`${dir}/${file}`, bytes);
    for (const p of pictures) {
      if (!plainPath(p.path)) continue;
      const at = `${dir}/${p.path}`;
      FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
      FS.writeFile(at, p.bytes);
    }
  }

  removeFiles(dir) {
    const FS = this.fs();
    if (!FS.analyzePath(dir).exists) return;
    const walk = d => {
      for (const name of FS.readdir(d)) {
        if (name === '.' || name === '..') continue;
        const p = `${d}/${name}`;
        if (FS.isDir(FS.stat(p).mode)) walk(p); else FS.unlink(p);
      }
      FS.rmdir(d);
    };
    walk(dir);
  }

  check(dir, file) { return JSON.parse(this.app.local.call('toysim_page_check', 'string', ['string', 'string'], [dir, file])); }

  // The build list a kept scene plays in: the shipped scenes and it, under a name of its own.
  playList(record) {
    const shipped = this.shippedScenes();
    const scenes = shipped.map(s => ({ index: s.index, name: s.name, file: `../${s.file}` }));
    scenes.push({ index: scenes.length, name: record.name, file: `${record.id}/${record.file}` });
    const list = `${FOLDER}/${record.id}.build.json`;
    this.fs().writeFile(list, JSON.stringify({ scenes }));
    return list;
  }

  // A scene file's name in its build list: its stem, as toysim names a file that no list
  // names, unless a shipped scene has that name.
  sceneName(file) {
    const names = new Set(this.shippedScenes().map(s => s.name));
    let name = file.replace(/\.json$/i, '') || 'scene';
    while (names.has(name)) name += ' (yours)';
    return name;
  }

  // Files chosen or dropped: [{file, path}]. Checked, then kept and played; a file that
  // fails changes nothing.
  async open(files) {
    try {
      await this.ready;
      const json = files.filter(f => /\.json$/i.test(f.file.name));
      if (json.length !== 1) {
        this.note(json.length ? `One scene file at a time: ${json.map(f => f.file.name).join(', ')} were given`
                              : 'No scene file (.json) among the files given: a scene file and the pictures it names open a scene');
        return false;
      }
      const scene = json[0].file;
      if (scene.size > SCENE_BYTES) { this.note(`${scene.name} is larger than ${SCENE_BYTES >> 20} MiB: it is not opened`); return false; }
      const bytes = new Uint8Array(await scene.arrayBuffer());
      const text = new TextDecoder().decode(bytes);
      // The pictures it names, found by their path in a dropped folder, else by their name.
      const pictures = [];
      const images = imagesOf(text);
      if (images.length > PICTURES) { this.note(`${scene.name} names more than ${PICTURES} pictures: it is not opened`); return false; }
      for (const image of images) {
        const base = image.slice(image.lastIndexOf('/') + 1);
        const found = files.find(f => f.path === image) || files.find(f => isPicture(f.file.name) && f.file.name === base);
        if (!found) continue;
        if (found.file.size > PICTURE_BYTES) { this.note(`${found.file.name} is larger than ${PICTURE_BYTES >> 20} MiB: ${scene.name} is not opened`); return false; }
        pictures.push({ path: image, bytes: new Uint8Array(await found.file.arrayBuffer()) });
      }
      const replaced = this.kept.find(r => r.file === scene.name);
      if (!replaced && this.kept.length >= KEPT) {
        this.note(`This browser keeps ${KEPT} scenes at most: remove one under Scenes to open ${scene.name}`, { stays: true });
        return false;
      }
      // Checked where nothing plays, as toysim check checks it in the file's folder.
      const trial = `${FOLDER}/new`;
      this.writeFiles(trial, scene.name, bytes, pictures);
      const checked = this.check(trial, scene.name);
      this.removeFiles(trial);
      if (checked.buildList) {
        this.note(`${scene.name} is a build list, not a scene file: open one of the scenes it names`);
        return false;
      }
      if (checked.errors) {
        this.faults({ ...checked, note: `${scene.name} was not opened: what plays goes on as it was` });
        return false;
      }
      const shown = [];
      for (const p of pictures) {
        const blob = /\.svg$/i.test(p.path) ? await rasterize(p.bytes) : new Blob([p.bytes], { type: 'image/png' });
        if (blob) shown.push({ path: p.path, blob });
      }
      const record = { file: scene.name, name: this.sceneName(scene.name), scene: bytes, pictures, shown, added: Date.now() };
      if (replaced) record.id = replaced.id;
      try {
        record.id = await this.store('readwrite', s => request(s.put(record)));
      } catch (e) {
        this.note(`${scene.name} could not be kept in this browser (${e.message}): remove a scene under Scenes, or free some storage`, { stays: true });
        return false;
      }
      await this.listKept();
      this.play(record, checked);
      return true;
    } catch (e) {
      this.note(`The files could not be opened: ${e.message}`);
      return false;
    }
  }

  // A kept scene made ready to play: its files on the engine's file system, checked again
  // (the engine may be newer than when it was kept), its build list written. Null when it
  // no longer passes the check, and the faults say so with `failed`.
  staged(record, checked, failed) {
    const dir = `${FOLDER}/${record.id}`;
    this.writeFiles(dir, record.file, record.scene, record.pictures);
    checked ??= this.check(dir, record.file);
    if (checked.errors) {
      this.faults({ ...checked, note: `${record.file} no longer passes the check: ${failed}` });
      return null;
    }
    const list = this.playList(record);
    this.releaseUrls();
    for (const s of record.shown || []) this.shownUrls.set(s.path, URL.createObjectURL(s.blob));
    this.playing = record;
    this.playingChanged = true;
    return { list, checked };
  }

  play(record, checked = null) {
    const made = this.staged(record, checked, 'it is not played');
    if (!made) return false;
    localStorage.setItem(PLAYING, String(record.id));
    this.app.local.play(made.list, record.name);
    this.faults(made.checked.warnings ? { ...made.checked, note: `${record.file} plays` } : null);
    this.note(`${record.file} plays; it is kept in this browser under Scenes until you remove it`);
    this.renderKept();
    this.showStage();
    return true;
  }

  async playKept(id) {
    const record = this.kept.find(r => r.id === id);
    if (record) this.play(record);
  }

  async remove(id) {
    try {
      await this.store('readwrite', s => request(s.delete(id)));
    } catch (e) {
      this.note(`The scene could not be removed: ${e.message}`);
      return;
    }
    this.removeFiles(`${FOLDER}/${id}`);
    const wasPlaying = this.playing?.id === id;
    await this.listKept();
    if (wasPlaying) this.playShipped(this.shippedScenes()[0]?.name ?? '');
  }

  // Before the engine opens its first scene: the kept scene that played before the page
  // was loaded again plays on (where it still passes the check).
  async restore(local) {
    await this.ready;
    const id = Number(localStorage.getItem(PLAYING));
    const record = this.kept.find(r => r.id === id);
    if (!record) return;
    const made = this.staged(record, null, 'the first shipped scene plays');
    if (!made) {
      localStorage.removeItem(PLAYING);
      return;
    }
    local.buildFile = made.list;
    local.startScene = record.name;
    this.renderKept();
  }
}
