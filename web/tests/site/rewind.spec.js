// Watching a play again on the phone: after a gadget road by touch, the rewind control
// pauses the play; every moment the scrubber shows (dragged by touch, stepped by key and
// button) is what a fresh play of the same session stopped at that frame shows; playing
// on from a moment replaces the tail, and an undo brings it back; a link opened in another
// browser plays the session again to the very same state, and a saved .play file replays
// with toysim play to the page's timeline byte for byte; links and files that do not read
// are refused with a message and the toy stays as it was. The controls keep the phone's
// rules, and the paused scene with its scrubber is the README's picture.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { test, expect, openSite, goToScene, playByTouch, expectReplayed, tapPath, obj, root, siteDir, toysim, build } from './site.js';

// The first moves of the Torvane road: chosen, caught, worn, two punches.
const ROAD = `0.5 click CharacterTorvane
1.5 click TorvaneHenshinButton
2.5 click TorvaneHenshinButton
4.0 click PunchButton
5.0 click PunchButton
`;

async function road(page, site, testInfo) {
  await openSite(page, site);
  const file = testInfo.outputPath('road.play');
  writeFileSync(file, ROAD);
  const t0 = await goToScene(page, 'Torvane');
  await playByTouch(page, file, t0);
  await page.waitForFunction(t => window.toysim.now() > t, t0 + 6);
}

const range = page => page.evaluate(() => JSON.parse(window.toysim.local.call('toysim_rewind_range', 'string')));

// Paused, the moment shown once the page drew it.
async function shown(page, frame) {
  await page.waitForFunction(f => window.toysim.rewind.frame === f && window.toysim.rewind.wanted === null, frame);
}

// What the stage shows of each object, and the model it draws from.
function stageNow() {
  const objects = [...document.querySelectorAll('#stage .obj')].map(e => {
    const face = e.querySelector(':scope > .motion > .face');
    const text = e.querySelector(':scope > .motion > .text');
    return [e.dataset.path, e.hidden, face?.classList.contains('on') ? face.dataset.sprite : '', text && !text.hidden ? text.textContent : '',
            e.dataset.anim || '', e.classList.contains('button-off'), e.dataset.value ?? '', e.dataset.particles === 'on'];
  });
  return { objects, bloom: document.getElementById('stage').classList.contains('bloom'), ad: !document.getElementById('ad').hidden };
}

