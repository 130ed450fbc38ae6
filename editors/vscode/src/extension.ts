// The quarvel extension: .qvl files get their grammar from the manifest, and
// everything that needs the compile (diagnostics, quick fixes, hover,
// definitions, references, rename, completion, outline, code lens, links)
// comes from `quarvel lsp` over stdio.
import * as path from "node:path";
import * as vscode from "vscode";
import {
  LanguageClient,
  LanguageClientOptions,
  ServerOptions,
  TransportKind,
} from "vscode-languageclient/node";

let client: LanguageClient | undefined;
let output: vscode.OutputChannel | undefined;

// The program named by `quarvel.path`. A bare name is looked up on the PATH
// by the process spawn, as a shell would; a relative path such as
// build/quarvel means the first workspace folder's, not the editor's own
// working folder, which the user never sees.
function serverPath(): string {
  const configured = vscode.workspace.getConfiguration("quarvel").get<string>("path", "quarvel").trim();
  if (configured === "") {
    return "quarvel";
  }
  const folder = vscode.workspace.workspaceFolders?.[0];
  if (configured.includes("/") && !path.isAbsolute(configured) && folder?.uri.scheme === "file") {
    return path.join(folder.uri.fsPath, configured);
  }
  return configured;
}

async function start(): Promise<void> {
  const command = serverPath();
  const serverOptions: ServerOptions = {
    run: { command, args: ["lsp"], transport: TransportKind.stdio },
    debug: { command, args: ["lsp"], transport: TransportKind.stdio },
  };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [
      { scheme: "file", language: "qvl" },
      { scheme: "untitled", language: "qvl" },
    ],
    // No synchronize.fileEvents: the server registers its own watcher for
    // **/*.qvl, and a second one here would report every change twice.
    outputChannel: output,
    middleware: {
      // The server's "cited by N" lenses name editor.action.showReferences
      // with the protocol's JSON; the command takes the editor's own Uri,
      // Position and Location objects.
      provideCodeLenses: async (document, token, next) => {
        const lenses = await next(document, token);
        const c = client?.protocol2CodeConverter;
        for (const lens of lenses ?? []) {
          const cmd = lens.command;
          if (!c || cmd?.command !== "editor.action.showReferences" || cmd.arguments?.length !== 3) continue;
          const [uri, position, locations] = cmd.arguments;
          cmd.arguments = [c.asUri(uri), c.asPosition(position), locations.map((l: unknown) => c.asLocation(l as never))];
        }
        return lenses;
      },
    },
  };
  client = new LanguageClient("quarvel", "quarvel", serverOptions, clientOptions);
  try {
    await client.start();
  } catch (err) {
    client = undefined;
    const message = err instanceof Error ? err.message : String(err);
    const choice = await vscode.window.showErrorMessage(
      `quarvel: could not start "${command} lsp": ${message}. ` +
        "Set quarvel.path to the quarvel program.",
      "Open settings",
    );
    if (choice === "Open settings") {
      await vscode.commands.executeCommand("workbench.action.openSettings", "quarvel.path");
    }
  }
}

async function stop(): Promise<void> {
  const running = client;
  client = undefined;
  if (running) {
    await running.stop();
  }
}

// Restarts run one after the other, so two quick changes of the setting
// never leave two servers behind.
let restarting: Promise<void> = Promise.resolve();
function restart(): Promise<void> {
  restarting = restarting.then(async () => {
    await stop();
    await start();
  });
  return restarting;
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  output = vscode.window.createOutputChannel("quarvel");
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand("quarvel.restartServer", restart),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration("quarvel.path")) {
        void restart();
      }
    }),
  );
  await start();
}

export function deactivate(): Thenable<void> | undefined {
  return stop();
}
