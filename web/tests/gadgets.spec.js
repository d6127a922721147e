// Each gadget of the shipped scenes on a phone (390 x 844): worked by touch from the
// character choice to its finisher, with a screenshot at rest, transformed, cast off, in
// clock-up and at the finisher (kept in test-results/ to be looked at), each taken once
// the hero wears the look of that moment. At every
// screenshot no two controls overlap and no label lies over a control or another label;
// every tap reaches the control it aims at. The output's peak, measured after the page's
// limiter through its AnalyserNode, stays at or below full scale, and on the busiest road
// nothing still sounds 15 s after the last touch.
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root } from './server.js';

const sceneDir = path.join(root, 'scenes');

test.use({ viewport: { width: 390, height: 844 } });

// What a person sees and can touch, checked with the page's own geometry.
function overlaps() {
  const seen = el => el.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  const inStage = document.getElementById('stage');
  const area = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
                         Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
  const related = (a, b) => a.contains(b) || b.contains(a);
  const catchers = [...inStage.querySelectorAll('.obj.catcher')].filter(seen)
    .map(el => ({ el, r: el.getBoundingClientRect(), what: el.dataset.path }));
  const labels = [];
  for (const t of inStage.querySelectorAll('.obj > .motion > .text, .obj > .motion > .face > .shape > .label')) {
    if (!t.textContent.trim() || !seen(t)) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    const r = range.getBoundingClientRect();
    if (r.width * r.height > 0) labels.push({ el: t.closest('.obj'), r, what: `${t.closest('.obj').dataset.path} "${t.textContent}"` });
  }
  const out = [];
  const pairs = (a, b, same) => {
    for (let i = 0; i < a.length; i++)
      for (let j = same ? i + 1 : 0; j < b.length; j++)
        if (!related(a[i].el, b[j].el) && area(a[i].r, b[j].r) > 4) out.push(`${a[i].what} / ${b[j].what}`);
  };
  pairs(catchers, catchers, true);
  pairs(labels, catchers, false);
  pairs(labels, labels, true);
  return out;
}

// Plays a road of taps on game time and takes the named screenshots, checking each.
async function road(page, testInfo, scene, steps) {
  const server = await startServer({ binary: binaries.toysim, start: scene, scenesDir: sceneDir, record: testInfo.outputPath('session.play') });
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.model);
    await page.evaluate(() => {
      // The largest peak of the output, and of the limiter before its ceiling, so far.
      window.peaks = { out: 0, limiter: 0 };
      setInterval(() => {
        const a = window.toysim.audio;
        window.peaks.out = Math.max(window.peaks.out, a.peak());
        window.peaks.limiter = Math.max(window.peaks.limiter, a.peak({ limiter: true }));
      }, 150);
    });
    // The scene's advertisement shows early; it is closed before the road starts.
    await page.waitForFunction(() => window.toysim.now() > 2.6);
    // Once closed, it is waited out: a second click on a box that the next frame takes
    // away would only wait for a button that is gone.
    const dismiss = async () => {
      if (!await page.locator('#ad').isVisible()) return;
      await page.locator('#ad .ad-close').click({ timeout: 3000 }).catch(() => {});
      await page.waitForFunction(() => !window.toysim.model.ad && document.getElementById('ad').hidden);
    };
    await dismiss();
    const start = await page.evaluate(() => window.toysim.now());
    // A tap reached late (a slow screenshot on a loaded machine) moves the rest of the road
    // with it, so that the game time between two taps is never less than written.
    let lag = 0;
    const at = t => page.waitForFunction(t0 => window.toysim.now() >= t0, start + lag + t, { timeout: 60_000 });
    for (const step of steps) {
      await at(step.at);
      await dismiss();
      if (step.tap) {
        const before = await page.evaluate(() => window.toysim.inputs.length);
        // The page's clock can reach the step a little before the stream has shown the
        // control on a loaded machine: the tap waits for it.
        const control = page.locator(`.obj[data-path="${step.tap}"]`);
        await expect(control).toBeVisible();
        lag = Math.max(lag, await page.evaluate(() => window.toysim.now()) - start - step.at);
        await control.click({ force: true });
        await expect.poll(() => page.evaluate(([n, p]) => window.toysim.inputs.slice(n).some(i => i.target === p), [before, step.tap]),
                          { message: `the tap on ${step.tap} reaches it` }).toBe(true);
      }
      await page.waitForTimeout(150);
      if (step.look) await expect(page.locator(`.obj[data-path="${step.look}"]`), `the hero's look at ${step.at} s`).toBeVisible();
      expect(await page.evaluate(overlaps), `nothing overlaps at ${step.at} s (${step.tap || step.shot || 'check'})`).toEqual([]);
      if (step.shot) await page.screenshot({ path: testInfo.outputPath(`${step.shot}.png`) });
      if (step.check) await step.check(page);
    }
    // Every sound the road started was made: synthesized from its recipe or fetched.
    expect(await page.evaluate(() => window.toysim.audio.started.filter(s => s.error).map(s => `${s.clip}: ${s.error}`))).toEqual([]);
    const peaks = await page.evaluate(() => window.peaks);
    testInfo.annotations.push({ type: 'peak', description: `output ${peaks.out.toFixed(3)}, limiter ${peaks.limiter.toFixed(3)}` });
    expect(peaks.out, 'the output stays at or below full scale').toBeLessThanOrEqual(1.0);
    expect(errors).toEqual([]);
    return peaks;
  } finally {
    expect((await server.stop()).code).toBe(0);
  }
}

