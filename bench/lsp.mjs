// Keystroke-to-publish time of `quarvel lsp` on a workspace folder: opens one
// document of the folder, then makes EDITS edits to it one after the other,
// each a one-line incremental change that adds or removes a finding, and
// times each from the moment the change is written to the moment its file's
// publishDiagnostics arrives. A second run of edits goes to a norm that other
// documents cite, timing until a citing document's list arrives. Prints the
// median and the 90th percentile of each, the time to the first
// publications after initialize, and the server's resident memory (now and
// at its peak) after the first compile and at the end.
//
// usage: node bench/lsp.mjs <quarvel> <folder> [edits]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { startRaw } from '../tests/lsp/raw.mjs';

const [bin, folder, editsArg] = process.argv.slice(2);
if (!bin || !folder) throw new Error('usage: node bench/lsp.mjs <quarvel> <folder> [edits]');
const edits = Number(editsArg || 60);

function* walk(dir) {
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) yield* walk(p);
    else if (name.endsWith('.qvl')) yield p;
  }
}
const files = [...walk(folder)];
const firstOf = (pred) => files.find((f) => pred(readFileSync(f, 'utf8')));
const headLine = (t, kind) => t.split('\n').findIndex((l) => l.startsWith(`${kind} "`));
const procFile = firstOf((t) => headLine(t, 'procedure') >= 0 && t.includes('grounded_in norm'));
// A norm that some procedure cites.
const citedID = /grounded_in norm "([^"]+)"/.exec(readFileSync(procFile, 'utf8'))[1];
const normFile = firstOf((t) => t.includes(`norm "${citedID}"`));

const c = startRaw(bin);
const t0 = performance.now();
let id = 0;
await c.request(++id, 'initialize', {
  processId: null,
  rootUri: null,
  workspaceFolders: [{ uri: pathToFileURL(folder).href, name: 'bench' }],
  capabilities: {},
});
const read = performance.now() - t0;  // initialize reads the folders
const tInitialized = performance.now();
await c.send({ method: 'initialized', params: {} });
// From initialized to the first publication: the compile itself.
await c.next((m) => m.method === 'textDocument/publishDiagnostics');
const toFirst = performance.now() - tInitialized;
// The first compile publishes every file with findings; a request after it
// is answered once they are all out.
await c.request(++id, 'textDocument/documentSymbol', { textDocument: { uri: pathToFileURL(procFile).href } });
const initial = performance.now() - t0;
const initialCount = (() => {
  let n = 1;
  c.drop((m) => m.method === 'textDocument/publishDiagnostics' && ++n);
  return n;
})();

// The server's resident size now and at its peak, in bytes, as Linux tells.
const memory = () => {
  const status = readFileSync(`/proc/${c.proc.pid}/status`, 'utf8');
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
};
const afterFirst = memory();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];

// Edits file n times; waitFor(message) tells whether a publication ends one edit.
async function run(file, makeEdit, waitFor) {
  const uri = pathToFileURL(file).href;
  const text = readFileSync(file, 'utf8');
  await c.send({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'qvl', version: 1, text } } });
  await c.request(++id, 'textDocument/documentSymbol', { textDocument: { uri } });
  c.drop(() => true);
  const times = [];
  for (let i = 0; i < edits; ++i) {
    const change = makeEdit(i, text);
    const start = performance.now();
    await c.send({ method: 'textDocument/didChange', params: { textDocument: { uri, version: i + 2 }, contentChanges: [change] } });
    await c.next((m) => m.method === 'textDocument/publishDiagnostics' && waitFor(m));
    times.push(performance.now() - start);
    if (process.env.DEBUG) console.error(i, times.at(-1));
    // The rest of that compile's publications come before this answer.
    await c.request(++id, 'textDocument/documentSymbol', { textDocument: { uri } });
    c.drop((m) => m.method === 'textDocument/publishDiagnostics');
  }
  await c.send({ method: 'textDocument/didClose', params: { textDocument: { uri } } });
  return times;
}

// Adds a misspelled line after the document's first line, then takes it out again.
const procHead = headLine(readFileSync(procFile, 'utf8'), 'procedure');
const procURI = pathToFileURL(procFile).href;
const own = await run(
  procFile,
  (i) =>
    i % 2 === 0
      ? { range: { start: { line: procHead + 1, character: 0 }, end: { line: procHead + 1, character: 0 } }, text: '  titel "x"\n' }
      : { range: { start: { line: procHead + 1, character: 0 }, end: { line: procHead + 2, character: 0 } }, text: '' },
  (m) => m.params.uri === procURI,
);
// Renames the norm's id and back: every document citing it changes.
const normText = readFileSync(normFile, 'utf8');
const normHead = headLine(normText, 'norm');
const idEnd = normText.split('\n')[normHead].indexOf('"', 6);
const cited = await run(
  normFile,
  (i) => ({ range: { start: { line: normHead, character: idEnd }, end: { line: normHead, character: idEnd + (i % 2) } }, text: i % 2 === 0 ? 'x' : '' }),
  (m) => m.params.uri !== pathToFileURL(normFile).href,
);
const atEnd = memory();
await c.request(++id, 'shutdown', null);
await c.send({ method: 'exit' });
await c.exited;
const fmt = (x) => `${x.toFixed(1)} ms`;
console.log(`files: ${files.length}; initialize (reading the folders) ${fmt(read)}, initialized to the first publication ${fmt(toFirst)}, all ${initialCount} publications ${fmt(initial)}`);
console.log(`edit of ${procFile.slice(folder.length + 1)}: median ${fmt(median(own))}, p90 ${fmt(p90(own))} over ${edits} edits`);
console.log(`edit of the cited ${normFile.slice(folder.length + 1)}: median ${fmt(median(cited))}, p90 ${fmt(p90(cited))} over ${edits} edits`);
const mb = (b) => `${(b / 1e6).toFixed(1)} MB`;
console.log(`server memory: ${mb(afterFirst.rss)} after the first compile, ${mb(atEnd.rss)} after ${2 * edits} edits, peak ${mb(atEnd.peak)}`);
console.log(`keystroke-to-publish-median: ${median(own).toFixed(1)}`);
console.log(`keystroke-to-publish-p90: ${p90(own).toFixed(1)}`);
console.log(`cited-edit-to-publish-median: ${median(cited).toFixed(1)}`);
console.log(`first-compile: ${initial.toFixed(1)}`);
console.log(`first-publication: ${toFirst.toFixed(1)}`);
console.log(`rss-first: ${afterFirst.rss}`);
console.log(`rss-end: ${atEnd.rss}`);
console.log(`rss-peak: ${atEnd.peak}`);
