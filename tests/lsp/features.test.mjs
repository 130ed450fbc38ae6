// What writers ask their editor of a catalogue, through
// vscode-languageserver-protocol against `quarvel lsp` on the starter kit
// that `quarvel init` writes: who cites a norm and its articles, renaming an
// id or a label everywhere, jumping to a document by part of its id,
// completion where a value starts, code lens and links, and the positions of
// texts with lone CRs and byte order marks. QUARVEL names the binary.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import {
  CodeActionRequest,
  CodeLensRequest,
  CompletionRequest,
  DidChangeTextDocumentNotification,
  DidChangeWatchedFilesNotification,
  DidCloseTextDocumentNotification,
  DidOpenTextDocumentNotification,
  DocumentHighlightRequest,
  DocumentLinkRequest,
  ExitNotification,
  InitializedNotification,
  InitializeRequest,
  PrepareRenameRequest,
  PublishDiagnosticsNotification,
  ReferencesRequest,
  RenameRequest,
  ShutdownRequest,
  StreamMessageReader,
  StreamMessageWriter,
  WorkspaceSymbolRequest,
  createProtocolConnection,
} from 'vscode-languageserver-protocol/node.js';

const bin = process.env.QUARVEL;
assert.ok(bin, 'set QUARVEL to the quarvel binary');

const root = mkdtempSync(join(tmpdir(), 'quarvel-lsp-kit-'));
execFileSync(bin, ['init', root], { stdio: 'ignore' });
const NORM = 'normas/plantilla-norma.qvl';
const PROC = 'tramites/plantilla-tramite.qvl';
// A second procedure, never opened, citing article 10 by the norm's id.
const OTHER = 'tramites/otro.qvl';
writeFileSync(
  join(root, OTHER),
  [
    'procedure "mx/otro"',
    '  title "Otro trámite"',
    '  jurisdiction MX',
    '  authority "Secretaría"',
    '  in_force 2024-01-15',
    '  as_of 2026-12-01',
    '  source "https://example.org/otro"',
    '  grounded_in norm "mx/mi-norma" article 11',
    '  requires',
    '    document "acta" "Acta" grounded_in norm "mx/mi-norma" article 10 fraction I',
    '  titel "x"',
    '',
  ].join('\n'),
);
const path = (name) => join(root, name);
const uri = (name) => pathToFileURL(path(name)).href;
const text = (name) => readFileSync(path(name), 'utf8');
// The first line of a file, comments aside, that holds needle.
const lineOf = (name, needle) => text(name).split('\n').findIndex((l) => !l.trimStart().startsWith('#') && l.includes(needle));
// The starter kit's example obligation cites the norm too.
const EXAMPLE = 'modulos/ejemplo-obligacion.qvl';
// The position of the first occurrence of word on line n of a file.
const at = (name, n, word, offset = 0) => ({ line: n, character: text(name).split('\n')[n].indexOf(word) + offset });

let s;
before(async () => {
  const proc = spawn(bin, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const conn = createProtocolConnection(new StreamMessageReader(proc.stdout), new StreamMessageWriter(proc.stdin));
  const published = new Map(); // uri → the latest params
  const waiters = [];
  conn.onNotification(PublishDiagnosticsNotification.type, (p) => {
    published.set(p.uri, p);
    for (const w of [...waiters]) if (w.check()) waiters.splice(waiters.indexOf(w), 1);
  });
  conn.listen();
  const until = (u, pred) =>
    new Promise((resolve) => {
      const w = { check: () => published.has(u) && pred(published.get(u)) && (resolve(published.get(u)), true) };
      if (!w.check()) waiters.push(w);
    });
  const init = await conn.sendRequest(InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    workspaceFolders: [{ uri: pathToFileURL(root).href, name: 'kit' }],
    capabilities: { workspace: { workspaceEdit: { documentChanges: true } } },
  });
  assert.deepEqual(init.capabilities.completionProvider.triggerCharacters, ['"', ' ']);
  assert.deepEqual(init.capabilities.renameProvider, { prepareProvider: true });
  conn.sendNotification(InitializedNotification.type, {});
  s = { proc, conn, published, until };
});

