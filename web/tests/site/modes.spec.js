// The site is readable by any web server: every file 0644 and every folder 0755 as the
// build sets them, and a spoken line plays from the site served by a static server that
// runs as another user than the one who built it.
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { test, expect, siteDir, root, openSite, goToScene, tapPath, waitGame } from './site.js';

test('every file of the site is 0644 and every folder 0755', () => {
  const wrong = [];
  const walk = dir => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      const mode = statSync(p).mode & 0o7777;
      const want = e.isDirectory() ? 0o755 : 0o644;
      if (mode !== want) wrong.push(`${path.relative(siteDir, p)} ${mode.toString(8)}`);
      if (e.isDirectory()) walk(p);
    }
  };
  walk(siteDir);
  expect(wrong).toEqual([]);
});

// The server as the user "nobody" (65534), which owns none of the files: it can read them
// only through the modes the build set. Switching users needs root.
async function serveAsNobody() {
  const child = spawn('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', process.execPath,
                                  path.join(root, 'scripts', 'serve-site.mjs'), siteDir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', d => { out += d; const m = /open (\S+)/.exec(out); if (m) resolve(m[1]); });
    child.stderr.on('data', d => { out += d; });
    child.on('exit', code => reject(new Error(`the server as nobody exited ${code}: ${out}`)));
  });
  return { url, close: () => new Promise(r => { child.once('exit', r); child.kill(); }) };
}

test('a spoken line plays from the site served as another user', async ({ page }) => {
  test.skip(process.getuid?.() !== 0, 'serving as another user needs root');
  test.setTimeout(60_000);
  const site = await serveAsNobody();
  try {
    await openSite(page, site);
    const t0 = await goToScene(page, 'Torvane');
    await waitGame(page, t0 + 0.3);
    await tapPath(page, 'Canvas/CharacterPanel/CharacterTorvane');
    await waitGame(page, t0 + 1.5);
    await tapPath(page, 'Canvas/Torvane/TorvaneHenshinButton');
    await waitGame(page, t0 + 2.5);
    await tapPath(page, 'Canvas/Torvane/TorvaneHenshinButton');
    // The transformation's voice line: fetched from speech/, decoded and started.
    await page.waitForFunction(() => window.toysim.audio.started.some(s => s.sound === 'speech'));
    const spoken = await page.evaluate(async () => {
      const a = window.toysim.audio;
      const entry = a.started.find(s => s.sound === 'speech');
      const clip = window.toysim.model.clips.get(entry.clip);
      const buf = await a.buffer(clip).then(b => b.duration, e => `error: ${e.message}`);
      const res = await fetch(clip.url);
      return { clip: entry.clip, url: clip.url, status: res.status, duration: buf, error: entry.error || null };
    });
    expect(spoken.status, `${spoken.url} from the server running as nobody`).toBe(200);
    expect(spoken.error).toBeNull();
    expect(typeof spoken.duration === 'number' && spoken.duration > 0.2, `${spoken.clip} decodes: ${spoken.duration}`).toBe(true);
  } finally {
    await site.close();
  }
});
