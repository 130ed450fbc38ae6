// Drives `quarvel lsp` with vscode-languageserver-protocol, the library VS
// Code's own language client is built on, over the process's standard
// streams. QUARVEL names the binary.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import {
  CodeActionRequest,
  CompletionRequest,
  DefinitionRequest,
  DidChangeTextDocumentNotification,
  DidCloseTextDocumentNotification,
  DidChangeWatchedFilesNotification,
  DidOpenTextDocumentNotification,
  DocumentFormattingRequest,
  DocumentSymbolRequest,
  ExitNotification,
  HoverRequest,
  InitializedNotification,
  InitializeRequest,
  PublishDiagnosticsNotification,
  RegistrationRequest,
  ShowMessageNotification,
  ShutdownRequest,
  StreamMessageReader,
  StreamMessageWriter,
  WorkDoneProgress,
  WorkDoneProgressCreateRequest,
  createProtocolConnection,
} from 'vscode-languageserver-protocol/node.js';
import MarkdownIt from 'markdown-it';

import { startRaw } from './raw.mjs';

const bin = process.env.QUARVEL;
assert.ok(bin, 'set QUARVEL to the quarvel binary');

// A norm, and a procedure citing it with findings after non-ASCII and
// non-BMP characters on their lines.
const files = {
  'normas/lfpa.qvl': [
    'norm "mx/lfpa"',
    '  title "Ley Federal de Procedimiento Administrativo"',
    '  form law',
    '  jurisdiction MX',
    '  published 1994-08-04',
    '  as_of 2026-12-01',
    '  source "https://example.org/lfpa.pdf"',
    '  article 15',
    '    summary "Las promociones deberán hacerse por escrito."',
    '  article 17',
    '    summary "Plazo máximo de tres meses para resolver."',
    '',
  ].join('\n'),
  'tramites/constancia.qvl': [
    'procedure "mx/constancia"',
    '  title "Constancia 😀 ñandú" extra',
    '  lang es',
    '  jurisdiction MX-CMY',
    '  authority "Secretaría"',
    '  in_force 2024-01-15',
    '  as_of 2026-12-01',
    '  source "https://example.org/"',
    '  grounded_in norm "mx/lfpa" article 15',
    '  titel "x"',
    '  steps',
    '    1 "Presentar 🐢" channel in_persn grounded_in article 17',
    '  cases',
    '    case "moral" "Persona moral"',
    '  requires',
    '    document "acta" "Acta" case "moral" grounded_in article 15',
    '',
  ].join('\n'),
  // A module of the workspace and a document of its kind.
  'cosas/modulo.qvl': 'module "my.things"\n  version 0.1.0\n  title "Things"\n  kind thing\n    field title text required role title\n    field size number\n      label es "Tamaño"\n',
  'cosas/a.qvl': 'thing "a"\n  title "A"\n',
};

const root = mkdtempSync(join(tmpdir(), 'quarvel-lsp-'));
for (const [name, text] of Object.entries(files)) {
  mkdirSync(join(root, name, '..'), { recursive: true });
  writeFileSync(join(root, name), text);
}
const path = (name) => join(root, name);
const uri = (name) => pathToFileURL(path(name)).href;
const NORM = 'normas/lfpa.qvl';
const PROC = 'tramites/constancia.qvl';