after(async () => {
  const exited = new Promise((resolve) => s.proc.on('exit', resolve));
  await s.conn.sendRequest(ShutdownRequest.type);
  s.conn.sendNotification(ExitNotification.type);
  assert.equal(await exited, 0);
  s.conn.dispose();
  rmSync(root, { recursive: true, force: true });
});

const open = (name, body, version = 1, u = uri(name)) =>
  s.conn.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: { uri: u, languageId: 'qvl', version, text: body },
  });
const close = (name, u = uri(name)) => s.conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri: u } });
const lines = (locations) => locations.map((l) => [l.uri.slice(pathToFileURL(root).href.length + 1), l.range.start.line]).sort();

test('who cites mx/mi-norma and its article 10: every citing line, relative citations included', async () => {
  const norm = lineOf(NORM, 'norm "mx/mi-norma"');
  const refs = await s.conn.sendRequest(ReferencesRequest.type, {
    textDocument: { uri: uri(NORM) },
    position: at(NORM, norm, 'mx/mi', 2),
    context: { includeDeclaration: false },
  });
  // The norm: its basis in each procedure, the citations relying on it, and the other procedure's two.
  const relative = ['article 10 fraction I', 'article 10 fraction II', 'article 11'].map((w) => [PROC, lineOf(PROC, `grounded_in ${w}`)]);
  const example = [[EXAMPLE, lineOf(EXAMPLE, 'grounded_in norm')], [EXAMPLE, lineOf(EXAMPLE, 'grounded_in article 10')]];
  assert.deepEqual(lines(refs), [[PROC, lineOf(PROC, 'grounded_in norm')], ...relative, [OTHER, 7], [OTHER, 9], ...example].sort());
  const article = lineOf(NORM, 'article 10');
  const cites = await s.conn.sendRequest(ReferencesRequest.type, {
    textDocument: { uri: uri(NORM) },
    position: at(NORM, article, '10'),
    context: { includeDeclaration: true },
  });
  assert.deepEqual(
    lines(cites),
    [
      [NORM, article],
      [PROC, lineOf(PROC, 'grounded_in norm')],
      [PROC, lineOf(PROC, 'grounded_in article 10 fraction I')],
      [PROC, lineOf(PROC, 'grounded_in article 10 fraction II')],
      [OTHER, 9],
      ...example,
    ].sort(),
  );
  // Each range is the label "10" itself.
  for (const l of cites) {
    const line = readFileSync(new URL(l.uri), 'utf8').split('\n')[l.range.start.line];
    assert.equal(line.slice(l.range.start.character, l.range.end.character), '10');
  }
  // From a citation, the same answer.
  const fromUse = await s.conn.sendRequest(ReferencesRequest.type, {
    textDocument: { uri: uri(OTHER) },
    position: at(OTHER, 9, 'article 10', 9),
    context: { includeDeclaration: true },
  });
  assert.deepEqual(lines(fromUse), lines(cites));
  const here = await s.conn.sendRequest(DocumentHighlightRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, lineOf(PROC, 'grounded_in norm'), '10') });
  assert.equal(here.length, 3); // the basis and the two fractions' citations in this file
});

test('code lens counts the citations; links for source URLs and cited ids', async () => {
  const lenses = await s.conn.sendRequest(CodeLensRequest.type, { textDocument: { uri: uri(NORM) } });
  const byLine = new Map(lenses.map((l) => [l.range.start.line, l.command]));
  const art10 = byLine.get(lineOf(NORM, 'article 10'));
  assert.equal(art10.title, 'cited by 6');
  assert.equal(art10.command, 'editor.action.showReferences');
  assert.equal(art10.arguments[0], uri(NORM));
  assert.equal(art10.arguments[2].length, 6);
  assert.equal(byLine.get(lineOf(NORM, 'norm "mx/mi-norma"')).title, 'cited by 8');
  const links = await s.conn.sendRequest(DocumentLinkRequest.type, { textDocument: { uri: uri(OTHER) } });
  assert.deepEqual(
    links.map((l) => [l.range.start.line, l.target]),
    [
      [6, 'https://example.org/otro'],
      [7, `${uri(NORM)}#L${lineOf(NORM, 'norm "mx/mi-norma"') + 1}`],
      [9, `${uri(NORM)}#L${lineOf(NORM, 'norm "mx/mi-norma"') + 1}`],
    ],
  );
  const src = links[0];
  assert.equal(text(OTHER).split('\n')[6].slice(src.range.start.character, src.range.end.character), 'https://example.org/otro');
});

