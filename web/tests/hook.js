// What tests read of a page that the shipped page does not keep: every effect since the
// page opened (window.toysim.effects, the latest 20,000 at most), the game times of its
// snapshots (window.toysim.snapshotTimes) and, in the static site,
// the gaps between the local engine's animation frames (window.toysim.local.gaps, ms).
// Installed before the page's modules run (page.addInitScript), by wrapping the app as
// the page hands it to window.toysim.
export function testHook() {
  const KEEP = 20000;
  const watchLocal = local => {
    if (!local || local.gaps) return;
    local.gaps = [];
    const tick = local.tick.bind(local);
    local.tick = now => {
      if (local.running && local.last !== null) {
        local.gaps.push(now - local.last);
        if (local.gaps.length > KEEP) local.gaps.shift();
      }
      tick(now);
    };
  };
  let app;
  Object.defineProperty(window, 'toysim', {
    configurable: true,
    get: () => app,
    set: a => {
      app = a;
      a.effects = [];
      const onEffect = a.onEffect.bind(a);
      a.onEffect = e => {
        a.effects.push(e);
        if (a.effects.length > KEEP) a.effects.splice(0, KEEP / 2);
        onEffect(e);
      };
      // The game time of each snapshot the page took (a page that joins, a reconnect).
      a.snapshotTimes = [];
      const onSnapshot = a.onSnapshot?.bind(a);
      if (onSnapshot) a.onSnapshot = s => { if (a.snapshotTimes.push(s.time) > KEEP) a.snapshotTimes.shift(); onSnapshot(s); };
      let local = a.local;
      Object.defineProperty(a, 'local', { configurable: true, get: () => local, set: l => { local = l; watchLocal(l); } });
      watchLocal(local);
    },
  });
}

export const installTestHook = page => page.addInitScript(testHook);