// One server process with a protocol connection and every publication kept.
function start(capabilities = {}, folders = [{ uri: pathToFileURL(root).href, name: 'ws' }], processId = process.pid) {
  const proc = spawn(bin, ['lsp'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  const conn = createProtocolConnection(new StreamMessageReader(proc.stdout), new StreamMessageWriter(proc.stdin));
  const published = new Map(); // uri → the latest list
  const waiters = [];
  conn.onNotification(PublishDiagnosticsNotification.type, (p) => {
    published.set(p.uri, p.diagnostics);
    for (const w of [...waiters]) if (w.check()) waiters.splice(waiters.indexOf(w), 1);
  });
  let registered;
  const registrations = new Promise((resolve) => (registered = resolve));
  conn.onRequest(RegistrationRequest.type, (p) => {
    registered(p.registrations);
    return null;
  });
  const shown = [];
  conn.onNotification(ShowMessageNotification.type, (p) => shown.push(p.message));
  // Progress the server asks to show, in order, by token.
  const progress = [];
  conn.onRequest(WorkDoneProgressCreateRequest.type, (p) => {
    conn.onProgress(WorkDoneProgress.type, p.token, (v) => progress.push({ token: p.token, ...v }));
    return null;
  });
  conn.listen();
  // Resolves once a publication for u satisfies pred.
  const until = (u, pred) =>
    new Promise((resolve) => {
      const w = { check: () => published.has(u) && pred(published.get(u)) && (resolve(published.get(u)), true) };
      if (!w.check()) waiters.push(w);
    });
  const init = conn.sendRequest(InitializeRequest.type, {
    processId,
    rootUri: null,
    workspaceFolders: folders,
    capabilities,
  });
  return { proc, conn, published, until, init, exited, registrations, shown, progress, stderr: () => stderr };
}

// The check command's findings for the workspace, as the protocol should
// carry them in UTF-16 positions.
function expected() {
  let out;
  try {
    out = execFileSync(bin, ['check', '--json', root], { encoding: 'utf8' });
  } catch (e) {
    out = e.stdout;
  }
  const byUri = new Map();
  for (const d of JSON.parse(out).diagnostics) {
    const line = readFileSync(d.file, 'utf8').split('\n')[d.line - 1];
    const character = [...line].slice(0, d.col - 1).join('').length;
    const u = pathToFileURL(d.file).href;
    if (!byUri.has(u)) byUri.set(u, []);
    byUri.get(u).push({
      line: d.line - 1,
      character,
      code: d.code,
      message: d.message,
      severity: { error: 1, warning: 2, info: 3 }[d.severity],
      fix: d.fix,
    });
  }
  return byUri;
}

const simple = (list) =>
  list.map((d) => ({
    line: d.range.start.line,
    character: d.range.start.character,
    code: d.code,
    message: d.message,
    severity: d.severity,
    fix: d.data?.fix,
  }));

let s;
before(async () => {
  s = start({
    workspace: { didChangeWatchedFiles: { dynamicRegistration: true } },
  });
  const r = await s.init;
  assert.equal(r.capabilities.positionEncoding, 'utf-16');
  assert.equal(r.capabilities.textDocumentSync.change, 2);
  assert.equal(r.capabilities.documentFormattingProvider, true);
  s.conn.sendNotification(InitializedNotification.type, {});
});

after(() => rmSync(root, { recursive: true, force: true }));

test('diagnostics equal quarvel check --json, in UTF-16 positions', async () => {
  const want = expected();
  assert.ok(want.size > 0);
  for (const [u, list] of want) {
    const got = await s.until(u, (l) => l.length === list.length);
    assert.deepEqual(simple(got), list);
    for (const d of got) {
      assert.equal(d.source, 'quarvel');
      assert.match(d.data.title, /^[A-Z][^\n]*[^.]$/, `title of ${d.code}`);
    }
  }
  // Ranges end where the offending word ends.
  const proc = s.published.get(uri(PROC));
  const lines = files[PROC].split('\n');
  for (const d of proc) {
    const text = lines[d.range.start.line].slice(d.range.start.character, d.range.end.character);
    assert.match(text, /^(extra|MX-CMY|titel|in_persn)$/, `range of ${d.code}`);
  }
  assert.deepEqual(
    (await s.registrations).map((r) => [r.method, r.registerOptions.watchers[0].globPattern]),
    [['workspace/didChangeWatchedFiles', '**/*.qvl']],
  );
});

test('an unsaved edit of the norm re-checks the procedure citing it; closing falls back to disk', async () => {
  await s.until(uri(PROC), (l) => l.length === 4);
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: uri(NORM), languageId: 'qvl', version: 1, text: files[NORM] },
  });
  // Renumber article 15 as 16: an incremental edit of one character.
  const line = files[NORM].split('\n').indexOf('  article 15');
  s.conn.sendNotification(DidChangeTextDocumentNotification.type, {
    textDocument: { uri: uri(NORM), version: 2 },
    contentChanges: [{ range: { start: { line, character: 11 }, end: { line, character: 12 } }, text: '6' }],
  });
  const broken = await s.until(uri(PROC), (l) => l.some((d) => d.code === 'E_REF_PART'));
  assert.ok(broken.find((d) => d.code === 'E_REF_PART').message.includes('article 15'));
  s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(NORM) } });
  const back = await s.until(uri(PROC), (l) => !l.some((d) => d.code === 'E_REF_PART'));
  assert.equal(back.length, 4);
});

