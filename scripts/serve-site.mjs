#!/usr/bin/env node
// A plain static file server for the site that scripts/build-web.sh writes: the files of
// a folder as they are, with their Last-Modified time, on loopback, nothing else (any
// static host does as well).
//   node scripts/serve-site.mjs [DIR] [PORT]     (default build/web, 8000; 0: any free port)
import { closeSync, constants, createReadStream, existsSync, fstatSync, openSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml', '.wav': 'audio/wav',
};

// `under`: the path the site is put at, like a host's project page ("toys/"); the root
// when empty.
export function startSite(dir, port = 0, { under = '' } = {}) {
  const base = path.resolve(dir);
  if (!existsSync(path.join(base, 'index.html'))) throw new Error(`${dir} has no site: run scripts/build-web.sh first`);
  const prefix = '/' + under;
  const server = http.createServer((req, res) => {
    let file = null;
    try {
      const whole = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (whole.startsWith(prefix)) {
        const p = '/' + whole.slice(prefix.length);
        file = path.resolve(base, '.' + (p.endsWith('/') ? p + 'index.html' : p));
      }
    } catch { /* a malformed path: not found */ }
    const answer = (status, text) => { res.writeHead(status, { 'Content-Type': 'text/plain' }); res.end(text); };
    if (!file || !file.startsWith(base + path.sep)) { answer(404, 'not found'); return; }
    // Opened before anything is answered: a file the server may not read is refused, as a
    // static host refuses it, rather than failing once its answer has begun (opened without
    // waiting, so that a pipe is found to be no file rather than holding the server up).
    let fd, st;
    try {
      fd = openSync(file, constants.O_RDONLY | constants.O_NONBLOCK);
      st = fstatSync(fd);
    } catch (e) {
      if (e.code === 'EACCES' || e.code === 'EPERM') answer(403, 'forbidden'); else answer(404, 'not found');
      return;
    }
    if (!st.isFile()) { closeSync(fd); answer(404, 'not found'); return; }
    // As most static hosts do: the file's time, and no Cache-Control, so a browser keeps
    // what it fetched as fresh for a while by that time alone.
    const modified = new Date(Math.floor(st.mtimeMs / 1000) * 1000);
    const since = Date.parse(req.headers['if-modified-since'] || '');
    if (!Number.isNaN(since) && modified.getTime() <= since) {
      closeSync(fd);
      res.writeHead(304, { 'Last-Modified': modified.toUTCString() });
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Content-Length': st.size,
                         'Last-Modified': modified.toUTCString() });
    // A read that fails part way cuts this answer off; the server goes on.
    createReadStream(null, { fd }).on('error', () => res.destroy()).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://localhost:${server.address().port}${prefix}`,
      close: () => new Promise(r => server.close(r)),
    }));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
  const site = await startSite(process.argv[2] || path.join(root, 'build', 'web'), Number(process.argv[3] ?? 8000));
  console.log(`toysim: open ${site.url} (Ctrl-C stops it)`);
}
