// What the server refuses, seen from the browser's side: bad touches get a 400 with a
// JSON error and reach nothing; no request path leads out of web/.
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { test, open, obj, expect } from './server.js';

// A request with its path exactly as written (no URL normalisation on the way).
function raw(url, rawPath) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, path: rawPath, method: 'GET' }, res => {
      let body = '';
      res.on('data', d => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('a bad touch gets a 400 with a JSON error and nothing reaches the engine', async ({ page, request, server }, testInfo) => {
  await open(page, server);
  const bad = [
    { data: { kind: 'click', path: 'Canvas/Nowhere' }, error: /no object at Canvas\/Nowhere/ },
    { data: { kind: 'press', path: 'Canvas/ShowButton' }, error: /kind is one of/ },
    { data: { kind: 'click' }, error: /path/ },
    { data: { kind: 'click', path: 'Canvas/ShowButton', extra: 1 }, error: /unknown member/ },
    { data: { kind: 'drag', path: 'Canvas/ShowButton', value: 0.5 }, error: /has no Slider/ },
    { data: ['click', 'Canvas/ShowButton'], error: /JSON object/ },
    { data: '{"kind": "click", "path": ', error: /not JSON/ },
  ];
  for (const b of bad) {
    const r = await request.post(`${server.url}api/touch`, {
      headers: { 'Content-Type': 'application/json' },
      data: Buffer.from(typeof b.data === 'string' ? b.data : JSON.stringify(b.data)),
    });
    expect(r.status(), JSON.stringify(b.data)).toBe(400);
    expect((await r.json()).error).toMatch(b.error);
  }
  const big = await request.post(`${server.url}api/touch`, {
    headers: { 'Content-Type': 'application/json' },
    data: JSON.stringify({ kind: 'click', path: 'x'.repeat(5000) }),
  });
  expect(big.status()).toBe(413);
  expect((await big.json()).error).toMatch(/larger than 4096/);

  // The page's own touches still work, and the session's record has only them.
  await obj(page, 'Canvas/ShowButton').click();
  await expect(obj(page, 'Canvas/PunchButton')).toBeVisible();
  const lines = () => readFileSync(testInfo.outputPath('session.play'), 'utf8').split('\n').filter(l => l && !l.startsWith('#'));
  await expect.poll(() => lines().map(l => l.split(' ').slice(1).join(' '))).toEqual(['down "Canvas/ShowButton"', 'up "Canvas/ShowButton"']);
});

test('no request path leads out of the page folder', async ({ server }) => {
  const refused = [
    '/../../etc/passwd',
    '/%2e%2e/%2e%2e/etc/passwd',
    '/..%2f..%2fetc%2fpasswd',
    '/%252e%252e/%252e%252e/etc/passwd',
    '/js/../../README.md',
    '/js/%2e%2e/%2e%2e/CMakeLists.txt',
    '/..\\..\\etc\\passwd',
    '/tests/scenes/stage.json',
    '/node_modules/@playwright/test/package.json',
    '/package.json',
    '/.gitignore',
    '/index.html%00.png',
  ];
  for (const p of refused) {
    const r = await raw(server.url, p);
    expect(r.status, p).toBe(404);
    expect(r.body, p).not.toMatch(/root:|cmake_minimum_required|"devDependencies"|toysim serve/);
  }
  const ok = await raw(server.url, '/js/main.js');
  expect(ok.status).toBe(200);
});

test('closing an advertisement that is not there is refused', async ({ request, server }) => {
  const r = await request.post(`${server.url}api/ad/close`, { headers: { 'Content-Type': 'application/json' }, data: '{}' });
  expect(r.status()).toBe(409);
  expect((await r.json()).error).toMatch(/no advertisement/);
});
