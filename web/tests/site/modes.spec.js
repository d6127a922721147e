// The site is readable by any web server: every file 0644 and every folder 0755 as the
// build sets them, and a spoken line plays from the site served by a static server that
// runs as another user than the one who built it. That server refuses what it may not
// read, and goes on.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test, expect, siteDir, root, openSite, goToScene, tapReaching, waitGame } from './site.js';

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
async function serveAsNobody(dir = siteDir) {
  const child = spawn('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', process.execPath,
                                  path.join(root, 'scripts', 'serve-site.mjs'), dir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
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
    const chosen = await tapReaching(page, 'Canvas/CharacterPanel/CharacterTorvane');
    await waitGame(page, chosen + 1.2);
    const caught = await tapReaching(page, 'Canvas/Torvane/TorvaneHenshinButton');
    await waitGame(page, caught + 1);
    await tapReaching(page, 'Canvas/Torvane/TorvaneHenshinButton');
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

test('a file or folder the server may not read is answered 403, a pipe 404, and the server goes on', async ({}, testInfo) => {
  test.skip(process.getuid?.() !== 0, 'serving as another user needs root');
  // In the test's own output folder, which "nobody" can reach as it reaches the built site
  // (the run's temporary folder is private to its user).
  const dir = testInfo.outputPath('site');
  mkdirSync(dir, { recursive: true });
  chmodSync(dir, 0o755);
  const site = { close: async () => {} };
  try {
    writeFileSync(path.join(dir, 'index.html'), '<!doctype html>');
    chmodSync(path.join(dir, 'index.html'), 0o644);
    writeFileSync(path.join(dir, 'private.png'), 'x');
    chmodSync(path.join(dir, 'private.png'), 0o600);
    mkdirSync(path.join(dir, 'closed'), { mode: 0o700 });
    writeFileSync(path.join(dir, 'closed', 'a.png'), 'x');
    execFileSync('mkfifo', ['-m', '644', path.join(dir, 'pipe.png')]);
    Object.assign(site, await serveAsNobody(dir));
    const status = async p => (await fetch(new URL(p, site.url))).status;
    expect(await status('private.png')).toBe(403);
    expect(await status('closed/a.png')).toBe(403);
    expect(await status('missing.png')).toBe(404);
    expect(await status('pipe.png')).toBe(404);  // no file, and it holds nothing up
    expect(await status('index.html')).toBe(200);
  } finally {
    await site.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