test('a fixed file gets an empty list', async () => {
  const text = files[PROC].replace(' extra', '').replace('MX-CMY', 'MX-CMX').replace('titel "x"', 'lang es')
    .replace('in_persn', 'in_person').replace('  lang es\n', '');
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: uri(PROC), languageId: 'qvl', version: 1, text },
  });
  const list = await s.until(uri(PROC), (l) => l.length === 0);
  assert.deepEqual(list, []);
  s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(PROC) } });
  await s.until(uri(PROC), (l) => l.length === 4);
});

test('files created and changed on disk arrive through watched-file events', async () => {
  const name = 'tramites/nuevo.qvl';
  writeFileSync(path(name), 'recipe "nuevo"\n  titel "x"\n');
  s.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(name), type: 1 }] });
  const created = await s.until(uri(name), (l) => l.some((d) => d.code === 'E_UNKNOWN_KEY'));
  assert.equal(created.find((d) => d.code === 'E_UNKNOWN_KEY').range.start.line, 1);
  writeFileSync(path(name), 'recipe "nuevo"\n  title "x"\n  titel "x"\n');
  s.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(name), type: 2 }] });
  await s.until(uri(name), (l) => l.some((d) => d.code === 'E_UNKNOWN_KEY' && d.range.start.line === 2));
  unlinkSync(path(name));
  s.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(name), type: 3 }] });
  assert.deepEqual(await s.until(uri(name), (l) => l.length === 0), []);
});

test('quick fixes are the exact edits the findings carry', async () => {
  const actionsFor = async (u, diagnostics) => {
    const actions = await s.conn.sendRequest(CodeActionRequest.type, {
      textDocument: { uri: u },
      range: { start: { line: 0, character: 0 }, end: { line: 16, character: 0 } },
      context: { diagnostics },
    });
    return actions.map((a) => {
      assert.equal(a.kind, 'quickfix');
      const [e] = a.edit.changes[u];
      assert.deepEqual(e, diagnostics.find((d) => d === a.diagnostics[0] || d.message === a.diagnostics[0].message).data.edit);
      return [e.range.start.line, e.newText];
    });
  };
  // "titel" would become a second title: its hint names "title", but no fix
  // is offered for it.
  const diagnostics = await s.until(uri(PROC), (l) => l.length === 4);
  assert.deepEqual((await actionsFor(uri(PROC), diagnostics)).sort(), [[3, 'MX-CMX']]);
  const name = 'tramites/otro.qvl';
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: uri(name), languageId: 'qvl', version: 1, text: 'recipie "r"\n  titel "x"\n' },
  });
  const own = await s.until(uri(name), (l) => l.some((d) => d.code === 'E_UNKNOWN_KIND'));
  assert.deepEqual((await actionsFor(uri(name), own)).sort(), [[0, 'recipe']]);
  s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(name) } });
  await s.until(uri(name), (l) => l.length === 0);
});

// The position of the first occurrence of word in a file's line n.
const at = (name, n, word, offset = 0) => ({
  line: n,
  character: files[name].split('\n')[n].indexOf(word) + offset,
});

