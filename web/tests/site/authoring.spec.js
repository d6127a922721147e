// A scene of one's own on the static site: a scene file opened with the pictures it names
// (file picker or drop) is checked by the page's engine with toysim check's own lines,
// played, kept in the browser until removed (listed apart from the shipped scenes, and
// played again after the page is loaded again); a file that fails the check changes nothing
// that plays; what a file holds stays data; the browser keeps a bounded number of scenes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test, expect, openSite, tapPath, obj, toysim, build } from './site.js';

// A lamp that a button lights; its body is a picture, whose SVG tries to run a script.
const scene = (title = 'Pocket lamp <b>one</b>') => JSON.stringify({
  assets: {
    sprites: [
      { name: 'Body', shape: 'rounded', color: [0.2, 0.3, 0.5], image: 'art/body.svg' },
      { name: 'Lamp', shape: 'circle', color: [1, 0.85, 0.25] },
      { name: 'Go', shape: 'rounded', color: [0.16, 0.62, 0.36], label: 'Light' },
    ],
    clips: [{ name: 'Chirp', sound: 'chirp', from: 500, to: 1800, length: 0.2 }],
  },
  objects: [{ name: 'Canvas', children: [
    { name: 'Title', layout: { x: 90, y: 120, w: 900, h: 120 }, components: [{ Text: { text: title } }] },
    { name: 'Body', layout: { x: 290, y: 480, w: 500, h: 500 }, components: [{ Image: { sprite: 'Body', catchesTouches: false } }] },
    { name: 'Lamp', shown: false, layout: { x: 440, y: 560, w: 200, h: 200 },
      components: [{ Image: { sprite: 'Lamp', catchesTouches: false } }, { DestroyObj: {} }] },
    { name: 'Chirp', components: [{ SoundSource: { clip: 'Chirp' } }] },
    { name: 'Go', layout: { x: 390, y: 1200, w: 300, h: 160 },
      components: [{ Image: { sprite: 'Go' } }, { Button: { onClick: [
        { target: 'Canvas/Lamp', call: 'ActivateMe' }, { target: 'Canvas/Chirp', call: 'Play' }] } }] },
  ] }],
}, null, 1);

const body = '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect width="100" height="100" fill="#4af"/>' +
             '<script>parent.__ran = true; window.__ran = true;</script></svg>';

const files = (text = scene(), withPicture = true) => [
  { name: 'lamp.json', mimeType: 'application/json', buffer: Buffer.from(text) },
  ...(withPicture ? [{ name: 'body.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(body) }] : []),
];

// What the native toysim check prints for the files in a folder of their own.
function nativeCheck(list) {
  const dir = mkdtempSync(path.join(tmpdir(), 'toysim-authoring-'));
  mkdirSync(path.join(dir, 'art'));
  for (const f of list) writeFileSync(path.join(dir, f.name.endsWith('.svg') ? `art/${f.name}` : f.name), f.buffer);
  try {
    execFileSync(toysim, ['check', 'lamp.json'], { cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return null;
  } catch (e) {
    return { lines: e.stdout.trim(), summary: e.stderr.trim() };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function drop(page, list) {
  await page.evaluate(async list => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.data), c => c.charCodeAt(0))], f.name, { type: f.mimeType }));
    document.body.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, list.map(f => ({ name: f.name, mimeType: f.mimeType, data: f.buffer.toString('base64') })));
}

const playing = page => page.evaluate(() => window.toysim.model?.scene?.name);

// The panel's Scenes tab, as a person opens it (on a phone the panel is a drawer, closed at first).
async function showScenes(page) {
  if (await page.locator('#app.collapsed').count()) await page.locator('#panel-toggle').click();
  await page.locator('#panel nav [data-tab="scenes"]').click();
}

test('a scene file opened with its picture plays, is kept apart from the shipped scenes and plays again after a reload', async ({ page, site }, testInfo) => {
  await openSite(page, site);
  await showScenes(page);
  await expect(page.locator('#your-scenes-none')).toBeVisible();
  await expect(page.locator('#shipped-scenes .scene-play')).toHaveText([...build.scenes].sort((a, b) => a.index - b.index).map(s => s.name));

  await page.setInputFiles('#open-scene-file', files());
  await expect.poll(() => playing(page)).toBe('lamp');
  await expect(page.locator('#your-scenes .scene-play')).toHaveText(['lamp']);
  await expect(page.locator('#your-scenes .scene-file')).toHaveText(['lamp.json']);
  await expect(page.locator('#faults')).toBeHidden();

  // Played by touch, on the engine's game time.
  await tapPath(page, 'Canvas/Go');
  await expect(obj(page, 'Canvas/Lamp')).toBeVisible();
  // Its texts are text, and its picture is pixels drawn from the SVG: no script of it ran.
  await expect(obj(page, 'Canvas/Title')).toContainText('Pocket lamp <b>one</b>');
  const art = obj(page, 'Canvas/Body').locator('img.art');
  await expect(art).toHaveAttribute('src', /^blob:/);
  await expect.poll(() => art.evaluate(img => img.complete && img.naturalWidth)).toBe(100);
  expect(await page.evaluate(async src => (await (await fetch(src)).blob()).type, await art.getAttribute('src'))).toBe('image/png');
  expect(await page.evaluate(() => window.__ran)).toBeUndefined();
  await page.screenshot({ path: testInfo.outputPath('yours.png') });

  // Kept: the page loaded again plays it again.
  await page.reload();
  await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.local?.frames > 0);
  expect(await playing(page)).toBe('lamp');
  await showScenes(page);
  await expect(page.locator('#your-scenes .scene-play')).toHaveText(['lamp']);
  await page.locator('#panel-toggle').click();
  await expect(obj(page, 'Canvas/Body').locator('img.art')).toHaveAttribute('src', /^blob:/);
  await tapPath(page, 'Canvas/Go');
  await expect(obj(page, 'Canvas/Lamp')).toBeVisible();

  // The same file opened again is a new version of it, not a second scene.
  await page.setInputFiles('#open-scene-file', files(scene('Pocket lamp two')));
  await expect(obj(page, 'Canvas/Title')).toContainText('Pocket lamp two');
  await expect(page.locator('#your-scenes li')).toHaveCount(1);
  await showScenes(page);
  await expect(page.locator('#your-scenes .scene-play[aria-current="true"]')).toHaveText('lamp');
  await page.screenshot({ path: testInfo.outputPath('scenes-tab.png') });

  // Removed, it is gone for good, and a shipped scene plays.
  await showScenes(page);
  await page.locator('#your-scenes .scene-remove').click();
  await expect(page.locator('#your-scenes li')).toHaveCount(0);
  await expect.poll(() => playing(page)).toBe('Menu');
  await page.reload();
  await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.local?.frames > 0);
  expect(await playing(page)).toBe('Menu');
});

