#!/usr/bin/env node
// toysim's commands that need no server, run by the WebAssembly build of the engine:
//   node toysim.mjs play SCENE [--script FILE|-] [--until S] [--fps N] [--seed N]
//                              [--format text|jsonl|svg] [--build FILE] ...
//   node toysim.mjs check FILE...
// The output is the native toysim's, byte for byte. As a module, load() gives a runner
// that takes many command lines in one process (the equivalence tests do).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));

// run(args, input): {code, stdout, stderr}, both Buffers. `input` is standard input's
// text (for `--script -`); without it the process's own standard input is read.
export async function load() {
  const createToysim = require(path.join(here, 'node', 'toysim.js'));
  // Handed over as bytes: the loader would otherwise fetch() a file path, which node refuses.
  const m = await createToysim({ wasmBinary: readFileSync(path.join(here, 'node', 'toysim.wasm')) });
  const cstring = (text) => {
    const n = m.lengthBytesUTF8(text) + 1;
    const p = m._malloc(n);
    m.stringToUTF8(text, p, n);
    return p;
  };
  const bytes = (which) => {
    const p = m.ccall('toysim_output', 'number', ['number'], [which]);
    const n = m.ccall('toysim_output_size', 'number', ['number'], [which]);
    return Buffer.from(m.HEAPU8.subarray(p, p + n));
  };
  return {
    run(args, input) {
      const words = ['toysim', ...args].map(cstring);
      const argv = m._malloc(4 * words.length);
      words.forEach((p, i) => { m.HEAPU32[(argv >> 2) + i] = p; });
      const stdin = input === undefined || input === null ? 0 : cstring(String(input));
      try {
        const code = m.ccall('toysim_run', 'number', ['number', 'number', 'number'], [words.length, argv, stdin]);
        return { code, stdout: bytes(0), stderr: bytes(1) };
      } finally {
        for (const p of words) m._free(p);
        m._free(argv);
        if (stdin) m._free(stdin);
      }
    },
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const runner = await load();
  const { code, stdout, stderr } = runner.run(process.argv.slice(2));
  process.stdout.write(stdout);
  process.stderr.write(stderr);
  process.exitCode = code;
}
