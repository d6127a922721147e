// The static site as an installable app on a phone: its manifest and icons, the service
// worker that keeps it for offline play, how fast it is drawn and touchable from a cold
// cache, the size of the engine, settings kept under their keys, and quitting.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { test, expect, goal, openSite, goToScene, tapPath, obj, siteDir, startSite, pathOf } from './site.js';

const pngSize = bytes => ({ png: bytes.subarray(1, 4).toString('latin1') === 'PNG', width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) });

test('the manifest makes an installable app and the service worker keeps every file', async ({ page, site }) => {
  await openSite(page, site);
  const href = await page.locator('link[rel=manifest]').getAttribute('href');
  const response = await page.request.get(new URL(href, site.url).href);
  expect(response.ok()).toBe(true);
  const manifest = await response.json();
  expect(manifest).toMatchObject({ name: expect.any(String), short_name: expect.any(String), start_url: expect.any(String), display: 'standalone' });
  expect(new URL(manifest.start_url, new URL(href, site.url)).href).toBe(site.url);
  for (const size of [192, 512]) {
    const icon = manifest.icons.find(i => i.sizes === `${size}x${size}`);
    expect(icon, `a ${size} px icon`).toBeTruthy();
    expect(icon.type).toBe('image/png');
    const png = await page.request.get(new URL(icon.src, new URL(href, site.url)).href);
    expect(pngSize(Buffer.from(await png.body()))).toEqual({ png: true, width: size, height: size });
  }

  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });
  const cache = await page.evaluate(async () => {
    const { config } = await import('./js/config.js');
    const names = await caches.keys();
    const c = await caches.open(`toysim-${config.version}`);
    return { names, version: config.version, kept: (await c.keys()).map(r => new URL(r.url).pathname) };
  });
  expect(cache.names).toEqual([`toysim-${cache.version}`]);
  for (const file of ['/', '/index.html', '/engine/toysim.wasm', '/engine/toysim.js', '/scenes/build.json', '/scenes/torvane.json', '/js/main.js'])
    expect(cache.kept).toContain(file);
  expect(cache.kept.filter(f => f.startsWith('/speech/')).length).toBeGreaterThan(10);
});

test('a cold first load draws a touchable menu within a second; the engine is small', { tag: '@timing' }, async ({ browser, site }, testInfo) => {
  const loads = [];
  for (let i = 0; i < 3; i++) {
    // A new context each time: an empty cache and no service worker yet.
    const context = await browser.newContext({ ...testInfo.project.use, serviceWorkers: 'allow' });
    const page = await context.newPage();
    await openSite(page, site);
    const t = await page.evaluate(() => ({
      touchable: document.querySelectorAll('#stage .obj.catcher').length,
      drawn: window.toysim.local.firstFrameAt,
      marks: Object.fromEntries(performance.getEntriesByType('mark').map(m => [m.name, Math.round(m.startTime)])),
    }));
    expect(t.touchable).toBeGreaterThan(0);
    loads.push(t);
    await context.close();
  }
  const worst = Math.max(...loads.map(l => l.drawn));
  console.log(`measure: first load to a drawn, touchable menu (cold cache): ${loads.map(l => l.drawn.toFixed(0)).join(', ')} ms; ` +
              `marks of the last: ${JSON.stringify(loads.at(-1).marks)}`);
  goal('cold first load to a touchable menu, ms', worst, 1000);

  const engine = ['toysim.wasm', 'toysim.js'].map(f => readFileSync(path.join(siteDir, 'engine', f)));
  const raw = engine.reduce((n, b) => n + b.length, 0);
  const gz = engine.reduce((n, b) => n + zlib.gzipSync(b).length, 0);
  console.log(`measure: engine and loader ${(raw / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(3)} MB gzip`);
  expect(gz).toBeLessThanOrEqual(1.5e6);
});

test('settings stay in the browser under their keys; quitting closes the app until it starts again', async ({ page, site }) => {
  await openSite(page, site);
  await expect(obj(page, 'Canvas/targetObject')).toBeVisible();
  await tapPath(page, 'Canvas/targetObject/CloseNews');
  await expect(obj(page, 'Canvas/targetObject')).toBeHidden();
  await expect.poll(() => page.evaluate(() => [localStorage.getItem('toysim.setting.GameVersion'), localStorage.getItem('toysim.setting.IsClosed')]))
    .toEqual(['"1.0"', '1']);
  await page.reload();
  await page.waitForFunction(() => window.toysim?.local?.frames > 2);
  await expect(obj(page, 'Canvas/targetObject')).toBeHidden();

  if (await page.locator('#ad').isVisible()) await page.locator('#ad .ad-close').tap();
  await tapPath(page, 'Canvas/QuitButton');
  await expect(page.locator('#quit')).toBeVisible();
  await expect(page.locator('#quit')).toContainText('The application has quit.');
  await expect(page.locator('#start-again')).toBeVisible();
  const frames = await page.evaluate(() => window.toysim.local.frames);
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => [window.toysim.local.running, window.toysim.local.frames])).toEqual([false, frames]);

  await page.locator('#start-again').tap();
  await expect(page.locator('#quit')).toBeHidden();
  await page.waitForFunction(() => window.toysim.local.running && window.toysim.local.frames > 2);
  await expect(page.locator('#scene-name')).toHaveText('Menu');
  await expect(obj(page, 'Canvas/TorvaneButton')).toBeVisible();
  await goToScene(page, 'Torvane');
});

