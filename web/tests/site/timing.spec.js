// Timing on the phone, measured on the page's own clock: a touch's first visible change
// and its sound, and the busiest sequence with the CPU slowed down four times. The
// figures are printed as "measure:" lines. Tagged @timing: the test command runs these
// after the rest, one at a time, so that no other browser shares the machine with them.
import path from 'node:path';
import { test, expect, goal, openSite, goToScene, playByTouch, scriptLines, waitGame, closeAd, obj, root } from './site.js';

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };

// A touch's time is its event's timestamp. Headless Chromium hands touch events to a page
// that draws frames only after a frame is done (on an empty animated page too, 5 to 25 ms
// after their timestamp), so that share is the browser's; the page's share is from the
// event reaching it to the engine's change on the stage.
test('a touch is answered within its own event; its sound starts in that animation frame', { tag: '@timing' }, async ({ page, site }) => {
  test.setTimeout(90_000);
  await openSite(page, site);
  await goToScene(page, 'Demo');
  await waitGame(page, (await page.evaluate(() => window.toysim.now())) + 2.5);  // the scene's advertisement comes early
  await closeAd(page);
  // Each release is stamped; the first change the engine makes on the stage after it, and
  // each sound started after it, note the animation frame they fall in.
  await page.evaluate(() => {
    const taps = window.__taps = [];
    addEventListener('pointerup', e => taps.push({ up: e.timeStamp, handled: performance.now(), change: null, frame: null, sounds: [] }), { capture: true });
    new MutationObserver(records => {
      const t = taps.at(-1);
      // The page's own pressed look is not the engine's answer.
      if (!t || t.change !== null || records.every(r => r.type === 'attributes' && r.attributeName === 'class')) return;
      t.change = performance.now();
      t.frame = window.toysim.local.frameTime;
    }).observe(document.getElementById('stage'), { subtree: true, childList: true, attributes: true, characterData: true });
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      taps.at(-1)?.sounds.push({ at: performance.now(), frame: window.toysim.local.frameTime });
      return start.apply(this, args);
    };
    // The browser's own figure: from the touch to the next frame presented after its event.
    window.__paint = [];
    new PerformanceObserver(list => { for (const e of list.getEntries()) if (e.name === 'pointerup') window.__paint.push(e.duration); })
      .observe({ type: 'event', durationThreshold: 16 });
  });
  const box = await obj(page, 'Canvas/OpenButton').boundingBox();
  for (let i = 0; i < 20; i++) {
    await closeAd(page);
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    // The tap changed the stage and started its sound before the next one comes; the
    // pause after it only moves the next tap to another phase of the display's beat.
    await page.waitForFunction(n => window.__taps.length > n && window.__taps[n].change !== null && window.__taps[n].sounds.length > 0, i);
    await page.waitForTimeout(300 + (i * 37) % 60);
  }
  const { taps, paint } = await page.evaluate(() => ({ taps: window.__taps, paint: window.__paint }));
  expect(taps.length).toBe(20);
  for (const t of taps) {
    expect(t.change, 'the touch changed the stage').not.toBeNull();
    expect(t.sounds.length, 'the touch started its sound').toBeGreaterThan(0);
    expect(t.sounds[0].frame, 'its sound starts in the animation frame of its first change').toBe(t.frame);
  }
  const total = taps.map(t => t.change - t.up), delivery = taps.map(t => t.handled - t.up), own = taps.map(t => t.change - t.handled);
  const f = xs => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
  console.log(`measure: touch to first visible change over ${taps.length} taps: ${f(total)} ` +
              `(the browser handing the touch over: ${f(delivery)}; the page's own: ${f(own)}); ` +
              `the browser's next frame presented after the touch: ${paint.length ? f(paint) : 'under 16 ms each'} ` +
              `(${paint.length} of ${taps.length} at 16 ms or more); sound in the same animation frame: ` +
              `${taps.filter(t => t.sounds[0]?.frame === t.frame).length}/${taps.length}`);
  // The engine's answer is on the stage within the event that brought the touch.
  goal('the page\'s own share of a touch, median ms', median(own), 5);
  goal('the page\'s own share of a touch, max ms', Math.max(...own), 17);
  goal('touch to first visible change, max ms', Math.max(...total), 34);
});

test('the combining finisher holds 60 fps with the CPU four times slower', { tag: '@timing' }, async ({ page, site }) => {
  test.setTimeout(150_000);
  await openSite(page, site);
  const t0 = await goToScene(page, 'Torvane');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  try {
    // Each animation frame's gap with the scene's clock at its end: where the long ones
    // fall, and which belong to the sequence itself.
    await page.evaluate(t0 => {
      window.toysim.local.gaps.length = 0;
      const beats = window.__beats = [];
      let last = null;
      const beat = t => {
        if (last !== null) beats.push([t - last, window.toysim.now() - t0]);
        last = t;
        requestAnimationFrame(beat);
      };
      requestAnimationFrame(beat);
    }, t0);
    const script = path.join(root, 'scenes', 'torvane.combining.play');
    const lines = scriptLines(script);
    await playByTouch(page, script, t0, { then: 2 });
    const gaps = await page.evaluate(() => [...window.toysim.local.gaps]);
    const beats = await page.evaluate(() => window.__beats);
    const sorted = [...gaps].sort((a, b) => a - b);
    const long = beats.filter(([g]) => g > 50).map(([g, at]) => `${g.toFixed(0)} ms at ${at.toFixed(2)} s`).join(', ');
    console.log(`measure: combining finisher at 4x CPU throttling: ${gaps.length} animation frames, median gap ${median(gaps).toFixed(1)} ms, ` +
                `99th ${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms, ` +
                `${gaps.filter(g => g > 50).length} over 50 ms (${long || 'none'}, on the scene's clock)`);
    // The sequence: from its first touch to its last, which leaves for another scene. The
    // scene's first half second before it (its pictures decoded, its sounds made) and
    // the next scene's opening after it are not the sequence.
    const first = Math.min(...lines.map(l => l.at)), end = Math.max(...lines.map(l => l.at));
    const during = beats.filter(([, at]) => at >= first && at <= end).map(([g]) => g);
    console.log(`measure: the sequence from its first touch (${first} s) to its last (${end} s): ${during.length} animation frames, ` +
                `longest ${Math.max(...during).toFixed(1)} ms, ${during.filter(g => g > 50).length} over 50 ms`);
    expect(gaps.length).toBeGreaterThan(1000);
    // 60 fps on the whole, and no frame of the sequence held up long.
    goal('animation frame gap at 4x throttling, median ms', median(gaps), 17.5);
    goal('animation frames over 50 ms at 4x throttling', gaps.filter(g => g > 50).length, gaps.length * 0.02);
    goal('longest animation frame gap of the sequence at 4x throttling, ms', Math.max(...during), 50);
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  }
});