async function touchDrag(page, from, to) {
  const cdp = await page.context().newCDPSession(page);
  const at = p => [{ x: p.x, y: p.y }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(from) });
  for (let i = 1; i <= 6; i++) {
    const p = { x: from.x + ((to.x - from.x) * i) / 6, y: from.y + ((to.y - from.y) * i) / 6 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(p) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('a rewound moment is what a fresh play stopped at that frame shows; the scrubber goes by touch, key and button', async ({ page, browser, site }, testInfo) => {
  test.setTimeout(120_000);
  await road(page, site, testInfo);
  await page.locator('#rewind-toggle').tap();
  await expect(page.locator('#rewind')).toBeVisible();
  const r = await range(page);
  await shown(page, r.last);
  expect(r.marks.length).toBeGreaterThanOrEqual(5);
  expect(await page.locator('.rewind-mark').count()).toBe(new Set(r.marks.map(m => Math.round(((m[0] - r.first) / (r.last - r.first)) * 1000))).size);
  const recording = await page.evaluate(() => window.toysim.local.recording());
  // Nothing runs while paused: the engine's frame stays.
  await page.waitForTimeout(300);
  expect((await range(page)).last).toBe(r.last);

  // By touch: the thumb dragged from the end to a quarter of the track.
  const box = await page.locator('#rewind-scrub').boundingBox();
  const y = box.y + box.height / 2, inner = { left: box.x + 14, width: box.width - 28 };
  await touchDrag(page, { x: inner.left + inner.width, y }, { x: inner.left + inner.width / 4, y });
  const quarter = r.first + (r.last - r.first) / 4;
  await page.waitForFunction(q => Math.abs(window.toysim.rewind.frame - q) < 8 && window.toysim.rewind.wanted === null, quarter);
  // By key and by button: a frame each way, the ends.
  const at = await page.evaluate(() => window.toysim.rewind.frame);
  await page.keyboard.press('ArrowLeft');
  await shown(page, at - 1);
  await page.locator('.rewind-step[aria-label="One frame forward"]').tap();
  await page.locator('.rewind-step[aria-label="One frame forward"]').tap();
  await shown(page, at + 1);
  await page.locator('#rewind-scrub').focus();
  await page.keyboard.press('Home');
  await shown(page, r.first);

  // A fresh page plays the same recording frame by frame; at each chosen frame both show the same.
  const fresh = await browser.newPage({ ...testInfo.project.use });
  await openSite(fresh, site);
  await fresh.evaluate(text => {
    const local = window.toysim.local;
    if (local.openRecording(text)) throw new Error('the recording does not play');
    local.begin();
    local.hold(true);
  }, recording);
  const frames = [...new Set([r.first, r.first + 1, ...r.marks.map(m => m[0]), ...r.marks.map(m => m[0] + 1), r.marks[2][0] + 40, Math.round(quarter), r.last])]
    .filter(f => f >= r.first && f <= r.last).sort((a, b) => a - b);
  for (const frame of frames) {
    await fresh.evaluate(f => {
      const local = window.toysim.local;
      while (JSON.parse(local.call('toysim_rewind_range', 'string')).last < f) local.frame();
    }, frame);
    await page.locator('#rewind-scrub').fill(String(frame));
    await shown(page, frame);
    const rewound = await page.evaluate(() => ({ model: Object.fromEntries(window.toysim.model.objects), stage: null }));
    const played = await fresh.evaluate(() => JSON.parse(window.toysim.local.call('toysim_page_snapshot', 'string')).state.objects);
    expect(rewound.model, `the engine's state at frame ${frame}`).toEqual(played);
    // The stages agree once the fresh page drew its frame (a text is fitted a frame later).
    await fresh.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await page.evaluate(stageNow), `the stage at frame ${frame}`).toEqual(await fresh.evaluate(stageNow));
  }
  await fresh.close();
});

test('playing on from a moment replaces the tail once, and an undo brings it back', async ({ page, site }, testInfo) => {
  test.setTimeout(120_000);
  await road(page, site, testInfo);
  await page.locator('#rewind-toggle').tap();
  const before = await page.evaluate(() => window.toysim.local.recording());
  const r = await range(page);
  // Between the two punches.
  const punches = r.marks.filter(m => m[3].endsWith('PunchButton'));
  const frame = punches[0][0] + 20;
  await page.locator('#rewind-scrub').fill(String(frame));
  await shown(page, frame);
  const there = await page.evaluate(() => Object.fromEntries(window.toysim.model.objects));
  const t = await page.evaluate(() => window.toysim.rewind.frameTime);
  const tappedAt = await page.evaluate(() => performance.now());
  await page.locator('.rewind-play').tap();
  await expect(page.locator('#rewind')).toBeHidden();
  await expect(page.locator('#rewind-undo')).toBeVisible();
  // The sounds playing at that moment go on from where they were (the frames after it
  // start theirs from their beginning).
  const sounding = Object.entries(there).filter(([, st]) => st.sound?.playing && st.sound.since < t).map(([p, st]) => [p, t - st.sound.since]).sort();
  expect(sounding.length).toBeGreaterThan(0);
  const started = await page.evaluate(at => window.toysim.audio.started.filter(s => s.at >= at && s.offset > 0).map(s => [s.source, s.offset]), tappedAt);
  // (From the page's clock, which goes on from that moment as the sound starts: a busy
  // machine may have run a frame or two on by then, never more than the game time since.)
  const ranOn = (await page.evaluate(() => window.toysim.now())) - t;
  expect(started.sort().map(([p]) => p)).toEqual(sounding.map(([p]) => p));
  started.forEach(([, o], i) => {
    expect(o, `the offset of ${sounding[i][0]}`).toBeGreaterThanOrEqual(sounding[i][1] - 1e-6);
    expect(o, `the offset of ${sounding[i][0]}`).toBeLessThanOrEqual(sounding[i][1] + ranOn + 1e-6);
  });
  // The play went on from that moment as it was: the session that goes on had that state
  // at that frame (its frames since run on).
  const after = await page.evaluate(f => JSON.parse(window.toysim.local.call('toysim_rewind_seek', 'string', ['number', 'number'], [f, 1])), frame);
  expect(after.frame).toBe(frame);
  expect(after.objects).toEqual(there);
  const lines = text => text.split('\n').filter(l => l && !l.startsWith('#'));
  const kept = lines(before).filter(l => Number(l.split(' ')[0]) <= t + 1e-9);
  expect(lines(await page.evaluate(() => window.toysim.local.recording()))).toEqual(kept);

  // Undo while nothing new was touched: the tail is back, paused at that moment.
  await page.locator('#rewind-undo').tap();
  await expect(page.locator('#rewind')).toBeVisible();
  await shown(page, frame);
  expect(await page.evaluate(() => window.toysim.local.recording())).toBe(before);

  // Again, and a touch: no undo any more; the session is the script with its tail replaced.
  await page.locator('.rewind-play').tap();
  await page.evaluate(() => { window.toysim.effects = []; });
  await tapPath(page, 'Canvas/Torvane/TorvaneHorn');
  await page.waitForFunction(() => window.toysim.inputs.some(i => i.input === 'up' && i.target.endsWith('TorvaneHorn')));
  await expect(page.locator('#rewind-undo')).toBeHidden();
  const script = await page.evaluate(() => window.toysim.local.recording());
  const replaced = lines(script);
  expect(replaced.slice(0, -2)).toEqual(kept);
  expect(replaced.slice(-2).map(l => l.split(' ').slice(1).join(' '))).toEqual(['down "Canvas/Torvane/TorvaneHorn"', 'up "Canvas/Torvane/TorvaneHorn"']);
  expect(Number(replaced.at(-2).split(' ')[0])).toBeGreaterThan(t);
  // toysim play of that script is the page's timeline since it went on.
  await page.waitForTimeout(500);
  await expectReplayed(page, testInfo);
});

test('a link plays the session again in another browser to the same state; a saved file replays to the page\'s timeline byte for byte', async ({ browser, site }, testInfo) => {
  test.setTimeout(150_000);
  const context = await browser.newContext({ ...testInfo.project.use, acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.url });
  const page = await context.newPage();
  await road(page, site, testInfo);
  await page.locator('#rewind-toggle').tap();
  const r = await range(page);
  await shown(page, r.last);
  const end = await page.evaluate(() => Object.fromEntries(window.toysim.model.objects));

  // Saved: toysim play, natively and in WebAssembly, prints the timeline the page played.
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.share-save').tap()]);
  const saved = testInfo.outputPath('saved.play');
  await download.saveAs(saved);
  const script = readFileSync(saved, 'utf8');
  expect(script).toBe(await page.evaluate(() => window.toysim.local.recording()));
  const settings = testInfo.outputPath('settings.json');
  writeFileSync(settings, /FILE holds the settings the session started with: (.*)$/m.exec(script)[1]);
  const until = /--until (\S+)/.exec(script)[1];
  const args = ['play', path.join(root, 'scenes', build.scenes[0].file), '--build', path.join(root, 'scenes', 'build.json'), '--fps', '60',
                '--follow-frame-rate', '--seed', /--seed (\d+)/.exec(script)[1], '--script', saved, '--until', until, '--format', 'jsonl', '--settings', settings];
  const native = execFileSync(toysim, args, { maxBuffer: 256 << 20 }).toString('utf8');
  writeFileSync(settings, /FILE holds the settings the session started with: (.*)$/m.exec(script)[1]);
  const wasm = execFileSync(process.execPath, [path.join(siteDir, 'toysim.mjs'), ...args], { maxBuffer: 256 << 20 }).toString('utf8');
  expect(wasm).toBe(native);
  // The Torvane scene's part, from its load: every effect line as the page's engine prints it.
  const effects = native.split('\n').filter(l => l && JSON.parse(l).kind !== 'input');
  const load = effects.findLastIndex(l => JSON.parse(l).kind === 'scene.load');
  const page_timeline = await page.evaluate(() => window.toysim.local.call('toysim_page_timeline_jsonl', 'string'));
  expect(page_timeline).toBe(effects.slice(load).join('\n') + '\n');

  // Copied as a link: another browser plays it to the same state at the same frame.
  await page.locator('.share-copy').tap();
  await expect(page.locator('.rewind-note')).toContainText('Link copied');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  // The page's own address (with its query) and the session in the fragment.
  const address = page.url().split('#')[0];
  expect(link).toMatch(new RegExp(`^${address.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}#session=[A-Za-z0-9_-]+$`));
  const other = await browser.newContext({ ...testInfo.project.use });
  const viewer = await other.newPage();
  await openSite(viewer, { url: link });
  await expect(viewer.locator('#replay-banner')).toBeVisible();
  // Each touch is shown where it lands; the stage is the session's until the last one.
  await viewer.waitForFunction(() => document.querySelector('.touch-mark'), null, { timeout: 30_000 });
  await viewer.waitForFunction(() => !window.toysim.share.replaying, null, { timeout: 60_000 });
  await expect(viewer.locator('#replay-banner')).toBeHidden();
  await viewer.waitForFunction(f => JSON.parse(window.toysim.local.call('toysim_rewind_range', 'string')).last >= f, r.last);
  await viewer.locator('#rewind-toggle').tap();
  await viewer.locator('#rewind-scrub').fill(String(r.last));
  await shown(viewer, r.last);
  expect(await viewer.evaluate(() => Object.fromEntries(window.toysim.model.objects))).toEqual(end);
  await other.close();
  await context.close();
});

test('links and files that do not read are refused with a message, the toy as it was', async ({ page, site }) => {
  await openSite(page, site);
  await page.waitForFunction(() => window.toysim.local.frames > 10);
  const good = await page.evaluate(() => window.toysim.local.recording());
  const link = (text, raw = false) => page.evaluate(async ([text, raw]) => {
    const { toBase64url } = await import('./js/share.js');
    const bytes = raw ? new TextEncoder().encode(text)
      : new Uint8Array(await new Response(new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
    return toBase64url(bytes);
  }, [text, raw]);
  const elsewhere = good.replace('"scenes/menu.json"', '"scenes/elsewhere.json"');
  const cases = [
    ['#session=not%20base64!', 'is not base64url text'],
    [`#session=${await link('plain text, not compressed', true)}`, 'does not decompress'],
    [`#session=${await link('# just a comment\n')}`, 'it has no "# Replay: toysim play SCENE ..." line'],
    [`#session=${await link(elsewhere)}`, 'the session starts with scenes/elsewhere.json, a scene this site does not have'],
    [`#session=${await link(good + '99 click "Canvas/Nowhere"\n')}`, 'no object at Canvas/Nowhere'],
  ];
  for (const [hash, why] of cases) {
    const before = await page.evaluate(() => ({ scene: window.toysim.model.scene.name, frames: window.toysim.local.frames, recording: window.toysim.local.recording() }));
    await page.evaluate(h => { location.hash = h; }, hash);
    await expect(page.locator('#notice')).toBeVisible();
    await expect(page.locator('.notice-text')).toContainText(why);
    await page.locator('.notice-ok').tap();
    await expect(page.locator('#notice')).toBeHidden();
    await page.waitForFunction(n => window.toysim.local.frames > n + 3, before.frames);
    const now = await page.evaluate(() => ({ scene: window.toysim.model.scene.name, recording: window.toysim.local.recording() }));
    expect(now.scene).toBe(before.scene);
    expect(now.recording.split('\n').slice(0, 3)).toEqual(before.recording.split('\n').slice(0, 3));
    await page.evaluate(() => { history.replaceState(null, '', location.pathname); });
  }
  // A file picked, or dropped, that is no session.
  await page.locator('#rewind-toggle').tap();
  await page.locator('.share-open').tap();
  await page.locator('#rewind input[type=file]').setInputFiles({ name: 'notes.play', mimeType: 'text/plain', buffer: Buffer.from('hello\n') });
  await expect(page.locator('.notice-text')).toContainText('notes.play does not hold a session this page can play');
  await page.locator('.notice-ok').tap();
  await expect(page.locator('#rewind')).toBeVisible();
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array([0xff, 0xfe, 0x00, 0xd8])], 'binary.play'));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  await expect(page.locator('.notice-text')).toContainText('binary.play is not a session: it is not text');
  await page.locator('.notice-ok').tap();
  // A good one dropped plays.
  await page.evaluate(text => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'good.play'));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, good);
  await expect(page.locator('#rewind')).toBeHidden();
  await expect(page.locator('#notice')).toBeHidden();
});

