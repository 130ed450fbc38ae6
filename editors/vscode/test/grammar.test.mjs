// The .qvl grammar under the editor's own TextMate engine (vscode-textmate
// with the Oniguruma WebAssembly build): a table of lines with the scopes
// their words must get, and every real file tokenised with its errors marked
// exactly where `quarvel check` reports them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vsctm from "vscode-textmate";
import oniguruma from "vscode-oniguruma";

const here = dirname(fileURLToPath(import.meta.url));
const extension = join(here, "..");
const repo = join(extension, "..", "..");
const quarvel = process.env.QUARVEL;
assert.ok(quarvel, "QUARVEL must name the quarvel binary");

const require = createRequire(import.meta.url);
const wasm = readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm"));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
const registry = new vsctm.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }),
  loadGrammar: async (scopeName) => {
    if (scopeName !== "source.qvl") return null;
    const path = join(extension, "syntaxes", "qvl.tmLanguage.json");
    return vsctm.parseRawGrammar(readFileSync(path, "utf8"), path);
  },
});
const grammar = await registry.loadGrammar("source.qvl");

// Lines as the editor splits them: at CR LF, LF or a lone CR.
const splitLines = (text) => text.split(/\r\n|\n|\r/);

// Tokens of every line of a text, each {start, end, scopes} in UTF-16 units.
function tokenize(text) {
  let stack = vsctm.INITIAL;
  return splitLines(text).map((line) => {
    const result = grammar.tokenizeLine(line, stack);
    stack = result.ruleStack;
    return { line, tokens: result.tokens.map((t) => ({ start: t.startIndex, end: t.endIndex, scopes: t.scopes })) };
  });
}

const isInvalid = (scopes) => scopes.some((s) => s.startsWith("invalid."));
// The column the compiler gives a UTF-16 index: code points before it, plus one.
const column = (line, index) => [...line.slice(0, index)].length + 1;
// Columns where a token with an invalid scope starts.
const invalidColumns = ({ line, tokens }) =>
  tokens.filter((t) => isInvalid(t.scopes)).map((t) => column(line, t.start));

// E_SYNTAX findings of `quarvel check --json` over a folder, as a map from
// "file:line" to the column. Indentation findings are left out: the grammar
// reads one line at a time and cannot see them.
function syntaxFindings(folder) {
  let out;
  try {
    out = execFileSync(quarvel, ["check", "--json", folder], { encoding: "utf8", maxBuffer: 64 << 20 });
  } catch (err) {
    if (err.status !== 1) throw err;
    out = err.stdout;
  }
  const found = new Map();
  for (const d of JSON.parse(out).diagnostics ?? []) {
    if (d.code !== "E_SYNTAX" || /indentation: /.test(d.message)) continue;
    found.set(`${resolve(d.file)}:${d.line}`, d.col);
  }
  return found;
}

// A line has an invalid scope exactly when the compiler finds a syntax error
// on it, and the compiler's column is where one of those scopes starts (the
// compiler reports only the first error of a line; the grammar marks them all).
function assertSameErrors(file, text, findings) {
  tokenize(text).forEach((tokenized, i) => {
    const col = findings.get(`${file}:${i + 1}`);
    const marks = invalidColumns(tokenized);
    const where = `${file}:${i + 1} ${JSON.stringify(tokenized.line)}`;
    if (col === undefined) {
      assert.deepEqual(marks, [], `${where}: marked invalid, but the compiler finds no error`);
    } else {
      assert.ok(marks.includes(col), `${where}: the compiler finds an error at column ${col}, the grammar marks ${JSON.stringify(marks)}`);
    }
  });
}

