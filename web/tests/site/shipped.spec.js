// Every scene of the default set on the static site, in the phone viewport: reached from
// the menu by touch, its script (scenes/STEM.play) played by touch at its times, and the
// page's session replayed headless from its own recording, natively and by the
// WebAssembly runner, to the very same trace.
import path from 'node:path';
import { existsSync } from 'node:fs';
import { test, expect, openSite, goToScene, playByTouch, expectReplayed, watchPictures, picturesFetchedAgain, watchMotions, motionsAmiss, build, root } from './site.js';

// torvane.spec.js plays the Torvane scene's script, online and offline.
const playedElsewhere = new Set(['Torvane']);

for (const entry of [...build.scenes].sort((a, b) => a.index - b.index).filter(e => !playedElsewhere.has(e.name))) {
  const script = path.join(root, 'scenes', `${path.basename(entry.file, '.json')}.play`);
  test(`the shipped scene ${entry.name} plays its script by touch`, async ({ page, site }, testInfo) => {
    test.skip(!existsSync(script), `${entry.name} has no script`);
    test.setTimeout(120_000);
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    await openSite(page, site, '?seed=5');
    await watchPictures(page);
    await watchMotions(page);
    const t0 = entry.index === build.scenes[0].index ? 0 : await goToScene(page, entry.name);
    const touched = await playByTouch(page, script, t0, { then: 2 });
    await page.screenshot({ path: testInfo.outputPath(`${entry.name}.png`) });

    const { effects } = await expectReplayed(page, testInfo);
    const inputs = await page.evaluate(() => window.toysim.inputs.map(i => i.target));
    for (const p of touched) expect(inputs, `the touch on ${p} reached the engine`).toContain(p);
    expect(effects.filter(e => e.kind === 'log.error').map(e => e.payload.message)).toEqual([]);
    expect(errors).toEqual([]);
    expect(await picturesFetchedAgain(page), 'pictures fetched again while the scene played').toEqual([]);
    expect(await motionsAmiss(page), 'stand-in motions run on drawn objects only, and while they last').toEqual([]);
  });
}
