// Every shipped scene on a phone (390 x 844), walked through each of its play scripts
// (scenes/*.play) on game time. At every step, with the page's own geometry: no two
// visible touch targets overlap, no text runs out of its box, every touch target is at
// least 44 x 44 CSS px and every text at least 12 CSS px. Each scene also passes axe with
// no serious or critical violation. Through each script the output's peak, read from the
// page's AnalyserNode, stays at or below full scale, and 15 s of game time after its last
// input nothing sounds any more but a loop that the scene keeps for good and the page
// shows under "Now playing".
import { readFileSync, readdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import AxeBuilder from '@axe-core/playwright';
import { startServer, binaries, root, gameTime, waitGame, reaching, roadClock } from './server.js';

const sceneDir = path.join(root, 'scenes');
const build = JSON.parse(readFileSync(path.join(sceneDir, 'build.json'), 'utf8'));

test.use({ viewport: { width: 390, height: 844 } });

// Sound sources that a scene keeps looping for good on purpose (a standby hum the person
// can stop), by scene: they may still sound at the end, listed under "Now playing". No
// shipped scene has one; every other sound has ended 15 s after the last input.
const loopsForGood = {};

// The script lines a page can give: touches by object name, and closing the advertisement.
function scriptSteps(file) {
  const steps = [];
  for (const raw of readFileSync(file, 'utf8').split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [at, kind, ...rest] = line.split(/\s+/);
    steps.push({ at: Number(at), kind, target: rest.join(' ') });
  }
  return steps;
}

// What a person sees and touches, measured in CSS px.
function geometry() {
  const seen = el => el.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  const stage = document.getElementById('stage');
  const viewport = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const area = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
                         Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
  const out = { overlap: [], small: [], tiny: [], spill: [], minTarget: Infinity, minText: Infinity };
  const targets = [...stage.querySelectorAll('.obj.catcher')].filter(el => seen(el) && el.getAttribute('aria-disabled') !== 'true')
    .map(el => ({ el, r: el.getBoundingClientRect(), what: el.dataset.path }))
    .filter(t => area(t.r, viewport) > 0)
    // A control under an overlay that takes the touches (a modal panel) is out of reach.
    .filter(t => {
      const x = Math.min(Math.max((t.r.left + t.r.right) / 2, 0), innerWidth - 1);
      const y = Math.min(Math.max((t.r.top + t.r.bottom) / 2, 0), innerHeight - 1);
      const hit = document.elementFromPoint(x, y)?.closest('.obj.catcher');
      return !hit || hit === t.el || t.el.contains(hit) || hit.contains(t.el);
    });
  for (const t of targets) {
    const side = Math.min(t.r.width, t.r.height);
    out.minTarget = Math.min(out.minTarget, side);
    if (side < 44 - 0.5) out.small.push(`${t.what} ${t.r.width.toFixed(0)}x${t.r.height.toFixed(0)}`);
  }
  for (let i = 0; i < targets.length; i++)
    for (let j = i + 1; j < targets.length; j++) {
      const a = targets[i], b = targets[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      if (area(a.r, b.r) > 4) out.overlap.push(`${a.what} / ${b.what}`);
    }
  for (const t of stage.querySelectorAll('.obj > .motion > .text, .obj > .motion > .face > .shape > .label')) {
    if (!t.textContent.trim() || !seen(t)) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    const r = range.getBoundingClientRect();
    if (r.width * r.height === 0 || area(r, viewport) === 0) continue;
    const what = `${t.closest('.obj').dataset.path} "${t.textContent}"`;
    // The size on screen: the font size in stage units times the stage's scale.
    const shown = parseFloat(getComputedStyle(t).fontSize) * (window.toysim.scale || 1);
    out.minText = Math.min(out.minText, shown);
    if (shown < 12 - 0.05) out.tiny.push(`${what} ${shown.toFixed(1)}px`);
    // Within the object's box as drawn now (an animation state may scale the whole of it).
    const box = t.closest('.motion').getBoundingClientRect();
    if (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1)
      out.spill.push(what);
  }
  return out;
}

const failures = g => [...g.overlap.map(s => `overlap ${s}`), ...g.small.map(s => `small ${s}`),
                       ...g.tiny.map(s => `tiny ${s}`), ...g.spill.map(s => `spills ${s}`)];

for (const entry of [...build.scenes].sort((a, b) => a.index - b.index)) {
  const stem = entry.file.replace(/\.json$/, '');
  const scripts = readdirSync(sceneDir).filter(f => f.endsWith('.play') && (f === `${stem}.play` || f.startsWith(`${stem}.`))).sort();
  for (const script of scripts.length ? scripts : [null]) {
    test(`${entry.name} on a phone${script ? `, through ${script}` : ''}`, async ({ page }, testInfo) => {
      test.setTimeout(120_000);
      const check = spawnSync(binaries.toysim, ['check', path.join(sceneDir, entry.file)], { encoding: 'utf8' });
      test.skip(check.status !== 0, `toysim cannot load it here: ${check.stdout.split('\n')[0]}`);
      const server = await startServer({ binary: binaries.toysim, start: entry.name, scenesDir: sceneDir });
      const errors = [];
      page.on('pageerror', e => errors.push(e.message));
      const figures = { minTarget: Infinity, minText: Infinity };
      const look = async when => {
        const g = await page.evaluate(geometry);
        figures.minTarget = Math.min(figures.minTarget, g.minTarget);
        figures.minText = Math.min(figures.minText, g.minText);
        expect.soft(failures(g), `the phone layout at ${when}`).toEqual([]);
      };
      try {
        await page.goto(server.url);
        await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.model);
        await page.evaluate(() => {
          window.peak = 0;
          setInterval(() => { window.peak = Math.max(window.peak, window.toysim.audio.peak()); }, 150);
        });
        await waitGame(page, (await gameTime(page)) + 0.3);
        await look('the start');
        const axe = await new AxeBuilder({ page }).include('#phone').analyze();
        const bad = axe.violations.filter(v => v.impact === 'serious' || v.impact === 'critical')
          .map(v => `${v.id}: ${v.nodes.slice(0, 3).map(n => n.target.join(' ')).join(', ')}`);
        expect(bad, 'axe finds no serious or critical violation').toEqual([]);
        const clock = roadClock(page, await gameTime(page));
        const steps = script ? scriptSteps(path.join(sceneDir, script)) : [];
        for (const step of steps) {
          await clock.at(step.at);
          let last;
          if (step.kind === 'call' && /CloseShownAd/.test(step.target)) {
            last = await reaching(page, '', () => page.evaluate(() => window.toysim.closeAd()));
          } else if (['click', 'down', 'up'].includes(step.kind)) {
            const target = await page.evaluate(name => [...window.toysim.view.nodes.keys()]
              .find(p => p === name || p.endsWith(`/${name}`)), step.target);
            expect(target, `${step.target} is on the page`).toBeTruthy();
            last = await reaching(page, target, () => page.evaluate(([k, p]) => window.toysim.touch.touch(k, p), [step.kind, target]));
          } else {
            continue;  // not something a page does (the network's reachability)
          }
          clock.touched(step.at, last);
          // What the touch started has had 0.2 s of game time to show.
          await waitGame(page, last + 0.2);
          await look(`${step.at} s (${step.kind} ${step.target})`);
        }
        let heard = '';
        if (steps.length) {
          await clock.at(steps[steps.length - 1].at + 15);
          const left = await page.evaluate(kept => {
            const shown = document.querySelector('#now-playing .np-list').textContent;
            return window.toysim.audio.playing()
              .filter(v => !(kept.includes(v.source) && window.toysim.model.get(v.source)?.sound?.loop && shown.includes(v.clip)))
              .map(v => `${v.source} ${v.clip}`);
          }, loopsForGood[entry.name] || []);
          expect.soft(left, 'nothing sounds 15 s after the last input but a loop shown as playing').toEqual([]);
          const peak = await page.evaluate(() => window.peak);
          expect.soft(peak, 'the output stays at or below full scale').toBeLessThanOrEqual(1.0);
          heard = `, output peak ${peak.toFixed(3)}`;
        }
        const said = `smallest target ${figures.minTarget.toFixed(1)} px, smallest text ${figures.minText.toFixed(1)} px${heard}`;
        testInfo.annotations.push({ type: 'figures', description: said });
        console.log(`${entry.name}${script ? ` (${script})` : ''}: ${said}`);
        expect(errors).toEqual([]);
      } finally {
        expect((await server.stop()).code).toBe(0);
      }
    });
  }
}

// The advertisement is modal: Tab stays on its close button and Enter reaches nothing
// behind it; once it is closed the scene takes touches again.
test('the interstitial holds the focus until it is closed', async ({ page }) => {
  const server = await startServer({ binary: binaries.toysim, start: 'Torvane', scenesDir: sceneDir });
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.model);
    await expect(page.locator('#ad')).toBeVisible({ timeout: 15_000 });
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('#ad')), `focus stays in the advertisement after ${i + 1} Tab`).toBe(true);
    }
    // Assistive technology skips the stage under it, and a click on it does nothing.
    await expect(page.locator('#stage')).toHaveAttribute('aria-hidden', 'true');
    await page.mouse.click(195, 780);
    expect(await page.evaluate(() => window.toysim.inputs.filter(i => i.target?.startsWith('Canvas/')).map(i => i.target))).toEqual([]);
    // The advertisement can be closed once it has been shown for a moment.
    await waitGame(page, 2.6);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await expect(page.locator('#ad')).toBeHidden();
    expect(await page.evaluate(() => window.toysim.inputs.filter(i => i.target?.startsWith('Canvas/')).map(i => i.target))).toEqual([]);
    await expect(page.locator('#stage')).not.toHaveAttribute('aria-hidden');
  } finally {
    expect((await server.stop()).code).toBe(0);
  }
});