// The phone's rules for the new controls, paused and playing: 44 px targets, 12 px text,
// 4.5:1 contrast measured from pixels, no two targets over each other, axe clean.
function controlsGeometry() {
  const seen = e => e.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  const box = e => ({ what: e.getAttribute('aria-label') || e.dataset.path || e.textContent.trim() || e.id, r: e.getBoundingClientRect() });
  const targets = [...document.querySelectorAll('#rewind button, #rewind input:not([type=file]), #rewind-toggle, #rewind-undo, #replay-banner button, #notice button')]
    .filter(seen).map(box);
  // What else takes a touch: the page's other controls, the caption of the moment shown,
  // and the stage's controls while it takes touches.
  const others = [...document.querySelectorAll('#panel header button:not(#rewind-toggle):not(#rewind-undo), #ad button, #caption')].filter(seen).map(box);
  if (!document.getElementById('stage').inert) others.push(...[...document.querySelectorAll('#stage .obj.catcher')].filter(seen).map(box));
  const out = { small: [], overlap: [], tiny: [], texts: [] };
  for (const t of targets) if (Math.min(t.r.width, t.r.height) < 44 - 0.5) out.small.push(`${t.what} ${t.r.width.toFixed(0)}x${t.r.height.toFixed(0)}`);
  const area = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) * Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
  for (let i = 0; i < targets.length; i++)
    for (const o of [...targets.slice(i + 1), ...others]) if (area(targets[i].r, o.r) > 1) out.overlap.push(`${targets[i].what} / ${o.what}`);
  for (const e of document.querySelectorAll('#rewind *, #rewind-toggle, #rewind-undo, #replay-banner *, #notice *')) {
    if (![...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()) || !seen(e)) continue;
    const px = parseFloat(getComputedStyle(e).fontSize);
    if (px < 12 - 0.05) out.tiny.push(`${e.textContent.trim()} ${px}px`);
    const range = document.createRange();
    range.selectNodeContents(e);
    const r = range.getBoundingClientRect();
    out.texts.push({ what: e.textContent.trim().slice(0, 30), x: r.left, y: r.top, w: r.width, h: r.height });
  }
  return out;
}

