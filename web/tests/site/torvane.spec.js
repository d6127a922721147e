// A person's road on the phone, with the site installed: the menu, the Torvane scene and
// its script by touch (scenes/torvane.play: the gadget caught and worn, the armour cast
// off, the finisher fired), the explosion heard on the page's analyser. Then the network
// goes, the page reloads from the service worker's copy and the same road plays again,
// the news panel still closed and the offline warning shown. Each session replays
// headless to the trace the page showed.
import path from 'node:path';
import { test, expect, openSite, goToScene, playByTouch, expectReplayed, watchPictures, picturesFetchedAgain, watchMotions, motionsAmiss, obj, root } from './site.js';

const script = path.join(root, 'scenes', 'torvane.play');

async function road(page, testInfo, name) {
  // The loudest the page's output got while an explosion sounded.
  await page.evaluate(() => {
    window.__heard = 0;
    setInterval(() => {
      const a = window.toysim.audio;
      if (a.playing().some(p => p.clip === 'VormExplosionSound')) window.__heard = Math.max(window.__heard, a.level());
    }, 20);
  });
  await watchPictures(page);
  await watchMotions(page);
  const t0 = await goToScene(page, 'Torvane');
  await playByTouch(page, script, t0, { then: 2 });
  await page.screenshot({ path: testInfo.outputPath(`${name}.png`) });
  // The gadget's pictures are the site's PNG renderings, all loaded (offline too).
  const art = await page.evaluate(() => [...document.querySelectorAll('#stage img.art')]
    .filter(i => i.checkVisibility({ visibilityProperty: true })).map(i => ({ src: i.getAttribute('src'), loaded: i.complete && i.naturalWidth > 0 })));
  expect(art.length).toBeGreaterThan(5);
  for (const a of art) expect(a, a.src).toEqual({ src: expect.stringMatching(/^scenes\/art\/.*\.svg\.png$/), loaded: true });
  expect(await picturesFetchedAgain(page), 'pictures fetched again while the scene played').toEqual([]);
  expect(await motionsAmiss(page), 'stand-in motions run on drawn objects only, and while they last').toEqual([]);
  // Monsters explode 7.3 s after the finisher, each with its own copy of the sound.
  expect(await page.evaluate(() => window.toysim.audio.started.some(s => s.clip === 'VormExplosionSound' && !s.error))).toBe(true);
  expect(await page.evaluate(() => window.__heard), 'the explosion on the analyser').toBeGreaterThan(0.01);
  await expectReplayed(page, testInfo);
}

test('menu to finisher by touch with its sound, then offline after a reload', async ({ page, site }, testInfo) => {
  test.setTimeout(180_000);
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  await openSite(page, site, '?seed=9');
  await expect(page.locator('#scene-name')).toHaveText('Menu');
  await expect(obj(page, 'Canvas/targetObject')).toBeVisible();  // the news panel of a first launch
  // The service worker takes the page over once it has kept every file.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });
  await road(page, testInfo, 'online');

  await page.context().setOffline(true);
  await page.reload();
  await page.waitForFunction(() => window.toysim?.local?.frames > 0, null, { timeout: 15_000 });
  expect(await page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true);
  await expect(page.locator('#scene-name')).toHaveText('Menu');
  // Settings kept in the browser: the panel closed on the first launch stays closed.
  await expect(obj(page, 'Canvas/targetObject')).toBeHidden();
  await expect(obj(page, 'Canvas/Check')).toBeVisible();  // the offline warning
  await road(page, testInfo, 'offline');
  expect(errors).toEqual([]);
});