const P = "plain"; // a word with no scope of its own
// Each case: a line, then fragments of it in order, each with a scope that
// every one of its characters must carry (P: none but source.qvl). A fragment
// is looked for from where the previous one starts, so one inside another
// (an escape inside a quoted text) follows it. A character outside every
// invalid fragment must carry no invalid scope.
const cases = [
  ['procedure "mx/constancia"', [["procedure", "entity.name.type.kind.qvl"], ['"mx/constancia"', "string.quoted.double.qvl"]]],
  ['obligation "x" # a kind a module declares', [["obligation", "entity.name.type.kind.qvl"], ["# a kind", "comment.line.number-sign.qvl"]]],
  ['module "mi.modulo"', [["module", "keyword.control.module.qvl"], ['"mi.modulo"', "string.quoted.double.qvl"]]],
  ['profile "mx"', [["profile", "keyword.control.profile.qvl"]]],
  ['closures "mx.federal"', [["closures", "keyword.control.closures.qvl"]]],
  ['modules "x"', [["modules", "entity.name.type.kind.qvl"]]],
  ['  module "x"', [["module", "keyword.other.qvl"]]],
  ['  title "Hola"  # nota', [["title", "keyword.other.qvl"], ['"', "punctuation.definition.string.begin.qvl"], ["Hola", "string.quoted.double.qvl"], ['"', "punctuation.definition.string.end.qvl"], ["# nota", "comment.line.number-sign.qvl"], ["#", "punctuation.definition.comment.qvl"]]],
  ['  # only a comment', [["# only a comment", "comment.line.number-sign.qvl"]]],
  ['# at the top', [["# at the top", "comment.line.number-sign.qvl"]]],
  ['  x "say \\"hi\\" c:\\\\ two\\nlines"', [['"say', "string.quoted.double.qvl"], ['\\"', "constant.character.escape.qvl"], ['\\"', "constant.character.escape.qvl"], ["\\\\", "constant.character.escape.qvl"], ["\\n", "constant.character.escape.qvl"], ['lines"', "string.quoted.double.qvl"]]],
  ['  x "a\\tb"', [['"a', "string.quoted.double.qvl"], ["\\t", "invalid.illegal.escape.qvl"], ['b"', "string.quoted.double.qvl"]]],
  ['  x "a\\q" "b', [["\\q", "invalid.illegal.escape.qvl"], ['"b', "string.quoted.double.qvl"], ['"', "invalid.illegal.unterminated-string.qvl"]]],
  ['  x "abc', [['"', "invalid.illegal.unterminated-string.qvl"], ["abc", "string.quoted.double.qvl"]]],
  ['  x "abc\\"', [['"', "invalid.illegal.unterminated-string.qvl"], ['abc', "string.quoted.double.qvl"], ['\\"', "constant.character.escape.qvl"]]],
  ['  x "ends in \\', [['"', "invalid.illegal.unterminated-string.qvl"], ["ends in \\", "string.quoted.double.qvl"]]],
  ['  x "a # not a comment" b', [['"a # not a comment"', "string.quoted.double.qvl"], [" b", P]]],
  ['  x "" ""', [['""', "string.quoted.double.qvl"], ['""', "string.quoted.double.qvl"]]],
  ['  x "a"b', [['"a"', "string.quoted.double.qvl"], ["b", P]]],
  ['  word"text"', [["word", "keyword.other.qvl"], ['"text"', "string.quoted.double.qvl"]]],
  ['  abc#def', [["abc", "keyword.other.qvl"], ["#def", "comment.line.number-sign.qvl"]]],
  ['  x abc#def', [["abc", P], ["#def", "comment.line.number-sign.qvl"]]],
  ['  in_force 2024-01-15', [["in_force", "keyword.other.qvl"], ["2024-01-15", "constant.numeric.date.qvl"]]],
  ['  x 2024-13-45 2024-1-1 20240-01-01', [["2024-13-45", "constant.numeric.date.qvl"], ["2024-1-1", P], ["20240-01-01", P]]],
  ['  amount 250 -3.5 12.5 1. 1e5 0.2.0', [["250", "constant.numeric.qvl"], ["-3.5", "constant.numeric.qvl"], ["12.5", "constant.numeric.qvl"], ["1.", P], ["1e5", P], ["0.2.0", P]]],
  ['  x .5 +3 (a) a,b', [[".5", "invalid.illegal.word.qvl"], ["+3", "invalid.illegal.word.qvl"], ["(a)", "invalid.illegal.word.qvl"], ["a,b", "invalid.illegal.word.qvl"]]],
  ['  x a\\"b', [["a\\", "invalid.illegal.word.qvl"], ['"', "invalid.illegal.unterminated-string.qvl"]]],
  ['  x € 5%', [["€", "invalid.illegal.word.qvl"], ["5%", "invalid.illegal.word.qvl"]]],
  ['  x mx/mi-norma MX-CMX 10:30 a:b/c.d _x', [["mx/mi-norma MX-CMX 10:30 a:b/c.d _x", P]]],
  ['  official_id unresolved note "x"', [["official_id", "keyword.other.qvl"], ["unresolved", "constant.language.unresolved.qvl"], ["note", P]]],
  ['  amount unresolved#why', [["unresolved", "constant.language.unresolved.qvl"], ["#why", "comment.line.number-sign.qvl"]]],
  ['  x unresolved_x xunresolved unresolved:', [["unresolved_x xunresolved unresolved:", P]]],
  ['  unresolved', [["unresolved", "keyword.other.qvl"]]],
  ['    1 "Presentar la solicitud" channel in_person', [["1", "keyword.other.numbered.qvl"], ['"Presentar la solicitud"', "string.quoted.double.qvl"], ["channel in_person", P]]],
  ['  -3 x', [["-3", "keyword.other.numbered.qvl"]]],
  ['  12ab x', [["12ab", "keyword.other.qvl"]]],
  ['"Hola" title', [['"', "invalid.illegal.key.qvl"], ['Hola"', "string.quoted.double.qvl"], ["title", P]]],
  ['  "Hola\\n" x', [['"', "invalid.illegal.key.qvl"], ["\\n", "constant.character.escape.qvl"]]],
  ['  "Hola', [['"', "invalid.illegal.unterminated-string.qvl"]]],
  ['2024-01-01 x', [["2024-01-01", "invalid.illegal.key.qvl"], ["x", P]]],
  ['  2024-01-01 x', [["2024-01-01", "invalid.illegal.key.qvl"]]],
  ['  .x y', [[".x", "invalid.illegal.word.qvl"], ["y", P]]],
  ['\ttitle "x"', [["\t", "invalid.illegal.indentation.qvl"], ["title", "keyword.other.qvl"]]],
  ['  \t title "x"', [["\t ", "invalid.illegal.indentation.qvl"], ["title", "keyword.other.qvl"]]],
  ['\t# comment', [["\t", "invalid.illegal.indentation.qvl"], ["# comment", "comment.line.number-sign.qvl"]]],
  ['  x a\tb', [["a\tb", P]]],
  ['  título "x"', [["título", "keyword.other.qvl"], ['"x"', "string.quoted.double.qvl"]]],
  ['  𝐀𝐁 "𝐂" 𝐃 ٣', [["𝐀𝐁", "keyword.other.qvl"], ['"𝐂"', "string.quoted.double.qvl"], ["𝐃 ٣", P]]],
  ['  x "𝐀𝐁" a,b', [["a,b", "invalid.illegal.word.qvl"]]],
  ['  x e\u0301', [["e\u0301", "invalid.illegal.word.qvl"]]],
  ['  x a\u00a0b\fc', [["a\u00a0b\fc", "invalid.illegal.word.qvl"]]],
];