const T = 'Canvas/Torvane/';
const clockUp = 'Canvas/ORVA/KillCountPanel/HeroClockUp';
const torvaneRoad = (character, prefix, hero = character.replace('Character', 'Hero')) => [
  { at: 0, shot: `${prefix}-choose` },
  { at: 0.2, tap: `Canvas/CharacterPanel/${character}` },
  { at: 1.6, shot: `${prefix}-rest`, look: `${T}Hero/Kid/${hero}` },
  { at: 1.8, tap: `${T}TorvaneHenshinButton` },
  { at: 2.6, tap: `${T}TorvaneHenshinButton` },
  { at: 4.4, shot: `${prefix}-transformed`, look: `${T}Hero/Armour/${hero}Armour` },
  { at: 4.6, tap: `${T}TorvaneHorn` },
  { at: 5.8, tap: `${T}TorvaneHorn` },
  { at: 8.2, shot: `${prefix}-cast-off`, look: `${T}Hero/CastOff/${hero}CastOff` },
  { at: 8.4, tap: 'Canvas/ORVA/ClockUpButton' },
  { at: 8.8, tap: 'Canvas/ORVA/PunchButton' },
  { at: 9.4, shot: `${prefix}-clock-up`, look: `${clockUp}/${hero}ClockUp` },
  { at: 9.6, tap: 'Canvas/ORVA/ClockUpButton' },
  { at: 10, tap: `${T}TorvaneOne` },
  { at: 10.4, tap: `${T}TorvaneTwo` },
  { at: 10.8, tap: `${T}TorvaneThree` },
  { at: 11.2, tap: `${T}TorvaneHorn` },
  { at: 13, tap: `${T}TorvaneHorn` },
  { at: 13.5, shot: `${prefix}-finisher`, look: `${T}Hero/Power/${hero}Power` },
  { at: 20.5, shot: `${prefix}-explosion` },
];

test('the Torvane gadget, from the choice to the kick', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  await road(page, testInfo, 'Torvane', torvaneRoad('CharacterTorvane', 'torvane'));
});

