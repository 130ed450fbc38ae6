// quarvel report's four formats read by their consumers' own rules: the SARIF
// 2.1.0 schema (validated with jsonschema, as GitHub's upload action does) and
// GitHub's documented code scanning requirements, the workflow commands that
// @actions/core writes for the same findings, GitLab's Code Quality format,
// and JUnit XML through Debian's junitparser and xmllint. Every report is
// also held to `quarvel check --json` on the same inputs: the same findings,
// in the same order, with the same exit status.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Validator } from "jsonschema";
import * as core from "@actions/core";

const here = path.dirname(fileURLToPath(import.meta.url));
const bin = process.env.QUARVEL;
assert.ok(bin, "QUARVEL names the binary");

// A project with errors, warnings and infos, non-ASCII paths and messages,
// a space in a name, and a file whose name and messages hold the characters
// the workflow commands escape ("%", ":", ",", line ends).
function project() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quarvel-report-"));
  const golden = path.join(here, "..", "golden", "cases", "report", "github", "files");
  fs.cpSync(golden, dir, { recursive: true });
  fs.writeFileSync(
    path.join(dir, "a,b:c%d.qvl"),
    'recipe "sopa"\n' +
      "  title Sopa\n" +
      "  lang es\n" +
      '  servings unresolved note "50% más: sal, pimienta\\ny agua"\n' +
      "  time 1 hours\n" +
      "  ingredients\n" +
      '    ingredient "agua" "Agua" 1 l\n' +
      "  steps\n" +
      '    1 "Hervir" time 20 minutes\n',
  );
  fs.writeFileSync(path.join(dir, "line\nbreak.qvl"), 'recipe "pan"\n  title "Pan"\n');
  return dir;
}

function run(cwd, args, env = {}) {
  const r = spawnSync(bin, args, { cwd, encoding: "utf8", env: { ...process.env, GITHUB_STEP_SUMMARY: "", ...env } });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function check(cwd, strict = false) {
  const r = run(cwd, ["check", "--json", ...(strict ? ["--strict"] : []), "."]);
  return { status: r.status, ...JSON.parse(r.stdout) };
}

// The .qvl files under dir as the collector orders them: by the bytes of
// the whole path.
function inputs(dir) {
  const out = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const p = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith(".qvl")) out.push(p);
    }
  };
  walk("");
  return out.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

const withFix = (d) => (d.fix ? `${d.message}\nfix: ${d.fix}` : d.message);
const sarifLevel = { error: "error", warning: "warning", info: "note" };
const gitlabSeverity = { error: "major", warning: "minor", info: "info" };

const dir = project();
const checked = check(dir);
const sarif = JSON.parse(run(dir, ["report", "--format", "sarif", "."]).stdout);

test("the project has what the reports must carry", () => {
  const severities = new Set(checked.diagnostics.map((d) => d.severity));
  assert.deepEqual([...severities].sort(), ["error", "info", "warning"]);
  assert.ok(checked.diagnostics.some((d) => /%/.test(d.message) && /:.*,/.test(d.message) && /\n/.test(d.message)));
  assert.ok(checked.diagnostics.some((d) => d.file === "a,b:c%d.qvl"));
  assert.ok(checked.diagnostics.some((d) => d.file === "line\nbreak.qvl"));
  assert.ok(checked.diagnostics.some((d) => d.file === "mi norma.qvl"));
  assert.ok(checked.diagnostics.some((d) => /[^\x00-\x7f]/.test(d.file) && /[^\x00-\x7f]/.test(d.message)));
});