function scopesAt(tokens, index) {
  const t = tokens.find((t) => t.start <= index && index < t.end);
  return t ? t.scopes : [];
}

test("lines get the scopes of their words", () => {
  for (const [line, fragments] of cases) {
    const [{ tokens }] = tokenize(line);
    let from = 0;
    const allowedInvalid = new Set();
    for (const [text, scope] of fragments) {
      const at = line.indexOf(text, from);
      assert.ok(at >= 0, `${JSON.stringify(line)}: no ${JSON.stringify(text)} after index ${from}`);
      from = at;
      for (let i = at; i < at + text.length; i++) {
        const scopes = scopesAt(tokens, i);
        if (scope === P) {
          assert.deepEqual(scopes, ["source.qvl"], `${JSON.stringify(line)}: ${JSON.stringify(text)} at ${i}`);
        } else {
          assert.ok(scopes.includes(scope), `${JSON.stringify(line)}: ${JSON.stringify(text)} at ${i} has ${scopes.join(" ")}, not ${scope}`);
          if (scope.startsWith("invalid.")) allowedInvalid.add(i);
        }
      }
    }
    for (let i = 0; i < line.length; i++) {
      if (!allowedInvalid.has(i)) {
        assert.ok(!isInvalid(scopesAt(tokens, i)), `${JSON.stringify(line)}: index ${i} is marked invalid`);
      }
    }
  }
});