test('jump to a document by part of its id, or to an article', async () => {
  const names = async (query) => (await s.conn.sendRequest(WorkspaceSymbolRequest.type, { query })).map((x) => x.name);
  assert.deepEqual((await names('mi-nor')).slice(0, 1), ['mx/mi-norma']);
  assert.ok((await names('mxmt')).includes('mx/mi-tramite'), 'a subsequence');
  const art = (await s.conn.sendRequest(WorkspaceSymbolRequest.type, { query: 'article 1' })).filter((x) => x.containerName === 'mx/mi-norma');
  assert.deepEqual(art.map((x) => x.name), ['article 10', 'article 11']);
  assert.equal(art[0].location.uri, uri(NORM));
  assert.equal(art[0].location.range.start.line, lineOf(NORM, 'article 10'));
});

test('rename refuses what it cannot rename, names the syntax refuses and names taken', async () => {
  const title = lineOf(PROC, '  title');
  await assert.rejects(
    s.conn.sendRequest(PrepareRenameRequest.type, { textDocument: { uri: uri(PROC) }, position: at(PROC, title, 'title') }),
    (e) => /nothing to rename here/.test(e.message),
  );
  const article = at(NORM, lineOf(NORM, 'article 10'), '10');
  const prep = await s.conn.sendRequest(PrepareRenameRequest.type, { textDocument: { uri: uri(NORM) }, position: article });
  assert.equal(prep.placeholder, '10');
  for (const [newName, message] of [['11', /article 11 already exists/], ['1 0', /not a label/], ['fraction', /part name/]])
    await assert.rejects(
      s.conn.sendRequest(RenameRequest.type, { textDocument: { uri: uri(NORM) }, position: article, newName }),
      (e) => message.test(e.message),
      newName,
    );
  const id = at(NORM, lineOf(NORM, 'norm "mx/mi-norma"'), 'mx');
  await assert.rejects(
    s.conn.sendRequest(RenameRequest.type, { textDocument: { uri: uri(NORM) }, position: id, newName: 'mx/otro' }),
    (e) => /already used/.test(e.message),
  );
});

// Applies one file's text edits (UTF-16 positions, LF lines) to its text.
function apply(body, edits) {
  const ls = body.split('\n');
  const offset = (p) => ls.slice(0, p.line).reduce((n, l) => n + l.length + 1, 0) + p.character;
  for (const e of [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start)))
    body = body.slice(0, offset(e.range.start)) + e.newText + body.slice(offset(e.range.end));
  return body;
}

// The check command's findings as [file, line, character, code] rows.
function checked() {
  let out;
  try {
    out = execFileSync(bin, ['check', '--json', root], { encoding: 'utf8' });
  } catch (e) {
    out = e.stdout;
  }
  return JSON.parse(out).diagnostics.map((d) => {
    const line = readFileSync(d.file, 'utf8').split('\n')[d.line - 1];
    return [pathToFileURL(d.file).href, d.line - 1, [...line].slice(0, d.col - 1).join('').length, d.code];
  }).sort();
}
const served = () =>
  [...s.published.values()].flatMap((p) => p.diagnostics.map((d) => [p.uri, d.range.start.line, d.range.start.character, d.code])).sort();

