#!/usr/bin/env node
// One picture of every gadget at rest, transformed, cast off, in clock-up and at its
// finisher, composed from the screenshots that the browser tests of web/tests/gadgets.spec.js
// leave in web/test-results/ (run them first). Drawn by the same headless Chromium:
//
//   node scripts/contact_sheet.mjs                      # web/test-results/contact-sheet.jpg
//   node scripts/contact_sheet.mjs --out docs/gadgets.jpg   # the README's copy
import { readdirSync, readFileSync, statSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const results = path.join(root, 'web', 'test-results');
const args = process.argv.slice(2);
const out = path.resolve(args.includes('--out') ? args[args.indexOf('--out') + 1] : path.join(results, 'contact-sheet.jpg'));

// Each gadget's row: the screenshot for each moment (by its name in the tests), and what
// the combining gadget has in place of a cast-off and a clock-up (a rival's transformation is
// its cast-off form).
const rows = [
  { title: 'Torvane (beetle)', cells: [['torvane-rest', 'at rest'], ['torvane-transformed', 'transformed'], ['torvane-cast-off', 'cast off'],
                                       ['torvane-clock-up', 'clock-up'], ['torvane-finisher', 'finisher']] },
  { title: 'Dark Torvane', cells: [['dark-torvane-rest', 'at rest'], ['dark-torvane-transformed', 'transformed'],
                                   ['dark-torvane-cast-off', 'cast off'], ['dark-torvane-clock-up', 'clock-up'], ['dark-torvane-finisher', 'finisher']] },
  { title: 'Nettrak (sword)', cells: [['nettrak-rest', 'at rest'], ['nettrak-transformed', 'transformed'], ['nettrak-cast-off', 'cast off'],
                                      ['nettrak-clock-up', 'clock-up'], ['nettrak-finisher', 'finisher']] },
  { title: 'Vespral (bee)', cells: [['vespral-rest', 'at rest'], ['vespral-transformed', 'transformed'], ['vespral-cast-off', 'cast off'],
                                    ['vespral-clock-up', 'clock-up'], ['vespral-finisher', 'finisher']] },
  { title: 'Dunmere (rival, on the strap)', cells: [['torvanic-rest', 'at rest'], ['torvanic-transformed', 'transformed, cast off'],
                                                   ['torvanic-clock-up', 'clock-up'], ['torvanic-charged', 'charged'], ['torvanic-finisher', 'finisher']] },
  { title: 'Combining gun', cells: [['combining-hyper', 'hyper form'], ['combining-rest', 'at rest'], ['combining-gadgets', 'three gadgets'],
                                    ['combining-finisher', 'finisher'], ['combining-explosion', 'explosion']] },
];

// The newest file of that name that a gadget test left under test-results/ (a retried
// test leaves two; other tests' screenshots of the same name, at other sizes, are not it).
function find(name) {
  let best = null;
  const walk = dir => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) { if (dir !== results || e.name.startsWith('gadgets-')) walk(p); }
      else if (e.name === `${name}.png` && (!best || statSync(p).mtimeMs > statSync(best).mtimeMs)) best = p;
    }
  };
  walk(results);
  if (!best) throw new Error(`no ${name}.png in ${results}: run the gadget tests first (cd web && npx playwright test tests/gadgets.spec.js)`);
  return best;
}

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).trim(); } catch { /* not there */ }
  }
  return '/usr/bin/chromium';
}

// The stage only: the phone's screenshots are 390 x 844 with the scene drawn from y 75.
const shot = { w: 390, top: 75, h: 693 };
const cell = { w: 156, h: Math.round(shot.h * 156 / shot.w) };

const html = `<!doctype html><meta charset="utf-8"><style>
  body { margin: 0; background: #0b0d14; color: #e8ebf4; font: 600 13px "DejaVu Sans", sans-serif; }
  .sheet { padding: 14px 16px 6px; width: max-content; }
  h1 { font-size: 16px; margin: 0 0 10px; }
  .row { display: flex; align-items: center; gap: 8px; margin-bottom: 12px; }
  .name { width: 92px; font-size: 13px; line-height: 1.3; }
  figure { margin: 0; }
  .pic { width: ${cell.w}px; height: ${cell.h}px; overflow: hidden; border-radius: 8px; border: 1px solid #2a3042; }
  .pic img { display: block; width: ${cell.w}px; margin-top: ${-Math.round(shot.top * cell.w / shot.w)}px; }
  figcaption { text-align: center; font-size: 12px; color: #aab2c8; margin-top: 3px; }
</style><div class="sheet"><h1>toysim: the gadgets on a phone</h1>${rows.map(r => `<div class="row"><div class="name">${r.title}</div>${
  r.cells.map(([file, caption]) => `<figure><div class="pic"><img src="data:image/png;base64,${readFileSync(find(file)).toString('base64')}"></div><figcaption>${caption}</figcaption></figure>`).join('')
}</div>`).join('')}</div>`;

const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium: browserType } = require('playwright');
const args0 = typeof process.getuid === 'function' && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await browserType.launch({ executablePath: chromium(), args: args0 });
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.setContent(html);
  await page.waitForFunction(() => [...document.images].every(i => i.complete && i.naturalWidth > 0));
  mkdirSync(path.dirname(out), { recursive: true });
  const type = out.endsWith('.png') ? 'png' : 'jpeg';
  await page.locator('.sheet').screenshot({ path: out, type, ...(type === 'jpeg' ? { quality: 82 } : {}) });
  console.log(`contact sheet: ${path.relative(process.cwd(), out)} (${(statSync(out).size / 1024).toFixed(0)} KiB)`);
} finally {
  await browser.close();
}
