// Roads on game time, for the page on toysim serve and for the static site alike: what a
// step waits for is the engine's game time as the page was told it (the time of the
// latest frame the page applied), never the wall clock.
export const gameTime = page => page.evaluate(() => window.toysim.now());
export const waitGame = (page, t, timeout = 60_000) =>
  page.waitForFunction(t => window.toysim.now() >= t, t, { timeout, polling: 'raf' });

// A road of steps: each at its time after the road's start, and never sooner after the
// touch before it than the road says. A step that takes long (a screenshot on a busy
// machine, a touch that reached the engine late) moves the rest of the road later; it
// never brings two touches closer.
export function roadClock(page, start) {
  let offset = start;
  return {
    at: t => waitGame(page, offset + t),
    // The touch of the step at `t` reached the engine at game time `reached`.
    touched(t, reached) { offset = Math.max(offset, reached - t); },
  };
}