// The Dark Torvane look: its own sprite set and hero, and the scene's gold tint on the
// pictures of the light waves, multiplied into them by a colour-matrix filter.
test('the Dark Torvane look of the same gadget', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const steps = torvaneRoad('CharacterDarkTorvane', 'dark-torvane');
  steps.splice(9, 0, {
    at: 8.4,
    check: async p => {
      const look = await p.evaluate(() => {
        const n = window.toysim.view.nodes.get('Canvas/Torvane/HenshinWave/TorvaneHenshinWaveLightImg');
        const id = /url\("?#([^")]+)"?\)/.exec(n.art.style.filter)?.[1];
        const body = window.toysim.view.nodes.get('Canvas/Torvane/TorvaniPellixMain/TorvanePellixBody');
        return { matrix: id && document.getElementById(id)?.querySelector('feColorMatrix').getAttribute('values'), body: body.art.getAttribute('src') };
      });
      const want = [1, 0, 0, 0, 0, 0, 200 / 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0];
      const got = look.matrix?.split(/\s+/).map(Number) || [];
      expect(got.length).toBe(want.length);
      want.forEach((v, i) => expect(got[i]).toBeCloseTo(v, 5));
      expect(look.body).toContain('TorvanePellixBody_DarkTorvane.svg');
    },
  });
  await road(page, testInfo, 'Torvane', steps);
});

test('the combining gadget with its three gadgets and four powers', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const P = 'Canvas/PerfectPellix/';
  await road(page, testInfo, 'Torvane', [
    { at: 0.2, tap: 'Canvas/CharacterPanel/CharacterTorvane' },
    { at: 1.4, tap: `${T}TorvaneHenshinButton` },
    { at: 2.2, tap: `${T}TorvaneHenshinButton` },
    { at: 3.2, tap: `${T}TorvaneHorn` },
    { at: 4.2, tap: `${T}TorvaneHorn` },
    { at: 5.2, tap: `${T}HyperButton` },
    { at: 6.2, tap: `${T}HyperPellix/Main/HyperPellixHorn` },
    { at: 7.2, shot: 'combining-hyper' },
    { at: 8.6, tap: `${T}PerfectPellixButton` },
    { at: 9.4, shot: 'combining-rest' },
    { at: 9.6, tap: `${P}SwipModeImg` },
    { at: 10, tap: `${P}VespralPellixSetImg` },
    { at: 10.4, tap: `${P}MarroxPellixSetImg` },
    { at: 10.8, tap: `${P}NettrakPellixSetImg` },
    { at: 12.4, shot: 'combining-gadgets' },
    { at: 12.6, tap: `${P}TorvanePowerButton` },
    { at: 13, tap: `${P}VespralPowerButton` },
    { at: 13.4, tap: `${P}MarroxPowerButton` },
    { at: 13.8, tap: `${P}NettrakPowerButton` },
    { at: 15.6, tap: `${P}PerfectPellixFireButton` },
    { at: 19, shot: 'combining-finisher' },
    { at: 21.6, shot: 'combining-explosion' },
    { at: 22, tap: `${P}PerfectPellixBackButton` },
    { at: 22.8, shot: 'combining-back' },
  ]);
});

test('the Nettrak gadget on its sword', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const N = 'Canvas/Nettrak/';
  await road(page, testInfo, 'Nettrak', [
    { at: 0, shot: 'nettrak-choose' },
    { at: 0.2, tap: 'Canvas/CharacterPanel/CharacterNettrak' },
    { at: 1.4, shot: 'nettrak-rest', look: `${N}Hero/Kid/HeroNettrak` },
    { at: 1.6, tap: `${N}NettrakPellix/NettrakPellixButton` },
    { at: 5.8, tap: `${N}NettrakPellix/NettrakPellixButton` },
    { at: 7.4, shot: 'nettrak-transformed', look: `${N}Hero/Armour/HeroNettrakArmour` },
    { at: 7.6, tap: `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton` },
    { at: 12.4, tap: `${N}NettrakFendra/NettrakFendraHandle` },
    { at: 13.4, shot: 'nettrak-cast-off', look: `${N}Hero/CastOff/HeroNettrakCastOff` },
    { at: 13.6, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 14, tap: `${N}NettrakFendra/NettrakFendraHandle` },
    { at: 14.6, shot: 'nettrak-clock-up', look: `${clockUp}/HeroNettrakClockUp` },
    { at: 14.8, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 15.4, tap: `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton` },
    { at: 16, tap: `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton` },
    { at: 17, tap: `${N}NettrakFendra/NettrakFendraHandle` },
    { at: 17.3, shot: 'nettrak-finisher', look: `${N}Hero/Power/HeroNettrakPower` },
    { at: 19.3, shot: 'nettrak-explosion' },
  ]);
});

