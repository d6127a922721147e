// A person's road on the phone, with the site installed: the menu, the Torvane scene, the
// gadget caught and worn, the armour cast off and the finisher fired, its explosion heard
// on the page's analyser. Then the network goes, the page reloads from the service
// worker's copy and the same road plays again, the news panel still closed and the
// offline warning shown.
import { test, expect, openSite, goToScene, tapPath, waitGame, obj } from './site.js';

async function road(page) {
  const t0 = await goToScene(page, 'Torvane');
  const at = async (t, p) => { await waitGame(page, t0 + t); await tapPath(page, p); };
  // The timings follow scenes/torvane.play.
  await at(0.5, 'Canvas/CharacterPanel/CharacterTorvane');
  await expect(obj(page, 'Canvas/Torvane')).toBeVisible();
  await at(1.5, 'Canvas/Torvane/TorvaneHenshinButton');  // catch
  await at(2.5, 'Canvas/Torvane/TorvaneHenshinButton');  // transform
  await expect(obj(page, 'Canvas/Torvane/TorvaniPellixMain')).toHaveAttribute('data-anim', 'Torvane Pellix Move To Belt');
  for (let i = 0; i < 3; i++) await at(4 + i * 0.3, 'Canvas/ORVA/PunchButton');
  await expect(obj(page, 'Canvas/ORVA/KillCountPanel/KillCountText')).toHaveText('x 3');
  await at(12, 'Canvas/Torvane/TorvaneHorn');  // half cast-off
  await at(14, 'Canvas/Torvane/TorvaneHorn');  // cast-off
  await at(24, 'Canvas/Torvane/TorvaneOne');
  await at(25, 'Canvas/Torvane/TorvaneTwo');
  await at(26, 'Canvas/Torvane/TorvaneThree');
  await at(27, 'Canvas/Torvane/TorvaneHorn');  // ready
  await at(30, 'Canvas/Torvane/TorvaneHorn');  // fire
  // Monsters explode 7.3 s after the finisher, each with its own copy of the sound.
  await expect.poll(() => page.evaluate(() => window.toysim.audio.started.some(s => s.clip === 'VormExplosionSound' && !s.error)),
                    { timeout: 12_000 }).toBe(true);
  await expect.poll(() => page.evaluate(() => window.toysim.audio.level()), { message: 'the explosion on the analyser', timeout: 3000 })
    .toBeGreaterThan(0.01);
}

test('menu to finisher by touch, then offline after a reload', async ({ page, site }, testInfo) => {
  test.setTimeout(180_000);
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  await openSite(page, site);
  await expect(page.locator('#scene-name')).toHaveText('Menu');
  await expect(obj(page, 'Canvas/targetObject')).toBeVisible();  // the news panel of a first launch
  // The service worker takes the page over once it has kept every file.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });
  await road(page);
  await page.screenshot({ path: testInfo.outputPath('online.png') });

  await page.context().setOffline(true);
  await page.reload();
  await page.waitForFunction(() => window.toysim?.local?.frames > 0, null, { timeout: 15_000 });
  expect(await page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true);
  await expect(page.locator('#scene-name')).toHaveText('Menu');
  // Settings kept in the browser: the panel closed on the first launch stays closed.
  await expect(obj(page, 'Canvas/targetObject')).toBeHidden();
  await expect(obj(page, 'Canvas/Check')).toBeVisible();  // the offline warning
  await road(page);
  await page.screenshot({ path: testInfo.outputPath('offline.png') });
  expect(errors).toEqual([]);
});
