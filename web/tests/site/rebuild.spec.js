// A rebuilt site on a plain static host (Last-Modified, no Cache-Control): the service
// worker of the new build fills its cache from the server, not from the browser's own
// cache of the build before, so the second load after the rebuild runs the new build.
import { cpSync, readFileSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test, expect, openSite, siteDir, startSite } from './site.js';

function* files(dir) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) yield* files(p);
    else yield p;
  }
}

test('the second load after a rebuild runs the new build', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('site');
  cpSync(siteDir, dir, { recursive: true });
  // Built a day ago: by its Last-Modified alone a browser takes such a file as fresh for hours.
  const built = new Date(Date.now() - 86_400_000);
  for (const f of files(dir)) utimesSync(f, built, built);
  const site = await startSite(dir);
  try {
    await openSite(page, site);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });
    const version = () => page.evaluate(async () => (await import('./js/config.js')).config.version);
    const before = await version();

    // The rebuild, as scripts/build-web.sh writes it: a page file changed, and the worker
    // with the cache of the new version's name.
    const after = `${before}-rebuilt`;
    const edit = (file, from, to) => {
      const p = path.join(dir, file), text = readFileSync(p, 'utf8');
      expect(text).toContain(from);
      writeFileSync(p, text.replace(from, to));
    };
    edit('js/config.js', `version: '${before}'`, `version: '${after}'`);
    edit('sw.js', `const CACHE = "toysim-${before}";`, `const CACHE = "toysim-${after}";`);

    // The first load after it is the old build, from its worker, which finds the new one.
    await page.reload();
    await expect.poll(() => page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !r?.installing && !r?.waiting && r?.active?.state === 'activated' ? (await caches.keys()).join() : 'installing';
    }), { timeout: 30_000 }).toBe(`toysim-${after}`);
    await page.reload();
    await page.waitForFunction(() => window.toysim?.local?.frames > 0, null, { timeout: 15_000 });
    expect(await version()).toBe(after);
  } finally {
    await site.close();
  }
});