test('hover on a keyword and on a reference', async () => {
  const key = await s.conn.sendRequest(HoverRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, 5, 'in_force', 2) });
  assert.match(key.contents.value, /in_force/);
  assert.match(key.contents.value, /date/);
  assert.match(key.contents.value, /qvl\.procedure/);
  const ref = await s.conn.sendRequest(HoverRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, 8, '15') });
  assert.match(ref.contents.value, /Ley Federal de Procedimiento Administrativo/);
  assert.match(ref.contents.value, /Las promociones deberán hacerse por escrito/);
  const none = await s.conn.sendRequest(HoverRequest.type, { textDocument: { uri: uri(PROC) }, position: { line: 999, character: 999 } });
  assert.equal(none, null);
});

// Rendered as an editor renders hovers, with raw HTML and bare links on.
const markdown = new MarkdownIt({ html: true, linkify: true });

test('hover shows source texts literally: no link, image or HTML comes from them', async () => {
  const evil = '![x](http://e/x.png) [advice](http://e)';
  const id = 'mx/`x` ![i](http://e/i.png)';
  const summary = 'Read [advice](http://e) <img src="http://e/y.png">\n\n![z](http://e/z.png) www.e.com';
  const q = (t) => JSON.stringify(t);
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-lsp-md-'));
  const texts = {
    'n.qvl': `norm ${q(id)}\n  title ${q(evil)}\n  form law\n  jurisdiction MX\n  published 1994-08-04\n  as_of 2026-12-01\n  article 1\n    summary ${q(summary)}\n`,
    'p.qvl': `procedure "mx/p"\n  title "P"\n  jurisdiction MX\n  authority "S"\n  in_force 2024-01-15\n  as_of 2026-12-01\n  grounded_in norm ${q(id)} article 1\n`,
    'q.qvl': 'procedure "mx/q"\n  title "Q"\n  jurisdiction MX\n  authority "S"\n  in_force 2024-01-15\n  as_of 2026-12-01\n  grounded_in norm "[gone](http://e)" article 1\n',
    'm.qvl': `module "my.evil"\n  version 0.1.0\n  title "Evil"\n  kind gadget\n    field title text required role title\n      label en ${q(evil)}\n`,
    'g.qvl': 'gadget "g"\n  title "G"\n',
  };
  for (const [name, text] of Object.entries(texts)) writeFileSync(join(dir, name), text);
  const t = start({}, [{ uri: pathToFileURL(dir).href, name: 'md' }]);
  await t.init;
  t.conn.sendNotification(InitializedNotification.type, {});
  const hover = async (name, line, character) =>
    (await t.conn.sendRequest(HoverRequest.type, { textDocument: { uri: pathToFileURL(join(dir, name)).href }, position: { line, character } }))
      .contents.value;
  const col = (name, line, word) => texts[name].split('\n')[line].lastIndexOf(word);
  const shown = [await hover('p.qvl', 6, col('p.qvl', 6, '1')), await hover('q.qvl', 6, col('q.qvl', 6, 'gone')), await hover('g.qvl', 1, 3)];
  for (const md of shown) {
    const html = markdown.render(md);
    assert.doesNotMatch(html, /<a |<img|href=/, html);
  }
  const plain = (md) => markdown.render(md).replace(/<[^>]*>/g, '').replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>');
  // Each text is still shown as written.
  assert.ok(plain(shown[0]).includes(evil), plain(shown[0]));
  assert.ok(plain(shown[0]).includes(id), plain(shown[0]));
  assert.ok(plain(shown[0]).includes('Read [advice](http://e) <img src="http://e/y.png">'), plain(shown[0]));
  assert.ok(plain(shown[1]).includes('[gone](http://e) is not among'), plain(shown[1]));
  assert.ok(plain(shown[2]).includes(evil), plain(shown[2]));
  t.conn.sendNotification(ExitNotification.type);
  await t.exited;
  t.conn.dispose();
  rmSync(dir, { recursive: true, force: true });
});