test("every format exits as check does, with and without --strict", () => {
  for (const strict of [false, true]) {
    const want = check(dir, strict).status;
    for (const format of ["github", "sarif", "gitlab", "junit"]) {
      const got = run(dir, ["report", "--format", format, ...(strict ? ["--strict"] : []), "."]);
      assert.equal(got.status, want, `${format} strict=${strict}: ${got.stderr}`);
      assert.equal(got.stderr, "");
    }
  }
  // Warnings alone: 0, and 1 under --strict.
  const warned = fs.mkdtempSync(path.join(os.tmpdir(), "quarvel-report-"));
  fs.copyFileSync(path.join(dir, "a,b:c%d.qvl"), path.join(warned, "w.qvl"));
  fs.writeFileSync(path.join(warned, "w.qvl"), fs.readFileSync(path.join(warned, "w.qvl"), "utf8").replace("title Sopa", 'title "Sopa"'));
  assert.equal(check(warned).status, 0);
  assert.equal(run(warned, ["report", "--format", "gitlab", "."]).status, 0);
  assert.equal(run(warned, ["report", "--format", "gitlab", "--strict", "."]).status, 1);
});

test("github: each line is what @actions/core writes for the same finding", () => {
  const got = run(dir, ["report", "--format", "github", "."]).stdout;
  const lines = got.split("\n");
  assert.equal(lines.pop(), "");
  const rules = sarif.runs[0].tool.driver.rules;
  const results = sarif.runs[0].results;
  assert.equal(lines.length, checked.diagnostics.length);
  // What the toolkit writes, captured from its own standard output.
  const written = [];
  const write = process.stdout.write;
  process.stdout.write = (s) => (written.push(String(s)), true);
  try {
    checked.diagnostics.forEach((d, i) => {
      const region = results[i].locations[0].physicalLocation.region;
      const short = rules[results[i].ruleIndex].shortDescription.text;
      const oneLine = region.endLine === d.line;
      const props = {
        title: short === d.code ? d.code : `${d.code}: ${short}`,
        file: d.file,
        startLine: d.line,
        endLine: region.endLine,
        startColumn: oneLine ? d.col : undefined,
        endColumn: oneLine && region.endColumn ? Math.max(d.col, region.endColumn - 1) : undefined,
      };
      const say = { error: core.error, warning: core.warning, info: core.notice }[d.severity];
      say(withFix(d), props);
    });
  } finally {
    process.stdout.write = write;
  }
  assert.equal(written.join(""), got);
  // The escapes were exercised.
  assert.match(got, /file=a%2Cb%3Ac%25d\.qvl,/);
  assert.match(got, /file=line%0Abreak\.qvl,/);
  assert.match(got, /::servings is unresolved: 50%25 más: sal, pimienta%0Ay agua%0Afix: /);
});

test("github: the step summary is appended, capped, and only for github", () => {
  const summary = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "quarvel-summary-")), "step.md");
  fs.writeFileSync(summary, "before\n");
  run(dir, ["report", "--format", "github", "."], { GITHUB_STEP_SUMMARY: summary });
  run(dir, ["report", "--format", "sarif", "."], { GITHUB_STEP_SUMMARY: summary });
  const md = fs.readFileSync(summary, "utf8");
  assert.ok(md.startsWith("before\n## quarvel\n"));
  assert.equal(md.split("## quarvel").length, 2);
  const c = checked.counts;
  assert.ok(md.includes(`${inputs(dir).length} files · ${c.errors} errors · ${c.warnings} warnings · ${c.infos} notes\n`));
  // One table row per finding, each row one line whatever the message holds.
  const rows = md.split("\n").filter((l) => /^\| (error|warning|info) \|/.test(l));
  assert.equal(rows.length, checked.diagnostics.length);
  for (const r of rows) assert.equal(r.split(/(?<!\\)\|/).length, 7, r);
});

test("sarif: valid against the SARIF 2.1.0 schema", () => {
  const schemaFile = path.join(here, "node_modules", "@microsoft", "sarif-multitool-linux", "sarif-2.1.0.json");
  const schema = JSON.parse(fs.readFileSync(schemaFile, "utf8"));
  const v = new Validator();
  for (const log of [sarif, JSON.parse(run(dir, ["report", "--format", "sarif", "receta.qvl"]).stdout)]) {
    const r = v.validate(log, schema);
    assert.deepEqual(r.errors.map((e) => `${e.property} ${e.message}`), []);
  }
  // The validator does check: a log it must refuse.
  const bad = structuredClone(sarif);
  bad.runs[0].results[0].level = "fatal";
  assert.ok(v.validate(bad, schema).errors.length > 0);
});