// Each text's contrast: the median, over the pixels its glyphs change, of the ratio between
// the pixel with the text and without it.
async function contrasts(page, texts) {
  const shot = async () => (await page.screenshot()).toString('base64');
  const a = await shot();
  await page.evaluate(() => document.body.classList.add('rewind-texts-off'));
  const b = await shot();
  await page.evaluate(() => document.body.classList.remove('rewind-texts-off'));
  return page.evaluate(async ([texts, a, b]) => {
    const decode = async b64 => {
      const bmp = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
      const g = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
      g.drawImage(bmp, 0, 0);
      return g.getImageData(0, 0, bmp.width, bmp.height);
    };
    const [x, y] = await Promise.all([decode(a), decode(b)]);
    const lin = v => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    const lum = (d, i) => 0.2126 * lin(d[i]) + 0.7152 * lin(d[i + 1]) + 0.0722 * lin(d[i + 2]);
    const k = x.width / innerWidth;
    return texts.map(t => {
      const ratios = [];
      for (let py = Math.floor(t.y * k); py < Math.ceil((t.y + t.h) * k); py++)
        for (let px = Math.floor(t.x * k); px < Math.ceil((t.x + t.w) * k); px++) {
          const i = (py * x.width + px) * 4;
          const d = Math.max(...[0, 1, 2].map(j => Math.abs(x.data[i + j] - y.data[i + j])));
          if (d > 60) ratios.push(((Math.max(lum(x.data, i), lum(y.data, i)) + 0.05) / (Math.min(lum(x.data, i), lum(y.data, i)) + 0.05)));
        }
      ratios.sort((p, q) => p - q);
      return { what: t.what, pixels: ratios.length, contrast: ratios.length ? ratios[Math.floor(ratios.length / 2)] : 0 };
    });
  }, [texts, a, b]);
}