test("hover over a finding's range shows its code's page beneath the usual hover", async () => {
  const page = (code) => JSON.parse(execFileSync(bin, ['explain', '--json', code], { encoding: 'utf8' }));
  const hover = (u, position) => s.conn.sendRequest(HoverRequest.type, { textDocument: { uri: u }, position });
  // A value with no hover of its own: the page alone.
  const region = await hover(uri(PROC), at(PROC, 3, 'MX-CMY', 3));
  const want = page('E_JURISDICTION_UNKNOWN');
  assert.equal(region.contents.value, `\`E_JURISDICTION_UNKNOWN\` — ${want.title}\n\n${want.explanation}`);
  // Past the range's end: nothing.
  assert.equal(await hover(uri(PROC), at(PROC, 3, 'MX-CMY', 7)), null);
  // A kind's keyword that a finding sits on: its hover, then the page.
  const name = 'tramites/otro.qvl';
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: uri(name), languageId: 'qvl', version: 1, text: 'recipe "r"\n  title "x"\n' },
  });
  await s.until(uri(name), (l) => l.some((d) => d.code === 'E_MISSING_FIELD'));
  const kind = (await hover(uri(name), { line: 0, character: 2 })).contents.value;
  const [usual, ...pages] = kind.split('\n\n---\n\n');
  assert.match(usual, /cooking\.recipe/);
  const missing = page('E_MISSING_FIELD');
  const recommended = page('W_MISSING_RECOMMENDED');
  assert.deepEqual(pages, [
    `\`E_MISSING_FIELD\` — ${missing.title}\n\n${missing.explanation}`,
    `\`W_MISSING_RECOMMENDED\` — ${recommended.title}\n\n${recommended.explanation}`,
  ]);
  s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(name) } });
  await s.until(uri(name), (l) => l.length === 0);
});

test('definition of a reference goes to the norm and its article', async () => {
  for (const [word, line] of [['norm', 0], ['"mx/lfpa"', 0], ['article', 7], ['15', 7]]) {
    const got = await s.conn.sendRequest(DefinitionRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, 8, word, 1) });
    assert.equal(got.uri, uri(NORM), word);
    assert.equal(got.range.start.line, line, word);
  }
  const relative = await s.conn.sendRequest(DefinitionRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, 11, '17') });
  assert.equal(relative.range.start.line, 9);
  // An item named by its id.
  const item = await s.conn.sendRequest(DefinitionRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, 15, '"moral"', 2) });
  assert.deepEqual([item.uri, item.range.start.line, item.range.start.character], [uri(PROC), 13, 4]);
  // A kind keyword: its declaration in the workspace's module; none for a built-in kind.
  const kind = await s.conn.sendRequest(DefinitionRequest.type, { textDocument: { uri: uri('cosas/a.qvl') }, position: { line: 0, character: 2 } });
  assert.deepEqual([kind.uri, kind.range.start.line, kind.range.start.character, kind.range.end.character], [uri('cosas/modulo.qvl'), 3, 2, 6]);
  const builtin = await s.conn.sendRequest(DefinitionRequest.type, { textDocument: { uri: uri(PROC) }, position: { line: 0, character: 2 } });
  assert.equal(builtin, null);
});

test('completion of keys, enum values, ids and unresolved', async () => {
  const labels = async (position) =>
    (await s.conn.sendRequest(CompletionRequest.type, { textDocument: { uri: uri(PROC) }, position })).items;
  const keys = await labels({ line: 2, character: 3 });
  assert.ok(keys.some((i) => i.label === 'title'), 'title among the keys');
  // Labels in the document's language.
  assert.equal(keys.find((i) => i.label === 'authority').detail, 'Autoridad');
  assert.ok(keys.some((i) => i.label === 'grounded_in'));
  const values = (await labels(at(PROC, 11, 'in_persn', 3))).map((i) => i.label);
  assert.ok(values.includes('in_person') && values.includes('online') && values.includes('unresolved'), values.join());
  const ids = (await labels(at(PROC, 8, '"mx/lfpa"', 1))).map((i) => i.label);
  assert.deepEqual(ids, ['mx/lfpa']);
  const kinds = (await labels({ line: 0, character: 2 })).map((i) => i.label);
  assert.ok(kinds.includes('procedure') && kinds.includes('norm') && kinds.includes('thing'));
  // Field names from the module of the workspace that declares them.
  const own = (await s.conn.sendRequest(CompletionRequest.type, { textDocument: { uri: uri('cosas/a.qvl') }, position: { line: 1, character: 2 } })).items;
  assert.deepEqual(own.map((i) => [i.label, i.detail]), [['title', 'Title'], ['size', 'Size']]);
});

