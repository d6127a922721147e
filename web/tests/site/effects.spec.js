// Each stand-in effect plays for its moment and then rests: seconds after a finisher no
// lightning strikes, no flame burns and the bee's arrow has flown off; a punch shows a
// hit on a monster, and an explosion blows one away and brings a new one. Walked by touch
// on the phone, checked on the scene's clock.
import { test, expect, openSite, goToScene, tapPath, waitGame, closeAd } from './site.js';

// What of the stage's effects is on screen: lightning bolts drawn, lightning glows not at
// rest, and the drawn objects named in `watch` with their opacity and box.
function onScreen(watch) {
  const stage = document.getElementById('stage').getBoundingClientRect();
  const drawn = el => el.checkVisibility({ visibilityProperty: true });
  const bolts = [...document.querySelectorAll('#stage .bolts')].filter(drawn).map(b => b.closest('.obj').dataset.path);
  const glows = [...window.toysim.view.effects.bolts].filter(n => drawn(n.el) && n.face.matches('.on:not(.at-rest)')).map(n => n.path);
  const objects = {};
  for (const p of watch) {
    const n = window.toysim.view.nodes.get(p);
    if (!n || !drawn(n.el)) { objects[p] = null; continue; }
    const r = n.face.getBoundingClientRect();
    objects[p] = { opacity: Number(getComputedStyle(n.motion).opacity), onStage: r.bottom > stage.top && r.top < stage.bottom,
                   anim: n.el.dataset.anim, moving: n.anim?.playState === 'running', blown: n.face.getAnimations().length > 0 };
  }
  return { bolts, glows, objects };
}

const T = 'Canvas/Torvane/', N = 'Canvas/Nettrak/', V = 'Canvas/Vespral/', W = 'Canvas/ORVA/WormPanel/';
const roads = [
  { name: 'the Torvane kick', scene: 'Torvane', steps: [
    [0.3, 'Canvas/CharacterPanel/CharacterTorvane'], [1.6, `${T}TorvaneHenshinButton`], [2.4, `${T}TorvaneHenshinButton`],
    // Outside clock-up a punch lands on a monster.
    [3.6, 'Canvas/ORVA/PunchButton', s => expect(s.objects[`${W}Worm2`], 'the punched monster takes the hit').toMatchObject({ anim: 'Worm Hit', moving: true })],
    [4.4, `${T}TorvaneHorn`], [5.6, `${T}TorvaneHorn`], [7, `${T}TorvaneOne`], [7.6, `${T}TorvaneTwo`],
    [8.2, `${T}TorvaneThree`], [9, `${T}TorvaneHorn`], [10.4, `${T}TorvaneHorn`],
    // The kick's flames and lightning burn for their moment...
    [10.6, null, s => {
      expect(s.bolts.length, 'the kick strikes lightning').toBeGreaterThan(0);
      expect(s.objects[`${T}CastOffLightingHeader/TorvanePelgrinKickLight1`]?.opacity).toBeGreaterThan(0.2);
    }, { kind: 'anim', target: `${T}CastOffLightingHeader/TorvanePelgrinKickLight1` }],
    // ...the finisher blows one monster away and a new one comes...
    [17, null, s => expect(Object.values(s.objects).filter(o => o?.blown).length, 'a monster is blown away').toBe(1),
     { kind: 'particle.play', target: 'Canvas/ORVA/VormExplosion' }],
    // ...and minutes later nothing of them is left on screen.
    [22, null, s => {
      expect(s.bolts).toEqual([]);
      expect(s.glows).toEqual([]);
      for (const f of ['TorvanePelgrinKickLight1', 'TorvanePelgrinKickLight2']) expect(s.objects[`${T}CastOffLightingHeader/${f}`]?.opacity ?? 0).toBe(0);
      for (const w of ['Worm1', 'Worm2', 'Worm3']) expect(s.objects[`${W}${w}`], `${w} is back`).toMatchObject({ opacity: 1, blown: false });
    }],
  ], watch: [`${W}Worm1`, `${W}Worm2`, `${W}Worm3`, `${T}CastOffLightingHeader/TorvanePelgrinKickLight1`, `${T}CastOffLightingHeader/TorvanePelgrinKickLight2`] },
  { name: 'the Nettrak slash', scene: 'Nettrak', steps: [
    [0.3, 'Canvas/CharacterPanel/CharacterNettrak'], [1.6, `${N}NettrakPellix/NettrakPellixButton`],
    [5.8, `${N}NettrakPellix/NettrakPellixButton`], [7.6, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`],
    [12.4, `${N}NettrakFendra/NettrakFendraHandle`], [13.4, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`],
    [14.2, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`], [15.2, `${N}NettrakFendra/NettrakFendraHandle`],
    [15.3, null, s => expect(s.bolts.length, 'the slash strikes lightning').toBeGreaterThan(0), { kind: 'show', target: `${N}FirstLighting` }],
    [21, null, s => { expect(s.bolts).toEqual([]); expect(s.glows).toEqual([]); }],
  ], watch: [] },
  { name: 'the Vespral string', scene: 'Vespral', steps: [
    [0.3, 'Canvas/CharacterPanel/CharacterTheVespral'], [0.8, `${V}SummonButton`], [5.1, `${V}VespralWing`],
    [6.8, `${V}VespralWing`], [14.6, `${V}CastOffButton`], [17, `${V}PelgrinStringButton`],
    [17.6, null, s => expect(s.objects[`${V}VespralString`]?.onStage, 'the drawn string is on the bow').toBe(true)],
    [19, `${V}PelgrinStringButton`],
    // Fired, the arrow has flown off the top rather than staying over the hint.
    [20.5, null, s => { expect(s.objects[`${V}VespralString`]?.onStage ?? false).toBe(false); expect(s.bolts).toEqual([]); expect(s.glows).toEqual([]); }],
  ], watch: [`${V}VespralString`] },
];

for (const road of roads) {
  test(`effects end: ${road.name}`, async ({ page, site }) => {
    test.setTimeout(90_000);
    await openSite(page, site);
    const t0 = await goToScene(page, road.scene);
    let tapped = t0;
    for (const [at, control, check, effect] of road.steps) {
      await waitGame(page, t0 + at);
      if (control) { tapped = await page.evaluate(() => window.toysim.now()); await tapPath(page, control); }
      if (!check) continue;
      // A check that waits for an effect of the engine (since the last tap) comes a moment after it.
      if (effect) {
        await page.waitForFunction(([e, since]) => window.toysim.effects.some(x => x.t >= since && x.kind === e.kind && x.target.startsWith(e.target)), [effect, tapped]);
        await waitGame(page, (await page.evaluate(() => window.toysim.now())) + 0.1);
      }
      if (control) await waitGame(page, t0 + at + 0.1);
      await closeAd(page);
      check(await page.evaluate(onScreen, road.watch));
    }
  });
}
