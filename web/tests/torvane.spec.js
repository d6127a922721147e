// A person's whole road through the default scenes: from the menu to the Torvane scene,
// the character chosen on its panel, the gadget caught and worn, three punches counted,
// the armour cast off, the finisher fired and a monster blown up — all by touch.
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root, obj, waitGame, reaching, closeAd } from './server.js';

test('menu to finisher on the Torvane gadget, by touch', async ({ page }, testInfo) => {
  test.setTimeout(120_000);
  const server = await startServer({ binary: binaries.toysim, start: 'Menu', scenesDir: path.join(root, 'scenes'),
                                     record: testInfo.outputPath('session.play') });
  // Each pause is game time from the last touch's frame, as the engine told the page.
  let last = 0;
  const tap = async (p) => {
    // The interstitial advertisement may cover the page at any moment early in a scene.
    await closeAd(page);
    last = await reaching(page, p, () => obj(page, p).click());
  };
  const elapsed = async (seconds) => waitGame(page, last + seconds);
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.toysim?.snapshots > 0);
    await expect(page.locator('#scene-name')).toHaveText('Menu');
    await waitGame(page, 2);
    if (await obj(page, 'Canvas/targetObject').isVisible()) await tap('Canvas/targetObject/CloseNews');
    await tap('Canvas/TorvaneButton');
    await expect(page.locator('#scene-name')).toHaveText('Torvane');
    await elapsed(2.5);  // the scene's advertisement shows and is closed
    await closeAd(page);
    await page.screenshot({ path: testInfo.outputPath('torvane-panel.png') });

    await tap('Canvas/CharacterPanel/CharacterTorvane');
    await expect(obj(page, 'Canvas/Torvane')).toBeVisible();
    await elapsed(1);
    await tap('Canvas/Torvane/TorvaneHenshinButton');  // catch
    await elapsed(1);
    await tap('Canvas/Torvane/TorvaneHenshinButton');  // transform
    await expect(obj(page, 'Canvas/Torvane/TorvaniPellixMain')).toHaveAttribute('data-anim', 'Torvane Pellix Move To Belt');
    await expect(obj(page, 'Canvas/ORVA/PunchButton')).toBeVisible();
    for (let i = 0; i < 3; i++) await tap('Canvas/ORVA/PunchButton');
    await expect(obj(page, 'Canvas/ORVA/KillCountPanel/KillCountText')).toHaveText('x 3');
    await page.screenshot({ path: testInfo.outputPath('torvane-transformed.png') });

    // The horn opens once the transformation's lights are done; the timings follow
    // scenes/torvane.play.
    await elapsed(8);
    await tap('Canvas/Torvane/TorvaneHorn');  // half cast-off
    await elapsed(2);
    await tap('Canvas/Torvane/TorvaneHorn');  // cast-off
    await elapsed(10);
    for (const n of ['TorvaneOne', 'TorvaneTwo', 'TorvaneThree']) {
      await tap(`Canvas/Torvane/${n}`);
      await elapsed(1);
    }
    await tap('Canvas/Torvane/TorvaneHorn');  // ready
    await elapsed(3);
    await tap('Canvas/Torvane/TorvaneHorn');  // fire
    // One monster explodes 7.3 s after the finisher, with its own copy of the sound.
    await elapsed(7.5);
    expect(await page.evaluate(() => window.toysim.audio.started.some(s => s.clip === 'VormExplosionSound'))).toBe(true);
    await page.screenshot({ path: testInfo.outputPath('torvane-finisher.png') });
  } finally {
    expect((await server.stop()).code).toBe(0);
  }
});