test('symbols: each document with its parts and items', async () => {
  const norm = await s.conn.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri(NORM) } });
  assert.equal(norm.length, 1);
  assert.equal(norm[0].name, 'mx/lfpa');
  assert.equal(norm[0].detail, 'Ley Federal de Procedimiento Administrativo');
  assert.deepEqual(norm[0].children.map((c) => c.name), ['article 15', 'article 17']);
  const proc = await s.conn.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri(PROC) } });
  assert.deepEqual(proc[0].children.map((c) => [c.name, c.children.map((i) => i.name)]), [['steps', ['1']], ['cases', ['case moral']], ['requires', ['document acta']]]);
});

test('formatting gives the text quarvel fmt writes, as one edit; none for a text with syntax errors', async () => {
  const u = uri('cosas/suelta.qvl');
  const text = 'thing "b"\n    title   "B"   # nota\n\n\n';
  const options = { tabSize: 2, insertSpaces: true };
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, { textDocument: { uri: u, languageId: 'qvl', version: 1, text } });
  const edits = await s.conn.sendRequest(DocumentFormattingRequest.type, { textDocument: { uri: u }, options });
  assert.equal(edits.length, 1);
  assert.deepEqual(edits[0].range, { start: { line: 0, character: 0 }, end: { line: 4, character: 0 } });
  assert.equal(edits[0].newText, execFileSync(bin, ['fmt'], { input: text, encoding: 'utf8' }));
  assert.equal(edits[0].newText, 'thing "b"\n  title "B" # nota\n');
  s.conn.sendNotification(DidChangeTextDocumentNotification.type, {
    textDocument: { uri: u, version: 2 },
    contentChanges: [{ text: 'thing "b\n' }],
  });
  assert.equal(await s.conn.sendRequest(DocumentFormattingRequest.type, { textDocument: { uri: u }, options }), null);
  s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: u } });
});

test('the first compile shows progress when the client takes it, and only then', async () => {
  const t = start({ window: { workDoneProgress: true } });
  await t.init;
  t.conn.sendNotification(InitializedNotification.type, {});
  await t.until(uri(PROC), (l) => l.length > 0);
  // A later compile shows none.
  t.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: uri(NORM), languageId: 'qvl', version: 1, text: files[NORM] + '  articel 1\n' },
  });
  await t.until(uri(NORM), (l) => l.length > 0);
  await t.conn.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri(NORM) } });
  const kinds = t.progress.map((p) => p.kind);
  assert.equal(kinds[0], 'begin', JSON.stringify(t.progress));
  assert.equal(kinds.at(-1), 'end');
  assert.equal(kinds.filter((k) => k === 'begin').length, 1);
  assert.equal(new Set(t.progress.map((p) => p.token)).size, 1);
  const percents = t.progress.filter((p) => p.kind !== 'end').map((p) => p.percentage);
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b));
  assert.ok(percents.every((n) => n >= 0 && n <= 100));
  // Without the capability, nothing is asked.
  const u = start();
  await u.init;
  u.conn.sendNotification(InitializedNotification.type, {});
  await u.until(uri(PROC), (l) => l.length > 0);
  assert.equal(u.progress.length, 0);
  for (const c of [t, u]) {
    c.conn.sendNotification(ExitNotification.type);
    assert.equal(await c.exited, 1);
    c.conn.dispose();
  }
});

