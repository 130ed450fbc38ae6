// The compiled client (out/extension.js) and the manifest. The editor cannot
// run here, so `vscode` and the language client are stand-ins that record
// what the extension asks of them: which program it starts, with which
// arguments, and what it does when the setting changes or the start fails.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import Module, { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const extension = join(here, "..");
const manifest = JSON.parse(readFileSync(join(extension, "package.json"), "utf8"));
const require = createRequire(import.meta.url);

function harness() {
  const h = { settings: {}, clients: [], errors: [], listeners: [], commands: {}, failStart: false };
  const vscode = {
    workspace: {
      getConfiguration: (section) => ({ get: (key, fallback) => h.settings[`${section}.${key}`] ?? fallback }),
      onDidChangeConfiguration: (listener) => (h.listeners.push(listener), { dispose() {} }),
      get workspaceFolders() {
        return h.folders;
      },
    },
    window: {
      createOutputChannel: (name) => ({ name, dispose() {} }),
      showErrorMessage: async (message) => (h.errors.push(message), undefined),
    },
    commands: {
      registerCommand: (id, run) => ((h.commands[id] = run), { dispose() {} }),
      executeCommand: async () => undefined,
    },
  };
  class LanguageClient {
    constructor(id, name, serverOptions, clientOptions) {
      Object.assign(this, { id, name, serverOptions, clientOptions, running: false });
      h.clients.push(this);
    }
    async start() {
      if (h.failStart) throw new Error("spawn quarvel ENOENT");
      this.running = true;
    }
    async stop() {
      this.running = false;
    }
  }
  const stubs = { vscode, "vscode-languageclient/node": { LanguageClient, TransportKind: { stdio: 0 } } };
  const load = Module._load;
  Module._load = function (request, ...rest) {
    return request in stubs ? stubs[request] : load.call(this, request, ...rest);
  };
  const main = require.resolve(join(extension, manifest.main));
  delete require.cache[main];
  try {
    h.extension = require(main);
  } finally {
    Module._load = load;
  }
  h.context = { subscriptions: [] };
  h.change = async (key) => {
    for (const l of h.listeners) l({ affectsConfiguration: (k) => k === key });
    await new Promise((r) => setImmediate(r));
  };
  return h;
}

test("the manifest contributes qvl with its grammar, configuration and setting", () => {
  const [language] = manifest.contributes.languages;
  assert.equal(language.id, "qvl");
  assert.deepEqual(language.extensions, [".qvl"]);
  const [grammar] = manifest.contributes.grammars;
  assert.deepEqual([grammar.language, grammar.scopeName], ["qvl", "source.qvl"]);
  for (const path of [language.configuration, grammar.path, manifest.main]) {
    assert.ok(existsSync(join(extension, path)), `${path} is missing`);
  }
  assert.equal(manifest.contributes.configuration.properties["quarvel.path"].default, "quarvel");
  assert.ok(manifest.activationEvents.includes("onLanguage:qvl"));
  assert.deepEqual(manifest.contributes.configurationDefaults["[qvl]"], { "editor.insertSpaces": true, "editor.tabSize": 2 },
    "tabs are not allowed for indentation");
  assert.equal(manifest.dependencies["vscode-languageclient"].match(/^\d+\.\d+\.\d+$/)?.[0],
    manifest.dependencies["vscode-languageclient"], "pinned");
});

test("the language configuration: comments, quotes and nested lines", () => {
  const config = JSON.parse(readFileSync(join(extension, "language-configuration.json"), "utf8"));
  assert.equal(config.comments.lineComment, "#");
  assert.deepEqual(config.autoClosingPairs.map((p) => p.open + p.close), ['""']);
  assert.deepEqual(config.surroundingPairs, [['"', '"']]);
  const increase = new RegExp(config.indentationRules.increaseIndentPattern);
  const decrease = new RegExp(config.indentationRules.decreaseIndentPattern);
  const nests = [
    [true, 'procedure "mx/tramite"'], [true, 'module "m"'], [true, "  steps"], [true, "  cases  # casos"],
    [true, "  kind obligation"], [true, "  calendar federal"], [true, "    list documents"],
    [true, "    field frequency enum required"], [true, "      item document"],
    [false, '  title "x"'], [false, "    field title text role title required"], [false, "# nota"],
    [false, "  # nota"], [false, "  deadline response 10 business_days"], [false, ""],
  ];
  for (const [want, line] of nests) assert.equal(increase.test(line), want, JSON.stringify(line));
  for (const [, line] of nests) assert.equal(decrease.test(line), false, JSON.stringify(line));
  const word = new RegExp(config.wordPattern, "g");
  assert.deepEqual('  grounded_in norm "mx/lfpa" article 15 # x'.match(word).slice(0, 5),
    ["grounded_in", "norm", "mx/lfpa", "article", "15"]);
});

test("activation starts `quarvel lsp` over stdio for qvl documents", async () => {
  const h = harness();
  await h.extension.activate(h.context);
  assert.equal(h.clients.length, 1);
  const [client] = h.clients;
  assert.ok(client.running);
  assert.deepEqual(client.serverOptions.run, { command: "quarvel", args: ["lsp"], transport: 0 });
  assert.deepEqual(client.clientOptions.documentSelector.map((s) => s.language), ["qvl", "qvl"]);
  assert.equal(client.clientOptions.synchronize, undefined, "the server watches the files itself");
  await h.extension.deactivate();
  assert.ok(!client.running);
});

test("quarvel.path names the program, and changing it restarts the server", async () => {
  const h = harness();
  h.settings["quarvel.path"] = "/opt/quarvel/bin/quarvel";
  await h.extension.activate(h.context);
  assert.equal(h.clients[0].serverOptions.run.command, "/opt/quarvel/bin/quarvel");
  h.settings["quarvel.path"] = "  ";
  await h.change("quarvel.trace.server");
  assert.equal(h.clients.length, 1, "another setting leaves the server alone");
  await h.change("quarvel.path");
  assert.equal(h.clients.length, 2);
  assert.ok(!h.clients[0].running && h.clients[1].running);
  assert.equal(h.clients[1].serverOptions.run.command, "quarvel", "a blank setting means the PATH");
  h.folders = [{ uri: { scheme: "file", fsPath: "/home/ana/tramites" } }];
  for (const [setting, command] of [["build/quarvel", "/home/ana/tramites/build/quarvel"],
    ["./quarvel", "/home/ana/tramites/quarvel"], ["quarvel-dev", "quarvel-dev"], ["/usr/bin/quarvel", "/usr/bin/quarvel"]]) {
    h.settings["quarvel.path"] = setting;
    await h.change("quarvel.path");
    assert.equal(h.clients.at(-1).serverOptions.run.command, command, setting);
  }
  const before = h.clients.length;
  await h.commands["quarvel.restartServer"]();
  assert.equal(h.clients.length, before + 1);
  assert.deepEqual(h.clients.map((c) => c.running), [...Array(before).fill(false), true], "one server at a time");
});

test("a program that cannot be started is reported with the setting to fix", async () => {
  const h = harness();
  h.failStart = true;
  h.settings["quarvel.path"] = "/nowhere/quarvel";
  await h.extension.activate(h.context);
  assert.equal(h.errors.length, 1);
  assert.match(h.errors[0], /\/nowhere\/quarvel lsp.*ENOENT.*quarvel\.path/);
  await h.extension.deactivate();
});