// Each scene's sounds, its spoken lines too, are made while the page is idle after it
// opens, so that no touch waits for one; the last scene's go.
test('a scene\'s sounds are made ahead of their first play, and only its own are kept', async ({ page, site }) => {
  const made = () => page.evaluate(async () => {
    const audio = window.toysim.audio;
    const clips = [...window.toysim.model.clips.values()];
    const ready = await Promise.all(clips.map(c => audio.buffers.get(audio.key(c)) ?? null));
    // Clips that sound the same (one spoken line in two places) share their buffer.
    return { clips: clips.length, speech: clips.filter(c => c.sound === 'speech').length,
             ready: ready.filter(b => b && b.duration > 0).length,
             kept: audio.buffers.size, distinct: new Set(clips.map(c => audio.key(c))).size };
  });
  await openSite(page, site);
  await expect.poll(async () => { const m = await made(); return m.ready === m.clips; }, { timeout: 15_000 }).toBe(true);
  await goToScene(page, 'Torvane');
  await expect.poll(async () => { const m = await made(); return m.ready === m.clips; }, { timeout: 15_000 }).toBe(true);
  const torvane = await made();
  expect(torvane.speech).toBeGreaterThan(5);
  expect(torvane.kept, 'the menu\'s sounds dropped').toBe(torvane.distinct);
});

// Put under a path, as on a code host's project page, the site asks for nothing outside
// it and shows its pictures.
test('the site plays from under a path as it does from the root', async ({ page }) => {
  const site = await startSite(siteDir, { under: 'toys/' });
  try {
    const missing = [];
    page.on('response', r => { if (r.status() >= 400) missing.push(`${r.status()} ${r.url()}`); });
    await openSite(page, site);
    await goToScene(page, 'Torvane');
    await tapPath(page, await pathOf(page, 'CharacterTorvane'));
    const body = page.locator('.obj[data-path="Canvas/Torvane/TorvaniPellixMain/TorvanePellixBody"] img.art');
    await expect.poll(() => body.evaluate(i => i.complete && i.naturalWidth)).toBeGreaterThan(0);
    expect(await body.evaluate(i => new URL(i.src).pathname)).toMatch(/^\/toys\/scenes\/art\/.*\.svg\.png$/);
    expect(missing).toEqual([]);
  } finally {
    await site.close();
  }
});

// Only the page's own entries are settings: the origin's other keys never reach the
// engine, and an entry of the page's that cannot be a setting (a lone surrogate in its
// key or text, which the engine's JSON would refuse whole, or a value that is not JSON)
// is left out and told once, the others kept.
test('the settings are the page\'s own entries; one that cannot be a setting is left out and told, the rest kept', async ({ page, site }) => {
  await openSite(page, site);
  await page.evaluate(() => {
    localStorage.clear();
    localStorage.setItem('toysim.setting.GameVersion', '"1.0"');
    localStorage.setItem('toysim.setting.IsClosed', '1');
    localStorage.setItem('toysim.setting.Broken', '"\ud800"');
    localStorage.setItem('toysim.setting.\udc00', '1');
    localStorage.setItem('toysim.setting.Bad', 'not json');
    localStorage.setItem('IsClosed', '0');
    localStorage.setItem('\ud800', '"x"');
    for (let i = 0; i < 2000; i++) localStorage.setItem(`other-${i}`, '"x"');
  });
  await page.reload();
  await page.waitForFunction(() => window.toysim?.local?.frames > 2);
  await expect(obj(page, 'Canvas/targetObject')).toBeHidden();
  const recording = await page.evaluate(() => window.toysim.local.recording());
  const started = /FILE holds the settings the session started with: (.*)$/m.exec(recording);
  expect(started, recording.slice(0, 400)).toBeTruthy();
  expect(JSON.parse(started[1])).toEqual({ GameVersion: '1.0', IsClosed: 1 });
  const notes = page.locator('#tab-log tbody tr', { hasText: 'settings:' });
  await expect(notes).toHaveCount(1);
  await expect(notes).toContainText('3 stored entries left out');
});