test("sarif: GitHub's documented requirements", () => {
  assert.equal(sarif.version, "2.1.0");
  assert.equal(typeof sarif.$schema, "string");
  assert.ok(sarif.runs.length >= 1 && sarif.runs.length <= 20);
  const runObj = sarif.runs[0];
  const driver = runObj.tool.driver;
  assert.equal(driver.name, "quarvel");
  assert.match(driver.version, /^\d+\.\d+\.\d+$/);
  assert.ok(driver.rules.length <= 25000 && runObj.results.length <= 25000);
  assert.ok(["unicodeCodePoints", "utf16CodeUnits"].includes(runObj.columnKind));
  const ids = driver.rules.map((r) => r.id);
  assert.deepEqual(ids, [...new Set(checked.diagnostics.map((d) => d.code))].sort());
  // The catalogue's titles, from its own file.
  const titles = new Map();
  const catalogue = fs.readFileSync(path.join(here, "..", "..", "data", "diag", "codes.txt"), "utf8");
  for (const m of catalogue.matchAll(/^code (\S+)\ntitle (.+)$/gm)) titles.set(m[1], m[2]);
  for (const r of driver.rules) {
    assert.equal(r.name, r.id);
    assert.equal(r.shortDescription.text, titles.get(r.id), r.id);
    assert.ok(r.help.markdown.includes("```"), `${r.id} help shows the example`);
    for (const d of [r.shortDescription, r.fullDescription]) {
      assert.ok(d.text.length > 0 && d.text.length <= 1024, `${r.id} description length`);
    }
    assert.ok(r.help.text.length > 0 && typeof r.help.markdown === "string");
    assert.ok(["note", "warning", "error"].includes(r.defaultConfiguration.level));
  }
  const seen = new Set();
  assert.equal(runObj.results.length, checked.diagnostics.length);
  runObj.results.forEach((res, i) => {
    const d = checked.diagnostics[i];
    assert.equal(res.ruleId, d.code);
    assert.equal(driver.rules[res.ruleIndex].id, res.ruleId);
    assert.equal(res.level, sarifLevel[d.severity]);
    assert.equal(driver.rules[res.ruleIndex].defaultConfiguration.level, res.level);
    assert.equal(res.message.text, withFix(d));
    assert.equal(res.locations.length, 1);
    const loc = res.locations[0].physicalLocation;
    const uri = loc.artifactLocation.uri;
    // Relative to the checkout, "/" separators, no "./", no scheme.
    assert.doesNotMatch(uri, /^(\/|\.\/|[a-z][a-z0-9+.-]*:)/i, uri);
    assert.equal(decodeURIComponent(uri), d.file);
    assert.equal(new URL(uri, "file:///checkout/").pathname, "/checkout/" + uri);
    const r = loc.region;
    assert.equal(r.startLine, d.line);
    assert.equal(r.startColumn, d.col);
    assert.ok(r.endLine >= r.startLine);
    if (r.endColumn !== undefined && r.endLine === r.startLine) assert.ok(r.endColumn >= r.startColumn);
    const fp = res.partialFingerprints.primaryLocationLineHash;
    assert.match(fp, /^[0-9a-f]{16}:\d+$/);
    assert.ok(!seen.has(fp), `fingerprint ${fp} repeated`);
    seen.add(fp);
    for (const fix of res.fixes ?? []) {
      assert.ok(fix.description.text.length > 0);
      for (const change of fix.artifactChanges) {
        assert.equal(change.artifactLocation.uri, uri);
        for (const rep of change.replacements) assert.ok(rep.deletedRegion.startLine >= 1);
      }
    }
  });
});

