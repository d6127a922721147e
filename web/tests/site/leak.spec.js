// Leaving a scene leaves nothing of it behind: 30 visits of Menu -> Torvane (one tap on
// each control it shows) -> Menu end with the page's DOM nodes and event listeners within
// 10 % of those after the first visit, counted after a forced garbage collection.
import { test, expect, openSite } from './site.js';

// One visit, in the page: each control of the scene tapped once as the engine takes a
// touch, a few animation frames apart, so that their motions, bursts and lightning start.
async function visit(page) {
  await page.evaluate(async () => {
    const app = window.toysim;
    const frames = n => new Promise(done => { const f = () => (--n <= 0 ? done() : requestAnimationFrame(f)); requestAnimationFrame(f); });
    const until = async cond => { for (let i = 0; !cond(); i++) { if (i > 600) throw new Error('the scene did not come'); await frames(1); } };
    const tap = p => { app.local.touch('down', p); app.local.touch('up', p); };
    if (app.model.ad) app.local.touch('ad');
    tap('Canvas/TorvaneButton');
    await until(() => app.model.scene?.name === 'Torvane');
    const controls = [...app.view.nodes.values()]
      .filter(n => n.el.matches('.catcher') && n.el.checkVisibility({ visibilityProperty: true }) && n.path !== 'Canvas/MenuButton')
      .map(n => n.path);
    for (const p of controls) {
      if (app.model.ad) app.local.touch('ad');
      tap(p);
      await frames(3);
    }
    await frames(30);
    if (app.model.ad) app.local.touch('ad');
    tap('Canvas/MenuButton');
    await until(() => app.model.scene?.name === 'Menu');
    await frames(3);
  });
}

test('leaving a scene releases its stage: 30 visits cost what one does', async ({ page, site }) => {
  test.setTimeout(180_000);
  await openSite(page, site);
  const cdp = await page.context().newCDPSession(page);
  // The side panel keeps the latest rows of the timeline and the log (a bounded history
  // that fills over the visits): its own nodes are counted apart.
  const counters = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const c = await cdp.send('Memory.getDOMCounters');
    const panel = await page.evaluate(() => {
      let k = 0;
      const walk = document.createTreeWalker(document.getElementById('panel'));
      do k++; while (walk.nextNode());
      return k;
    });
    return { nodes: c.nodes - panel, panel, listeners: c.jsEventListeners };
  };
  await visit(page);
  const first = await counters();
  for (let i = 1; i < 30; i++) await visit(page);
  const last = await counters();
  const shown = await page.evaluate(() => document.getElementsByTagName('*').length);
  console.log(`measure: after 1 visit ${first.nodes} nodes (and ${first.panel} in the panel), ${first.listeners} listeners; ` +
              `after 30 ${last.nodes} nodes (and ${last.panel} in the panel; ${shown} elements on the page), ${last.listeners} listeners`);
  expect(last.nodes, 'DOM nodes after 30 visits').toBeLessThanOrEqual(first.nodes * 1.1);
  expect(last.listeners, 'event listeners after 30 visits').toBeLessThanOrEqual(first.listeners * 1.1);
});