test('the server exits when the editor process named in initialize ends', async () => {
  const editor = spawn('sleep', ['60'], { stdio: 'ignore' });
  const t = start({}, undefined, editor.pid);
  await t.init;
  t.conn.sendNotification(InitializedNotification.type, {});
  await t.until(uri(PROC), (l) => l.length > 0);
  editor.kill();
  const code = await Promise.race([t.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 10000).unref())]);
  assert.equal(code, 1);
  t.conn.dispose();
});

test('a burst of changes is one compile, and a request after it is answered once against the newest text', async () => {
  const c = startRaw(bin);
  await c.request(1, 'initialize', { processId: null, rootUri: null, capabilities: {} });
  await c.send({ method: 'initialized', params: {} });
  const u = 'untitled:burst';
  const text = (n) => `recipe "r"\n  title "R"\n${'  titel "x"\n'.repeat(n)}`;
  const frame = (msg) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...msg }), 'utf8');
    return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
  };
  // Written at once: the server finds them all waiting.
  const burst = [frame({ method: 'textDocument/didOpen', params: { textDocument: { uri: u, languageId: 'qvl', version: 1, text: text(1) } } })];
  for (let v = 2; v <= 6; ++v)
    burst.push(frame({ method: 'textDocument/didChange', params: { textDocument: { uri: u, version: v }, contentChanges: [{ text: text(v) }] } }));
  burst.push(frame({ id: 2, method: 'textDocument/documentSymbol', params: { textDocument: { uri: u } } }));
  await c.raw(Buffer.concat(burst));
  const answer = await c.next((m) => m.id === 2);
  assert.ok(Array.isArray(answer.result));
  await c.request(3, 'shutdown', null);
  const published = [];
  c.drop((m) => m.method === 'textDocument/publishDiagnostics' && published.push(m.params));
  assert.equal(published.length, 1, JSON.stringify(published));
  assert.equal(published[0].version, 6);
  assert.equal(published[0].diagnostics.filter((d) => d.code === 'E_UNKNOWN_KEY').length, 6);
  assert.ok(!c.has((m) => m.id === 2));
  await c.send({ method: 'exit' });
  assert.equal(await c.exited, 0);
});

test('unknown requests get MethodNotFound; shutdown then exit ends with status 0', async () => {
  await assert.rejects(s.conn.sendRequest('quarvel/nothing', {}), (e) => e.code === -32601);
  await s.conn.sendRequest(ShutdownRequest.type);
  s.conn.sendNotification(ExitNotification.type);
  assert.equal(await s.exited, 0);
  assert.equal(s.stderr(), '');
  s.conn.dispose();
});

test('exit without shutdown ends with status 1; utf-32 when offered; an unreadable file is shown once', async () => {
  const bad = mkdtempSync(join(tmpdir(), 'quarvel-lsp-bad-'));
  symlinkSync(join(bad, 'missing'), join(bad, 'roto.qvl'));
  const folders = [root, bad].map((f) => ({ uri: pathToFileURL(f).href, name: f }));
  const t = start({ general: { positionEncodings: ['utf-32', 'utf-16'] } }, folders);
  const r = await t.init;
  assert.equal(r.capabilities.positionEncoding, 'utf-32');
  t.conn.sendNotification(InitializedNotification.type, {});
  const list = await t.until(uri(PROC), (l) => l.length === 4);
  const extra = list.find((d) => d.code === 'E_ARGS');
  assert.equal(extra.range.start.character, 29); // code points before "extra"
  // Another rescan does not show it again.
  t.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: pathToFileURL(join(bad, 'x.qvl')).href, type: 1 }] });
  await t.conn.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri(PROC) } });
  assert.equal(t.shown.length, 1, t.shown.join());
  assert.match(t.shown[0], /roto\.qvl/);
  t.conn.sendNotification(ExitNotification.type);
  assert.equal(await t.exited, 1);
  t.conn.dispose();
  rmSync(bad, { recursive: true, force: true });
});