test('a dropped file that fails the check shows toysim check\'s lines and changes nothing that plays', async ({ page, site }, testInfo) => {
  await openSite(page, site);
  const before = await page.evaluate(() => ({ scene: window.toysim.model.scene, snapshots: window.toysim.snapshots }));
  const cases = [
    { what: 'a misspelt field', list: files(scene().replace('"onClick"', '"onClik"')) },
    { what: 'a picture not given', list: files(scene(), false) },
    { what: 'malformed JSON', list: files(scene().replace(/\]\s*\}\s*\]\s*\}\s*$/, ']}]},}')) },
  ];
  for (const c of cases) {
    const native = nativeCheck(c.list);
    expect(native, `${c.what}: toysim check finds a fault`).not.toBeNull();
    await drop(page, c.list);
    await expect(page.locator('#faults')).toBeVisible();
    await expect(page.locator('#faults .faults-lines')).toHaveText(native.lines);
    await expect(page.locator('#faults .faults-summary')).toHaveText(native.summary);
    await expect(page.locator('#faults .faults-note')).toHaveText('lamp.json was not opened: what plays goes on as it was');
    await page.screenshot({ path: testInfo.outputPath(`faults-${cases.indexOf(c)}.png`) });
    await page.locator('#faults .faults-close').click();
    await expect(page.locator('#faults')).toBeHidden();
  }
  expect(await page.evaluate(() => ({ scene: window.toysim.model.scene, snapshots: window.toysim.snapshots }))).toEqual(before);
  await showScenes(page);
  await expect(page.locator('#your-scenes li')).toHaveCount(0);

  // A saved play dropped is not a scene file: it is left to the page's other drop, which
  // says what is wrong with it.
  await drop(page, [{ name: 'old.play', mimeType: 'text/plain', buffer: Buffer.from('not a play\n') }]);
  await expect(page.locator('#notice')).toBeVisible();
  await expect(page.locator('#author-note')).toBeHidden();
  await page.locator('#notice .notice-ok').click();

  // Dropped whole, it opens.
  await drop(page, files());
  await expect.poll(() => playing(page)).toBe('lamp');
});

test('the browser keeps twenty scenes at most, and says so', async ({ page, site }) => {
  await openSite(page, site);
  for (let i = 1; i <= 20; i++) {
    const list = files();
    list[0].name = `lamp${i}.json`;
    expect(await page.evaluate(async list => {
      const made = list.map(f => ({ file: new File([Uint8Array.from(atob(f.data), c => c.charCodeAt(0))], f.name, { type: f.mimeType }), path: f.name }));
      return await window.toysim.authoring.open(made);
    }, list.map(f => ({ name: f.name, mimeType: f.mimeType, data: f.buffer.toString('base64') })))).toBe(true);
  }
  const list = files();
  list[0].name = 'lamp21.json';
  await page.setInputFiles('#open-scene-file', list);
  await expect(page.locator('#author-note')).toContainText('This browser keeps 20 scenes at most: remove one under Scenes to open lamp21.json');
  expect(await playing(page)).toBe('lamp20');
  await showScenes(page);
  await expect(page.locator('#your-scenes li')).toHaveCount(20);
});
