// Browser tests of the page, headless, on the system's Chromium (Debian's package):
// no browser is downloaded. Each test starts its own server: toysim serve
// (tests/server.js), or a static file server over build/web/ (tests/site/site.js).
import { defineConfig } from '@playwright/test';
import { existsSync } from 'node:fs';
import os from 'node:os';
import { execFileSync } from 'node:child_process';

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch { /* not on PATH */ }
  }
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  throw new Error('Chromium not found: install Debian\'s chromium package or set CHROMIUM');
}

// Chromium's sandbox refuses to start as root.
const args = ['--autoplay-policy=no-user-gesture-required'];
if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');

export default defineConfig({
  testDir: './tests',
  outputDir: './test-results',
  timeout: 60_000,
  expect: { timeout: 8_000 },
  fullyParallel: true,
  // No retries: the roads wait on the engine's game time and on what they need to see, so
  // a test that fails once, on a busy machine too, is a fault to find.
  retries: 0,
  // One worker a core, three at most: the tests wait on game time, so a starved worker is
  // only slower, and most of a test's time is a scene playing in real time.
  workers: Math.max(1, Math.min(3, os.availableParallelism ? os.availableParallelism() : os.cpus().length)),
  reporter: [['list']],
  use: {
    headless: true,
    launchOptions: { executablePath: chromium(), args },
    viewport: { width: 1280, height: 900 },
    trace: 'off',
  },
  projects: [
    // The page on `toysim serve`: each test starts its own server (tests/server.js).
    { name: 'serve', testIgnore: /site\// },
    // The static site of scripts/build-web.sh on a plain static server, on a phone.
    { name: 'site', testMatch: /site\/.*\.spec\.js$/,
      use: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true } },
  ],
});
