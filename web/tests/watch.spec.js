// toysim serve --watch from the page: a save with a fault lists toysim check's own lines
// over the stage and the scene plays on; a save that passes shows the changed scene at the
// same moment of the same touches; a save that lost an object a touch was on says so, and
// the scene plays on from that touch.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, renameSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, open } from './server.js';

const scene = ({ title = 'Lamp one', go = true, typo = false } = {}) => JSON.stringify({
  assets: { sprites: [{ name: 'Lamp', shape: 'circle', color: [1, 0.85, 0.25], image: 'art/lamp.svg' },
                      { name: 'Go', shape: 'rounded', color: [0.16, 0.62, 0.36], label: 'Light' }] },
  objects: [{ name: 'Canvas', children: [
    { name: 'Title', layout: { x: 90, y: 120, w: 900, h: 120 }, components: [{ Text: { text: title } }] },
    { name: 'Lamp', shown: false, layout: { x: 440, y: 560, w: 200, h: 200 },
      components: [{ [typo ? 'Imag' : 'Image']: { sprite: 'Lamp', catchesTouches: false } }, { DestroyObj: {} }] },
    ...(go ? [{ name: 'Go', layout: { x: 390, y: 1200, w: 300, h: 160 },
                components: [{ Image: { sprite: 'Go' } }, { Button: { onClick: [{ target: 'Canvas/Lamp', call: 'ActivateMe' }] } }] }] : []),
  ] }],
}, null, 1);

// An editor's save: a temporary file renamed over the scene.
function save(dir, text) {
  writeFileSync(path.join(dir, '.lamp.json.tmp'), text);
  renameSync(path.join(dir, '.lamp.json.tmp'), path.join(dir, 'lamp.json'));
}

test('a save with a fault is listed, one that passes reloads at the same moment, one that lost a touched object says so', async ({ page }, testInfo) => {
  const root = mkdtempSync(path.join(tmpdir(), 'toysim-watch-'));
  const dir = path.join(root, 'scenes');
  mkdirSync(dir);
  writeFileSync(path.join(dir, 'build.json'), JSON.stringify({ scenes: [{ index: 0, name: 'Lamp', file: 'lamp.json' }] }));
  writeFileSync(path.join(dir, 'lamp.json'), scene());
  mkdirSync(path.join(dir, 'art'));
  const picture = fill => `<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle cx="5" cy="5" r="5" fill="${fill}"/></svg>`;
  writeFileSync(path.join(dir, 'art', 'lamp.svg'), picture('#fc0'));
  const server = await startServer({ binary: binaries.toysim, scenesDir: dir, extra: ['--watch'] });
  try {
    await open(page, server);
    await page.locator('.obj[data-path="Canvas/Go"]').click();
    await expect(page.locator('.obj[data-path="Canvas/Lamp"]')).toBeVisible();
    const joined = await page.evaluate(() => window.toysim.snapshots);

    // A fault: toysim check's lines, and the lamp still lit by the same session.
    save(dir, scene({ typo: true }));
    const faults = page.locator('#faults');
    await expect(faults).toBeVisible();
    let native = '';
    try { execFileSync(binaries.toysim, ['check', path.join(dir, 'lamp.json')], { stdio: ['ignore', 'pipe', 'pipe'] }); } catch (e) { native = e.stdout.toString().trim(); }
    expect(native).toContain('unknown component type "Imag"');
    await expect(faults.locator('.faults-lines')).toHaveText(native);
    await expect(faults.locator('.faults-note')).toHaveText('Lamp plays on as it was');
    await page.screenshot({ path: testInfo.outputPath('faults.png') });
    expect(await page.evaluate(() => window.toysim.snapshots)).toBe(joined);
    await expect(page.locator('.obj[data-path="Canvas/Lamp"]')).toBeVisible();
    expect(server.output()).toContain(native.split('\n')[0]);
    await faults.locator('.faults-close').click();
    await expect(faults).toBeHidden();

    // Mended and changed: the new scene, its lamp lit by the click given again.
    save(dir, scene({ title: 'Lamp two' }));
    await expect(page.locator('.obj[data-path="Canvas/Title"]')).toContainText('Lamp two');
    await expect(page.locator('.obj[data-path="Canvas/Lamp"]')).toBeVisible();
    await expect(page.locator('#author-note')).toContainText('Lamp reloaded');
    // The click's down and up.
    await expect(page.locator('#author-note')).toContainText('with the 2 inputs since its load, to the same moment');
    await expect(faults).toBeHidden();
    expect(await page.evaluate(() => window.toysim.snapshots)).toBeGreaterThan(joined);

    // A picture saved is fetched again; the scene reloads with it.
    const art = page.locator('.obj[data-path="Canvas/Lamp"] img.art');
    await expect(art).toHaveAttribute('src', '/scenes/art/lamp.svg');
    writeFileSync(path.join(dir, 'art', '.lamp.svg.tmp'), picture('#0cf'));
    renameSync(path.join(dir, 'art', '.lamp.svg.tmp'), path.join(dir, 'art', 'lamp.svg'));
    await expect(art).toHaveAttribute('src', /^\/scenes\/art\/lamp\.svg\?v=\d+$/);
    await expect.poll(() => art.evaluate(img => img.complete && img.naturalWidth)).toBe(10);

    // The button the click was on is gone: the replay stops there, and the page says so.
    save(dir, scene({ title: 'Lamp three', go: false }));
    await expect(page.locator('.obj[data-path="Canvas/Title"]')).toContainText('Lamp three');
    await expect(page.locator('#author-note')).toContainText('up to input 1 of 2 (down on Canvas/Go at');
    await expect(page.locator('#author-note')).toContainText('whose object the changed scene no longer has: it plays on from there');
    await expect(page.locator('.obj[data-path="Canvas/Lamp"]')).toBeHidden();
    await page.screenshot({ path: testInfo.outputPath('stopped.png') });
  } finally {
    const { code } = await server.stop();
    rmSync(root, { recursive: true, force: true });
    expect(code, server.output()).toBe(0);
  }
});
