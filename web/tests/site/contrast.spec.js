// Every text on the stage reads against what is drawn under it, in every state of every
// gadget's road: at each step the stage is captured with its texts, without them (their
// glyphs made transparent, whatever they sit on kept) and with them again; the glyphs'
// pixels are those that the texts change and that held still between the two captures
// with them. A text's contrast is the median over its glyph pixels of the WCAG ratio
// between the pixel with and without the text: at least 4.5:1, or 3:1 for large text
// (24 CSS px, or 18.66 px bold). Animations are held while the three captures are taken.
import { writeFileSync } from 'node:fs';
import { test, expect, openSite, goToScene, tapPath, waitGame, closeAd } from './site.js';

const T = 'Canvas/Torvane/', N = 'Canvas/Nettrak/', V = 'Canvas/Vespral/', P = 'Canvas/PerfectPellix/';
const O = 'Canvas/ORVA/';
// Each road starts with the character cards, before one is chosen.
const torvane = character => [
  [0.1], [0.3, `Canvas/CharacterPanel/${character}`], [1.6, `${T}TorvaneHenshinButton`], [2.4, `${T}TorvaneHenshinButton`],
  [4.4, `${T}TorvaneHorn`], [5.6, `${T}TorvaneHorn`], [8.2, `${O}ClockUpButton`], [8.8, `${O}PunchButton`],
  [9.6, `${O}ClockUpButton`], [10.4, `${T}TorvaneOne`], [11.2, `${T}TorvaneTwo`], [12, `${T}TorvaneThree`],
  [12.8, `${T}TorvaneHorn`], [14.2, `${T}TorvaneHorn`], [16], [21],
];
// Each road: its scene, and its steps [game time after the scene opened, control to tap].
const roads = [
  { name: 'Torvane', scene: 'Torvane', steps: torvane('CharacterTorvane') },
  { name: 'Dark Torvane', scene: 'Torvane', steps: torvane('CharacterDarkTorvane').slice(0, 9) },
  { name: 'the combining gadget', scene: 'Torvane', steps: [
    ...torvane('CharacterTorvane').slice(0, 6), [6.6, `${T}HyperButton`], [7.6, `${T}HyperPellix/Main/HyperPellixHorn`],
    [10, `${T}PerfectPellixButton`], [11, `${P}SwipModeImg`], [11.8, `${P}VespralPellixSetImg`],
    [12.6, `${P}MarroxPellixSetImg`], [13.4, `${P}NettrakPellixSetImg`], [14.2, `${P}TorvanePowerButton`],
    [14.8, `${P}VespralPowerButton`], [15.4, `${P}MarroxPowerButton`], [16, `${P}NettrakPowerButton`],
    [17.2, `${P}PerfectPellixFireButton`], [20.4], [23.4, `${P}PerfectPellixBackButton`], [24.4] ] },
  { name: 'Nettrak', scene: 'Nettrak', steps: [
    [0.1], [0.3, 'Canvas/CharacterPanel/CharacterNettrak'], [1.6, `${N}NettrakPellix/NettrakPellixButton`],
    [5.8, `${N}NettrakPellix/NettrakPellixButton`], [7.6, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`],
    [12.4, `${N}NettrakFendra/NettrakFendraHandle`], [13.6, `${O}ClockUpButton`], [14.2, `${N}NettrakFendra/NettrakFendraHandle`],
    [15, `${O}ClockUpButton`], [15.6, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`],
    [16.4, `${N}NettrakPellix/NettrakTail/NettrakPellixTailButton`], [17.2, `${N}NettrakFendra/NettrakFendraHandle`], [19.5] ] },
  { name: 'Vespral', scene: 'Vespral', steps: [
    [0.1], [0.3, 'Canvas/CharacterPanel/CharacterTheVespral'], [0.8, `${V}SummonButton`], [2.4], [5.1, `${V}VespralWing`],
    [6.8, `${V}VespralWing`], [14.6, `${V}CastOffButton`], [16.8, `${O}ClockUpButton`], [17.4, `${O}PunchButton`],
    [18, `${O}ClockUpButton`], [18.6, `${V}PelgrinStringButton`], [20, `${V}PelgrinStringButton`], [21] ] },
  { name: 'a rival', scene: 'Vespral', steps: [
    [0.1], [0.3, 'Canvas/CharacterPanel/CharacterDunmere'], [0.8, `${V}SummonButton`], [4.1, `${V}VespralWing`],
    [5.8, `${O}ClockUpButton`], [6.6, `${O}ClockUpButton`], [7.2, `${V}VespralWing`], [8.6, `${V}VespralWing`], [9.5] ] },
];