test("an unterminated string ends with its line", () => {
  const [, next] = tokenize('  x "abc\n  title "t"');
  assert.ok(scopesAt(next.tokens, 2).includes("keyword.other.qvl"), next.tokens.map((t) => t.scopes.join(" ")).join(" | "));
});

test("the table's errors are where the compiler finds them", () => {
  const folder = mkdtempSync(join(tmpdir(), "qvl-grammar-"));
  try {
    // Each line in a file of its own, as the first line under a document, so
    // that any indentation is consistent.
    const texts = cases.map(([line], i) => {
      const file = join(folder, `case-${String(i).padStart(3, "0")}.qvl`);
      const text = `t "x"\n${line}\n`;
      writeFileSync(file, text);
      return [file, text];
    });
    const findings = syntaxFindings(folder);
    for (const [file, text] of texts) assertSameErrors(file, text, findings);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// Every .qvl file below a folder, as [path, text]; files that are not valid
// UTF-8 are left out, since the editor would show them decoded otherwise.
function qvlFiles(folder) {
  const decoder = new TextDecoder("utf-8", { fatal: true });
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !entry.name.endsWith(".qvl")) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    try {
      found.push([path, decoder.decode(readFileSync(path))]);
    } catch {
      // not UTF-8
    }
  }
  return found.sort(([a], [b]) => (a < b ? -1 : 1));
}

const keyScopes = ["keyword.other.qvl", "keyword.other.numbered.qvl", "entity.name.type.kind.qvl",
  "keyword.control.module.qvl", "keyword.control.profile.qvl", "keyword.control.closures.qvl"];

test("the examples, the built-in files and the starter kit tokenise clean", () => {
  const kit = mkdtempSync(join(tmpdir(), "qvl-kit-"));
  try {
    execFileSync(quarvel, ["init", join(kit, "kit")], { stdio: "pipe" });
    const folders = [join(repo, "examples"), join(repo, "data"), join(kit, "kit")];
    let files = 0;
    for (const folder of folders) {
      const sources = qvlFiles(folder);
      assert.ok(sources.length > 0, `no .qvl files in ${folder}`);
      const findings = syntaxFindings(folder);
      assert.equal(findings.size, 0, `${folder}: syntax errors ${JSON.stringify([...findings])}`);
      for (const [path, text] of sources) {
        files++;
        tokenize(text).forEach(({ line, tokens }, i) => {
          const where = `${relative(repo, path)}:${i + 1}`;
          assert.ok(!tokens.some((t) => isInvalid(t.scopes)), `${where}: marked invalid`);
          const first = line.search(/[^ ]/);
          if (first < 0 || line[first] === "#") return;
          const scopes = scopesAt(tokens, first);
          assert.ok(keyScopes.some((s) => scopes.includes(s)), `${where}: first word has ${scopes.join(" ")}`);
        });
      }
    }
    assert.ok(files >= 9, `only ${files} files`);
  } finally {
    rmSync(kit, { recursive: true, force: true });
  }
});

test("the golden test files mark their errors where the compiler finds them", () => {
  const folder = join(repo, "tests", "golden", "cases");
  const sources = qvlFiles(folder);
  assert.ok(sources.length > 50, `only ${sources.length} files`);
  const findings = syntaxFindings(folder);
  assert.ok(findings.size > 0, "the golden files hold syntax errors to compare");
  for (const [path, text] of sources) {
    // A lone carriage return splits a line for the editor, not for the compiler.
    if (/\r(?!\n)/.test(text)) continue;
    assertSameErrors(path, text, findings);
  }
});