test('renaming article 10 and the norm id: one edit over open and closed files; the findings follow', async () => {
  await s.until(uri(OTHER), (p) => p.diagnostics.length > 0);
  assert.deepEqual(served(), checked());
  open(PROC, text(PROC), 7);
  const article = at(NORM, lineOf(NORM, 'article 10'), '10');
  const edit = await s.conn.sendRequest(RenameRequest.type, { textDocument: { uri: uri(NORM) }, position: article, newName: '12' });
  const docs = new Map(edit.documentChanges.map((c) => [c.textDocument.uri, c]));
  assert.deepEqual([...docs.keys()].sort(), [uri(EXAMPLE), uri(NORM), uri(OTHER), uri(PROC)].sort());
  assert.equal(docs.get(uri(PROC)).textDocument.version, 7); // open: the editor's version
  assert.equal(docs.get(uri(NORM)).textDocument.version, null); // closed: as on disk
  for (const [u, c] of docs) {
    const name = u.slice(pathToFileURL(root).href.length + 1);
    const after = apply(text(name), c.edits);
    writeFileSync(path(name), after);
    if (u === uri(PROC)) {
      s.conn.sendNotification(DidChangeTextDocumentNotification.type, { textDocument: { uri: u, version: 8 }, contentChanges: c.edits.map((e) => ({ range: e.range, text: e.newText })).reverse() });
    }
  }
  assert.match(text(PROC), /grounded_in norm "mx\/mi-norma" article 12\n/);
  assert.match(text(PROC), /grounded_in article 12 fraction I\n/);
  s.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [NORM, OTHER, EXAMPLE].map((n) => ({ uri: uri(n), type: 2 })) });
  // The server's copy of the open file is the renamed text (a request
  // compiles what changed first).
  const refs = await s.conn.sendRequest(ReferencesRequest.type, {
    textDocument: { uri: uri(NORM) }, position: at(NORM, lineOf(NORM, 'article 12'), '12'), context: { includeDeclaration: false },
  });
  assert.equal(refs.length, 6);
  assert.deepEqual(served(), checked());
  // The norm's id, in the same way.
  const id = at(NORM, lineOf(NORM, 'norm "mx/mi-norma"'), 'mx');
  const byID = await s.conn.sendRequest(RenameRequest.type, { textDocument: { uri: uri(NORM) }, position: id, newName: 'mx/ley-nueva' });
  for (const c of byID.documentChanges) {
    const name = c.textDocument.uri.slice(pathToFileURL(root).href.length + 1);
    writeFileSync(path(name), apply(text(name), c.edits));
  }
  close(PROC);
  s.conn.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [NORM, OTHER, PROC, EXAMPLE].map((n) => ({ uri: uri(n), type: 2 })) });
  assert.equal(text(OTHER).match(/"mx\/ley-nueva"/g).length, 2);
  await s.conn.sendRequest(WorkspaceSymbolRequest.type, { query: 'x' }); // the changes are compiled
  assert.deepEqual(served(), checked());
});

test('completion where a value starts: ids in an unclosed quote, part labels, case ids', async () => {
  const name = 'tramites/nuevo.qvl';
  const body = [
    'procedure "mx/nuevo"',
    '  grounded_in norm "mx/ley-n',
    '  cases',
    '    case "moral" "Persona moral"',
    '  requires',
    '    document "acta" "Acta" case ',
    '    document "id" "Id" grounded_in norm "mx/ley-nueva" article ',
    '    document "x" "X" grounded_in norm "mx/ley-nueva" article 12 fraction ',
    '',
  ].join('\n');
  open(name, body);
  const complete = async (line) => {
    const position = { line, character: body.split('\n')[line].length };
    return (await s.conn.sendRequest(CompletionRequest.type, { textDocument: { uri: uri(name) }, position, context: { triggerKind: 2, triggerCharacter: ' ' } })).items;
  };
  const ids = await complete(1);
  assert.deepEqual(ids.map((i) => i.label), ['mx/ley-nueva']);
  // The item replaces the unclosed quoted text: no second quote is left behind.
  const after = apply(body, [ids[0].textEdit]);
  assert.equal(after.split('\n')[1], '  grounded_in norm "mx/ley-nueva"');
  assert.deepEqual((await complete(5)).map((i) => i.label), ['moral', 'unresolved']);
  assert.equal((await complete(5))[0].textEdit.newText, '"moral"');
  assert.deepEqual((await complete(6)).map((i) => i.label), ['12', '11']);
  assert.deepEqual((await complete(7)).map((i) => i.label), ['I', 'II']);
  close(name);
});