test('the Vespral gadget on its wrist strap', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const V = 'Canvas/Vespral/';
  await road(page, testInfo, 'Vespral', [
    { at: 0, shot: 'vespral-choose' },
    { at: 0.2, tap: 'Canvas/CharacterPanel/CharacterTheVespral' },
    { at: 0.6, tap: `${V}SummonButton` },
    { at: 2.4, shot: 'vespral-flying' },
    { at: 4.9, shot: 'vespral-rest', look: `${V}Hero/Kid/HeroVespral` },
    { at: 5.1, tap: `${V}VespralWing` },
    { at: 6.6, shot: 'vespral-transformed', look: `${V}Hero/Armour/HeroVespralArmour` },
    { at: 6.8, tap: `${V}VespralWing` },
    { at: 14.6, tap: `${V}CastOffButton` },
    { at: 16.6, shot: 'vespral-cast-off', look: `${V}Hero/CastOff/HeroVespralCastOff` },
    { at: 16.8, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 17.2, tap: 'Canvas/ORVA/PunchButton' },
    { at: 17.8, shot: 'vespral-clock-up', look: `${clockUp}/HeroVespralClockUp` },
    { at: 18, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 18.6, tap: `${V}PelgrinStringButton` },
    { at: 19.5, shot: 'vespral-charged' },
    { at: 20, tap: `${V}PelgrinStringButton` },
    { at: 20.3, shot: 'vespral-finisher', look: `${V}Hero/Power/HeroVespralPower` },
  ]);
});

test('the Torvanic gadget of a rival on the same strap', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const V = 'Canvas/Vespral/';
  await road(page, testInfo, 'Vespral', [
    { at: 0.2, tap: 'Canvas/CharacterPanel/CharacterDunmere' },
    { at: 0.6, tap: `${V}SummonButton` },
    { at: 3.9, shot: 'torvanic-rest', look: `${V}Hero/Kid/HeroDunmere` },
    { at: 4.1, tap: `${V}VespralWing` },
    { at: 5.6, shot: 'torvanic-transformed', look: `${V}Hero/Armour/HeroDunmereArmour` },
    { at: 5.8, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 6.4, shot: 'torvanic-clock-up', look: `${clockUp}/HeroDunmereClockUp` },
    { at: 6.6, tap: 'Canvas/ORVA/ClockUpButton' },
    { at: 7, tap: `${V}VespralWing` },
    { at: 7.8, shot: 'torvanic-charged' },
    { at: 8.4, tap: `${V}VespralWing` },
    { at: 8.7, shot: 'torvanic-finisher', look: `${V}Hero/Power/HeroDunmerePower` },
  ]);
});

// The most sound at once: ten punches, a clock-up and a clock-over whose ten explosions
// come 0.15 s apart, each with its own copy of the blast, over the voices and loops.
test('the busiest road stays below full scale and falls silent', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const steps = [
    { at: 0.2, tap: 'Canvas/CharacterPanel/CharacterTorvane' },
    { at: 1.4, tap: `${T}TorvaneHenshinButton` },
    { at: 2.2, tap: `${T}TorvaneHenshinButton` },
    { at: 3.2, tap: `${T}TorvaneHorn` },
    { at: 4.2, tap: `${T}TorvaneHorn` },
    { at: 5.2, tap: 'Canvas/ORVA/ClockUpButton' },
  ];
  for (let i = 0; i < 10; i++) steps.push({ at: 5.6 + i * 0.2, tap: 'Canvas/ORVA/PunchButton' });
  steps.push({ at: 8, tap: 'Canvas/ORVA/ClockUpButton' });
  steps.push({ at: 9.6, shot: 'busiest-explosions' });
  steps.push({
    at: 23,
    check: async p => {
      const left = await p.evaluate(() => window.toysim.audio.playing().map(v => v.clip));
      expect(left, 'nothing sounds 15 s after the last touch').toEqual([]);
    },
  });
  const peaks = await road(page, testInfo, 'Torvane', steps);
  console.log(`busiest road: output peak ${peaks.out.toFixed(3)}, before the ceiling ${peaks.limiter.toFixed(3)}`);
});
