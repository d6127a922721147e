// A drag on the static site reaches a slider only while the slider is active in the
// hierarchy, as toysim serve takes it: a hidden slider, one in a hidden parent, and one
// hidden while a drag on it is in flight move nothing, and nothing of them is recorded.
import { test, expect, openSite } from './site.js';

const scene = {
  assets: { sprites: [
    { name: 'Track', shape: 'rounded', color: [0.25, 0.27, 0.33] },
    { name: 'Button', shape: 'rounded', color: [0.2, 0.55, 0.9], label: 'Hide' },
  ] },
  objects: [{ name: 'Canvas', children: [
    { name: 'Shown', layout: { x: 140, y: 300, w: 800, h: 120 },
      components: [{ Image: { sprite: 'Track' } }, { Slider: { maxValue: 10 } }, { HideAndShowUI: {} }] },
    { name: 'H', shown: false, layout: { x: 140, y: 600, w: 800, h: 120 },
      components: [{ Image: { sprite: 'Track' } }, { Slider: { maxValue: 10 } }] },
    { name: 'Closed', shown: false, layout: { x: 140, y: 800, w: 800, h: 120 }, children: [
      { name: 'Inner', layout: { x: 0, y: 0, w: 800, h: 120 }, components: [{ Image: { sprite: 'Track' } }, { Slider: { maxValue: 10 } }] },
    ] },
    { name: 'Hide', layout: { x: 140, y: 1100, w: 300, h: 150 },
      components: [{ Image: { sprite: 'Button' } }, { Button: { onClick: [{ target: 'Canvas/Shown', call: 'HideUI' }] } }] },
    // Inputs reach the engine in arrival order: once the marker is hidden, those before it are in.
    { name: 'Marker', layout: { x: 600, y: 1100, w: 300, h: 150 }, components: [{ Image: { sprite: 'Track' } }, { HideAndShowUI: {} }] },
    { name: 'Mark', layout: { x: 600, y: 1300, w: 300, h: 150 },
      components: [{ Image: { sprite: 'Button' } }, { Button: { onClick: [{ target: 'Canvas/Marker', call: 'HideUI' }] } }] },
  ] }],
};

// The site with this one scene in its build list.
test.use({ serviceWorkers: 'block' });
test.beforeEach(async ({ page }) => {
  await page.route(/\/scenes\/build\.json$/, r => r.fulfill({ json: { scenes: [{ index: 0, name: 'Drag', file: 'drag.json' }] } }));
  await page.route(/\/scenes\/drag\.json$/, r => r.fulfill({ json: scene }));
});

const shownFlag = (page, p) => page.evaluate(p => window.toysim.model.get(p).shown, p);
const sliderValue = (page, p) => page.evaluate(p => window.toysim.model.get(p).slider, p);
const calls = async page => (await page.evaluate(() => window.toysim.local.recording())).split('\n').filter(l => l.includes(' call '));
async function mark(page) {
  await page.evaluate(() => window.toysim.local.touch('click', 'Canvas/Mark'));
  await expect.poll(() => shownFlag(page, 'Canvas/Marker')).toBe(false);
}

test('a hidden slider and one in a hidden parent take no drag', async ({ page, site }) => {
  await openSite(page, site);
  const status = await page.evaluate(() => ['Canvas/H', 'Canvas/Closed/Inner', 'Canvas/Shown'].map(p => window.toysim.local.touch('drag', p, 0.9)));
  expect(status).toEqual([202, 202, 202]);  // accepted, like a click on a hidden button
  await mark(page);
  expect(await sliderValue(page, 'Canvas/Shown')).toBeCloseTo(9, 5);
  expect(await sliderValue(page, 'Canvas/H')).toBe(0);
  expect(await sliderValue(page, 'Canvas/Closed/Inner')).toBe(0);
  expect(await calls(page)).toEqual([expect.stringContaining('call "Slider@Canvas/Shown.SetValue" 9')]);
  expect(await page.evaluate(() => window.toysim.inputs.filter(i => i.input.startsWith('drag')).map(i => i.target))).toEqual(['Canvas/Shown']);
});

test('a drag in flight stops moving its slider once the slider is hidden', async ({ page, site }) => {
  await openSite(page, site);
  const box = await page.locator('.obj[data-path="Canvas/Shown"]').boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width * 0.1, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, y, { steps: 4 });
  await expect.poll(() => sliderValue(page, 'Canvas/Shown')).toBeCloseTo(5, 0);
  await page.evaluate(() => window.toysim.local.touch('click', 'Canvas/Hide'));
  await expect.poll(() => shownFlag(page, 'Canvas/Shown')).toBe(false);
  const atHide = await sliderValue(page, 'Canvas/Shown');
  const before = (await calls(page)).length;
  await page.mouse.move(box.x + box.width * 0.9, y, { steps: 4 });
  await page.mouse.up();
  await mark(page);
  expect(await sliderValue(page, 'Canvas/Shown')).toBe(atHide);
  expect((await calls(page)).length).toBe(before);
});
