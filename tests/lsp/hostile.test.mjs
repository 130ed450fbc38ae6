// Hostile input through one `quarvel lsp` process: malformed frames and
// messages, NUL bytes, replacement characters, a 50 MB document, 100,000
// lines of indentation, one document changed 10,000 times, positions out of
// range and files nobody opened. After each, the server must answer the next
// request. QUARVEL names the binary; SMALL=1 shrinks the sizes (sanitizers).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startRaw } from './raw.mjs';

const bin = process.env.QUARVEL;
assert.ok(bin, 'set QUARVEL to the quarvel binary');
const small = process.env.SMALL === '1';

let c;
let nextID = 1;
const alive = async () => {
  const id = nextID++;
  const r = await c.request(id, 'quarvel/alive', {});
  assert.equal(r.error.code, -32601);
};
const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
const publication = (uri) => c.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === uri);
const open = (uri, text) =>
  c.send({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'qvl', version: 1, text } } });

before(async () => {
  c = startRaw(bin);
  const r = await c.request(nextID++, 'initialize', { processId: null, rootUri: null, capabilities: {} });
  assert.equal(r.result.capabilities.positionEncoding, 'utf-16');
  await c.send({ method: 'initialized', params: {} });
});

after(() => c.proc.kill());

test('malformed frames and messages get their JSON-RPC errors', async () => {
  const cases = [
    ['Foo: bar\r\n\r\n', -32700],
    ['Content-Length: abc\r\n\r\n', -32700],
    [frame('{oops'), -32700],
    [frame('[1]'), -32600],
    [frame('{}'), -32600],
    [frame('{"jsonrpc":"2.0","id":{},"x":1}'), -32600],
    [frame('{"jsonrpc":"2.0","id":1.5,"method":"x"}'), -32600],
    [frame('\u0000\xff'), -32700],
    ['content-length: 4\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\nnull', -32600],
    [frame('['.repeat(4000)), -32700],
  ];
  for (const [bytes, code] of cases) {
    await c.raw(bytes);
    const e = await c.next((m) => m.error);
    assert.equal(e.error.code, code, JSON.stringify(bytes.slice(0, 60)));
    assert.equal(e.id, null);
    await alive();
  }
  // A body longer than its header says runs into the next header, which is
  // still found.
  await c.raw('Content-Length: 2\r\n\r\n{"a":1}');
  await c.send({ id: 'after', method: 'quarvel/alive' });
  assert.equal((await c.next((m) => m.error)).error.code, -32700);
  assert.equal((await c.next((m) => m.id === 'after')).error.code, -32601);
  const missing = await c.request(nextID++, 'textDocument/hover', { textDocument: {} });
  assert.equal(missing.error.code, -32602);
});

test('NUL bytes and replacement characters in a document', async () => {
  const uri = 'file:///nowhere/nul.qvl';
  await open(uri, 'recipe "n\u0000ul"\n  title "\uFFFD\uFFFD"\n  \u0000 servings 4\n\uFFFD\n');
  const p = await publication(uri);
  assert.ok(p.params.diagnostics.length > 0);
  for (const d of p.params.diagnostics) assert.ok(d.range.start.line <= 3);
  await alive();
});

test('a 50 MB document and 100,000 lines of indentation', async () => {
  const big = 'file:///nowhere/big.qvl';
  const mb = small ? 5 : 50;
  await open(big, `recipe "big"\n  title "${'é'.repeat((mb << 20) / 2)}"\n  servings 4 extra\n`);
  const p = await publication(big);
  assert.ok(p.params.diagnostics.some((d) => d.code === 'E_ARGS'));
  const deep = 'file:///nowhere/deep.qvl';
  const lines = [];
  for (let i = 0; i < 100000; ++i) lines.push(' '.repeat(i % 300) + (i % 300 === 0 ? 'recipe "d' + i + '"' : 'step'));
  await open(deep, lines.join('\n'));
  await publication(deep);
  const hover = await c.request(nextID++, 'textDocument/hover', { textDocument: { uri: deep }, position: { line: 99999, character: 400 } });
  assert.equal(hover.error, undefined);
  const symbols = await c.request(nextID++, 'textDocument/documentSymbol', { textDocument: { uri: deep } });
  assert.ok(symbols.result.length > 300);
  for (const uri of [big, deep]) await c.send({ method: 'textDocument/didClose', params: { textDocument: { uri } } });
  await alive();
});

test('one document changed 10,000 times', async () => {
  const uri = 'file:///nowhere/typed.qvl';
  await open(uri, 'recipe "t"\n  title "');
  const n = small ? 2000 : 10000;
  for (let i = 1; i <= n; ++i) {
    await c.send({
      method: 'textDocument/didChange',
      params: {
        textDocument: { uri, version: i + 1 },
        contentChanges: [{ range: { start: { line: 1, character: 9 + i - 1 }, end: { line: 1, character: 9 + i - 1 } }, text: 'ñ' }],
      },
    });
  }
  await c.send({
    method: 'textDocument/didChange',
    params: { textDocument: { uri, version: n + 2 }, contentChanges: [{ range: { start: { line: 1, character: 9 + n }, end: { line: 9, character: 0 } }, text: '"\n  servings x\n' }] },
  });
  // The last publication holds the finding of the final text only.
  const symbols = await c.request(nextID++, 'textDocument/documentSymbol', { textDocument: { uri } });
  assert.equal(symbols.result[0].detail, 'ñ'.repeat(n));
  // The request compiled the final text and published before answering.
  let last = await publication(uri);
  while (c.has((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === uri)) last = await publication(uri);
  const found = last.params.diagnostics.map((d) => [d.code, d.range.start.line]);
  assert.deepEqual(found.filter(([, line]) => line > 0), [['E_ARGS', 2]]);
});

test('positions out of range and files nobody opened', async () => {
  const uri = 'file:///nowhere/typed.qvl';
  const positions = [
    { line: 1e9, character: 1e9 },
    { line: -5, character: -5 },
    { line: 1, character: 1.5 },
    { line: 2, character: 2 ** 53 },
    { line: 0, character: 1e300 },
  ];
  for (const position of positions) {
    for (const method of ['textDocument/hover', 'textDocument/definition', 'textDocument/completion']) {
      for (const u of [uri, 'file:///nowhere/never-opened.qvl', 'untitled:Untitled-1', 'file://host/x.qvl']) {
        const r = await c.request(nextID++, method, { textDocument: { uri: u }, position });
        assert.equal(r.error, undefined, `${method} ${JSON.stringify(position)}`);
      }
    }
  }
  const wrong = await c.request(nextID++, 'textDocument/hover', { textDocument: { uri }, position: { line: 'a', character: [] } });
  assert.equal(wrong.error.code, -32602);
  const actions = await c.request(nextID++, 'textDocument/codeAction', {
    textDocument: { uri },
    range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } },
    context: { diagnostics: [{ range: { start: { line: 1e9, character: -1 }, end: { line: 'x' } }, data: { fix: 'did you mean "x"?' } }, 7, null] },
  });
  assert.deepEqual(actions.result, []);
  const shut = await c.request(nextID++, 'shutdown', null);
  assert.equal(shut.result, null);
  const late = await c.request(nextID++, 'textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 0 } });
  assert.equal(late.error.code, -32600);
  await c.send({ method: 'exit' });
  assert.equal(await c.exited, 0);
  assert.equal(c.stderr(), '');
});