test('the rewind controls keep the phone\'s rules; the paused scene with its scrubber', async ({ page, site }, testInfo) => {
  test.setTimeout(120_000);
  await road(page, site, testInfo);
  await page.addStyleTag({ content: '.rewind-texts-off #rewind, .rewind-texts-off #rewind *, .rewind-texts-off #rewind-toggle, .rewind-texts-off #rewind-undo, .rewind-texts-off #replay-banner * { color: transparent !important; }' });
  const check = async when => {
    const g = await page.evaluate(controlsGeometry);
    expect.soft([...g.small.map(s => `small ${s}`), ...g.overlap.map(s => `overlap ${s}`), ...g.tiny.map(s => `tiny ${s}`)], when).toEqual([]);
    const poor = (await contrasts(page, g.texts)).filter(t => t.pixels > 0 && t.contrast < 4.5).map(t => `${t.what} ${t.contrast.toFixed(2)}:1`);
    expect.soft(poor, `contrast ${when}`).toEqual([]);
    const axe = await new AxeBuilder({ page }).include('#phone').include('#panel header').analyze();
    expect.soft(axe.violations.filter(v => v.impact === 'serious' || v.impact === 'critical').map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`), `axe ${when}`).toEqual([]);
  };
  await check('while playing');
  await page.screenshot({ path: testInfo.outputPath('rewind-playing.png') });
  await page.locator('#rewind-toggle').tap();
  const r = await range(page);
  // A moment of the transformation with its line being spoken, and so its caption.
  let frame = r.marks[2][0];
  for (; frame <= r.last; frame += 6) {
    await page.locator('#rewind-scrub').fill(String(frame));
    await shown(page, frame);
    if (await page.locator('#caption').isVisible()) break;
  }
  expect(frame, 'a moment with a caption').toBeLessThanOrEqual(r.last);
  await page.waitForTimeout(300);
  await check('paused');
  await page.screenshot({ path: testInfo.outputPath('rewind-paused.png') });
  await page.locator('.rewind-play').tap();
  await expect(page.locator('#rewind-undo')).toBeVisible();
  await check('after playing on, with the undo');
});