// GitLab's Code Quality report, as its documentation describes each entry.
const codeQualitySchema = {
  type: "array",
  items: {
    type: "object",
    required: ["description", "check_name", "fingerprint", "severity", "location"],
    properties: {
      description: { type: "string", minLength: 1 },
      check_name: { type: "string", minLength: 1 },
      fingerprint: { type: "string", minLength: 1 },
      severity: { enum: ["info", "minor", "major", "critical", "blocker"] },
      location: {
        type: "object",
        required: ["path", "lines"],
        properties: {
          path: { type: "string", minLength: 1 },
          lines: {
            type: "object",
            required: ["begin"],
            properties: { begin: { type: "integer", minimum: 1 } },
          },
        },
      },
    },
  },
};

test("gitlab: the Code Quality report's documented format", () => {
  const report = JSON.parse(run(dir, ["report", "--format", "gitlab", "."]).stdout);
  const r = new Validator().validate(report, codeQualitySchema);
  assert.deepEqual(r.errors.map((e) => `${e.property} ${e.message}`), []);
  assert.equal(report.length, checked.diagnostics.length);
  report.forEach((e, i) => {
    const d = checked.diagnostics[i];
    assert.equal(e.check_name, d.code);
    assert.equal(e.description, `${d.code}: ${d.message}`);
    assert.equal(e.severity, gitlabSeverity[d.severity]);
    assert.equal(e.location.path, d.file);
    assert.doesNotMatch(e.location.path, /^(\/|\.\/)|\\/);
    assert.equal(e.location.lines.begin, d.line);
  });
  assert.equal(new Set(report.map((e) => e.fingerprint)).size, report.length, "fingerprints unique");
  assert.deepEqual(JSON.parse(run(dir, ["report", "--format", "gitlab", "receta.qvl"]).stdout), []);
});

test("junit: read by junitparser and well-formed to xmllint", () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "quarvel-junit-"));
  for (const strict of [false, true]) {
    const file = path.join(out, `report-${strict}.xml`);
    const r = run(dir, ["report", "--format", "junit", "-o", file, ...(strict ? ["--strict"] : []), "."]);
    assert.equal(r.stdout, "");
    const lint = spawnSync("xmllint", ["--noout", file], { encoding: "utf8" });
    assert.equal(lint.status, 0, lint.stderr);
    const expected = path.join(out, `expected-${strict}.json`);
    fs.writeFileSync(expected, JSON.stringify({ strict, files: inputs(dir), diagnostics: checked.diagnostics }));
    const py = spawnSync("/usr/bin/python3", [path.join(here, "junit_check.py"), file, expected], { encoding: "utf8" });
    assert.equal(py.status, 0, py.stdout + py.stderr);
  }
});

test("fingerprints: lines inserted above the findings leave them unchanged", () => {
  const moved = project();
  for (const f of ["trámites/señal.qvl", "mi norma.qvl", "a,b:c%d.qvl"]) {
    const p = path.join(moved, f);
    fs.writeFileSync(p, "# uno\n\n# dos\n" + fs.readFileSync(p, "utf8"));
  }
  const sarifPrints = (d) =>
    JSON.parse(run(d, ["report", "--format", "sarif", "."]).stdout).runs[0].results.map((r) => [
      r.partialFingerprints.primaryLocationLineHash,
      r.locations[0].physicalLocation.region.startLine,
    ]);
  const gitlabPrints = (d) =>
    JSON.parse(run(d, ["report", "--format", "gitlab", "."]).stdout).map((e) => [e.fingerprint, e.location.lines.begin]);
  for (const prints of [sarifPrints, gitlabPrints]) {
    const before = prints(dir);
    const after = prints(moved);
    assert.equal(after.length, before.length);
    let shifted = 0;
    before.forEach(([fp, line], i) => {
      assert.equal(after[i][0], fp);
      if (after[i][1] === line + 3) shifted++;
    });
    assert.ok(shifted >= 5, "the findings did move");
  }
});