test('a lone CR ends a line for findings and edits; an editor byte order mark is character 0', async () => {
  const name = 'tramites/cr.qvl';
  // The comment holds a lone CR: the protocol sees one more line before titel.
  const body = 'recipe "a" extra\n  # nota\rmás\n  titel "x"\n';
  open(name, body, 3);
  const got = await s.until(uri(name), (p) => p.diagnostics.some((d) => d.code === 'E_UNKNOWN_KEY'));
  assert.equal(got.version, 3);
  const key = got.diagnostics.find((d) => d.code === 'E_UNKNOWN_KEY');
  assert.deepEqual(key.range, { start: { line: 3, character: 2 }, end: { line: 3, character: 7 } });
  s.conn.sendNotification(DidChangeTextDocumentNotification.type, {
    textDocument: { uri: uri(name), version: 4 },
    contentChanges: [{ range: key.range, text: 'title' }],
  });
  const fixed = await s.until(uri(name), (p) => p.version === 4);
  assert.ok(!fixed.diagnostics.some((d) => d.code === 'E_UNKNOWN_KEY'), JSON.stringify(fixed.diagnostics));
  close(name);
  const bom = 'bom.qvl';
  const withMark = '\uFEFFrecipe "a" extra\n';
  open(bom, withMark, 1);
  const extra = (await s.until(uri(bom), (p) => p.diagnostics.some((d) => d.code === 'E_ARGS'))).diagnostics.find((d) => d.code === 'E_ARGS');
  // "recipe", after the mark: character 1.
  assert.deepEqual(extra.range, { start: { line: 0, character: 1 }, end: { line: 0, character: 7 } });
  close(bom);
});

test('a duplicate id points to the first document; a missing line is written with unresolved', async () => {
  const name = 'tramites/copia.qvl';
  const body = 'recipe "r"\n  title "R"\nprocedure "mx/otro"\n  title "Copia"\n';
  open(name, body, 2);
  const got = await s.until(uri(name), (p) => p.diagnostics.some((d) => d.code === 'E_DUP_ID'));
  const dup = got.diagnostics.find((d) => d.code === 'E_DUP_ID');
  assert.deepEqual(dup.relatedInformation.map((r) => [r.location.uri, r.location.range.start.line]), [[uri(OTHER), 0]]);
  const missing = got.diagnostics.filter((d) => d.code === 'E_MISSING_FIELD' && d.range.start.line === 0);
  const actions = await s.conn.sendRequest(CodeActionRequest.type, {
    textDocument: { uri: uri(name) },
    range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } },
    context: { diagnostics: missing },
  });
  const add = actions.find((a) => a.title === 'Add ingredients unresolved');
  assert.ok(add, actions.map((a) => a.title).join());
  assert.equal(apply(body, add.edit.changes[uri(name)]).split('\n').slice(0, 3).join('\n'), 'recipe "r"\n  ingredients unresolved\n  title "R"');
  close(name);
});

test('a cited part the document lacks: quick fixes name the parts it has', async () => {
  const name = 'tramites/falta.qvl';
  const body = 'procedure "mx/falta"\n  title "Falta"\n  grounded_in norm "mx/ley-nueva" article 99\n';
  open(name, body, 1);
  const got = await s.until(uri(name), (p) => p.diagnostics.some((d) => d.code === 'E_REF_PART'));
  const missing = got.diagnostics.filter((d) => d.code === 'E_REF_PART');
  const actions = await s.conn.sendRequest(CodeActionRequest.type, {
    textDocument: { uri: uri(name) },
    range: missing[0].range,
    context: { diagnostics: missing },
  });
  assert.deepEqual(actions.map((a) => a.title), ['Cite article 12', 'Cite article 11']);
  assert.equal(apply(body, actions[0].edit.changes[uri(name)]).split('\n')[2], '  grounded_in norm "mx/ley-nueva" article 12');
  close(name);
});
