// Language server soak test: one `quarvel lsp` process through COUNT rounds
// of edits and requests (hover, definition, completion, symbols, quick
// fixes, malformed frames). Every request must get its response; the
// resident memory at the end must be within LIMIT_MB of what it was after
// the first tenth of the rounds (LIMIT_MB=none: not watched). QUARVEL names
// the binary.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startRaw } from './raw.mjs';

const bin = process.env.QUARVEL;
const count = Number(process.env.COUNT || 20000);
const limitMB = process.env.LIMIT_MB === 'none' ? Infinity : Number(process.env.LIMIT_MB || 20);
assert.ok(bin, 'set QUARVEL to the quarvel binary');

const norm = 'norm "mx/ley"\n  title "Ley 😀"\n  jurisdiction MX\n  published 2020-01-15\n  article 10\n    summary "Diez"\n';
const proc = (i) =>
  `procedure "mx/t"\n  title "Trámite ${i}"\n  jurisdiction MX-CMY\n  authority "A"\n  titel "x"\n` +
  `  grounded_in norm "mx/ley" article ${i % 2 ? 10 : 11}\n  steps\n    1 "Uno" channel onlin\n`;
const U = { norm: 'file:///soak/ley.qvl', proc: 'file:///soak/t.qvl' };

const rss = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

const c = startRaw(bin);
let id = 0;
const ask = (method, params) => c.request(++id, method, params);
const started = Date.now();
await ask('initialize', { processId: null, rootUri: null, capabilities: {} });
await c.send({ method: 'initialized', params: {} });
await c.send({ method: 'textDocument/didOpen', params: { textDocument: { uri: U.norm, languageId: 'qvl', version: 1, text: norm } } });
await c.send({ method: 'textDocument/didOpen', params: { textDocument: { uri: U.proc, languageId: 'qvl', version: 1, text: proc(0) } } });
let first = null;
for (let i = 1; i <= count; ++i) {
  const doc = { uri: U.proc };
  await c.send({ method: 'textDocument/didChange', params: { textDocument: { uri: U.proc, version: i + 1 }, contentChanges: [{ text: proc(i) }] } });
  let r;
  switch (i % 6) {
    case 0: r = await ask('textDocument/hover', { textDocument: doc, position: { line: 5, character: 30 } }); break;
    case 1: r = await ask('textDocument/definition', { textDocument: doc, position: { line: 5, character: 20 } }); break;
    case 2: r = await ask('textDocument/completion', { textDocument: doc, position: { line: 7, character: 30 } }); break;
    case 3: r = await ask('textDocument/documentSymbol', { textDocument: doc }); break;
    case 4: {
      const range = { start: { line: 4, character: 2 }, end: { line: 4, character: 7 } };
      const diagnostics = [{ range, data: { fix: 'did you mean "title"?', edit: { range, newText: 'title' } } }];
      r = await ask('textDocument/codeAction', { textDocument: doc, range: diagnostics[0].range, context: { diagnostics } });
      assert.equal(r.result.length, 1);
      break;
    }
    case 5:
      await c.raw('Content-Length: 3\r\n\r\n{x}');
      r = await c.next((m) => m.error && m.id === null);
      assert.equal(r.error.code, -32700);
      break;
  }
  assert.ok(r.result !== undefined || r.error, `round ${i}`);
  c.drop((m) => m.method === 'textDocument/publishDiagnostics');
  if (i === Math.ceil(count / 10)) first = rss(c.proc.pid);
}
const last = rss(c.proc.pid);
await ask('shutdown', null);
await c.send({ method: 'exit' });
assert.equal(await c.exited, 0);
const secs = (Date.now() - started) / 1000;
console.log(`lsp soak: ${count} rounds in ${secs.toFixed(1)} s; resident memory ${first.toFixed(1)} MB after a tenth, ${last.toFixed(1)} MB at the end`);
if (last - first > limitMB) {
  console.log(`lsp soak: resident memory grew by ${(last - first).toFixed(1)} MB (limit ${limitMB})`);
  process.exit(1);
}
console.log('lsp soak: 1 passed, 0 failed');