// The texts on the stage a person sees: where their glyphs are, and how large.
function visibleTexts() {
  const scale = window.toysim.scale;
  const out = [];
  for (const t of document.querySelectorAll('#stage .obj > .motion > .text, #stage .obj > .motion > .face > .shape > .label')) {
    if (!t.textContent.trim() || !t.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    const r = range.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) continue;
    const cs = getComputedStyle(t);
    const px = parseFloat(cs.fontSize) * scale, bold = Number(cs.fontWeight) >= 700;
    out.push({ what: `${t.closest('.obj').dataset.path} "${t.textContent}"`, x: r.left, y: r.top, w: r.width, h: r.height,
               need: px >= 24 || (bold && px >= 18.66) ? 3 : 4.5 });
  }
  return out;
}

// In the page: each text's contrast from the three captures (PNG, base64).
async function measure([texts, withA, without, withB]) {
  const decode = async b64 => {
    const bmp = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    return g.getImageData(0, 0, bmp.width, bmp.height);
  };
  const [a, b, c] = await Promise.all([withA, without, withB].map(decode));
  const lin = v => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  const lum = (d, i) => 0.2126 * lin(d[i]) + 0.7152 * lin(d[i + 1]) + 0.0722 * lin(d[i + 2]);
  const k = a.width / window.innerWidth;
  return texts.map(t => {
    const px = [];
    for (let y = Math.max(0, Math.floor(t.y * k)); y < Math.min(a.height, Math.ceil((t.y + t.h) * k)); y++) {
      for (let x = Math.max(0, Math.floor(t.x * k)); x < Math.min(a.width, Math.ceil((t.x + t.w) * k)); x++) {
        const i = (y * a.width + x) * 4;
        const still = Math.max(...[0, 1, 2].map(j => Math.abs(a.data[i + j] - c.data[i + j]))) < 12;
        const d = Math.max(...[0, 1, 2].map(j => Math.abs(a.data[i + j] - b.data[i + j])));
        if (still) px.push({ d, i });
      }
    }
    const most = Math.max(0, ...px.map(p => p.d));
    const glyphs = px.filter(p => p.d >= most * 0.6 && p.d > 0);
    const ratios = glyphs.map(({ i }) => { const la = lum(a.data, i), lb = lum(b.data, i); return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05); })
      .sort((x, y) => x - y);
    return { ...t, pixels: glyphs.length, contrast: ratios.length ? ratios[Math.floor(ratios.length / 2)] : 1 };
  });
}

async function checkTexts(page, cdp, when, testInfo) {
  await cdp.send('Animation.setPlaybackRate', { playbackRate: 0 });
  try {
    const texts = await page.evaluate(visibleTexts);
    const shot = async () => (await page.screenshot()).toString('base64');
    const a = await shot();
    await page.evaluate(() => document.body.classList.add('texts-off'));
    const b = await shot();
    await page.evaluate(() => document.body.classList.remove('texts-off'));
    const c = await shot();
    const got = await page.evaluate(measure, [texts, a, b, c]);
    // The stage as it was, to be looked at, when a text did not read.
    if (got.some(t => t.contrast < t.need)) writeFileSync(testInfo.outputPath(`${when.replace(/\W+/g, '-')}.png`), Buffer.from(a, 'base64'));
    return got.map(t => ({ ...t, when }));
  } finally {
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 1 });
  }
}

for (const road of roads) {
  test(`every text reads on the road of ${road.name}`, async ({ page, site }, testInfo) => {
    test.setTimeout(120_000);
    await openSite(page, site);
    await page.addStyleTag({ content: '.texts-off #stage .text, .texts-off #stage .text *, .texts-off #stage .label { color: transparent !important; text-shadow: none !important; }' });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Animation.enable');
    const t0 = await goToScene(page, road.scene);
    const seen = [];
    for (const [at, control] of road.steps) {
      await waitGame(page, t0 + at);
      if (control) await tapPath(page, control);
      await waitGame(page, t0 + at + 0.3);
      await closeAd(page);
      seen.push(...await checkTexts(page, cdp, `${at} s${control ? ` after ${control.split('/').at(-1)}` : ''}`, testInfo));
    }
    const worst = new Map();
    for (const t of seen) if (!worst.has(t.what) || worst.get(t.what).contrast > t.contrast) worst.set(t.what, t);
    console.log(`contrast on the road of ${road.name}: ` +
                [...worst.values()].map(t => `${t.what} ${t.contrast.toFixed(2)}:1 (${t.when})`).join('; '));
    const poor = seen.filter(t => t.contrast < t.need).map(t => `${t.what} ${t.contrast.toFixed(2)}:1 < ${t.need} at ${t.when}`);
    expect([...new Set(poor)]).toEqual([]);
    expect(seen.length).toBeGreaterThan(road.steps.length);
  });
}
