/*
 * Runs a language server over one input and one output stream: Serve reads frames, message checks
 * each as JSON-RPC, and request or notification acts on it. Notifications that change texts or
 * folders only update the workspace and set dirty_; compile then brings the results up to date and
 * publishes the diagnostics, either when no input is waiting or just before a request that needs
 * them. A client has to send initialize first, then shutdown, then exit; initialized_, shutdown_
 * and exit_ record how far it has come. Answers and notifications leave through sendText, which
 * falls silent for good after a failed write.
 */
#include "lsp/server.h"

#include <malloc.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/parallel.h"

#include "lsp/edit.h"
#include "lsp/features.h"
#include "lsp/params.h"
#include "lsp/uri.h"
#include "rpc/json.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The raw text of the last "id" member of a message that parsed as an
// object, as it stands in body.
std::string RawID(std::string_view body) {
  // Trims the blanks around the object, so that the member reader starts at its brace. The body
  // must hold something other than blanks, which message ensures by parsing it first.
  const std::size_t from = body.find_first_not_of(" \t\r\n");
  const std::size_t to = body.find_last_not_of(" \t\r\n");
  rpc::json::Members m(body.substr(from, to + 1 - from));
  std::string key;
  std::string_view value, id = "null";
  while (m.Next(key, value))
    if (key == "id") id = value;
  return std::string(id);
}

// params.textDocument.version, or 0.
std::int64_t VersionOf(const Json& params) {
  const Json* v = At(params, {"textDocument", "version"});
  return v && v->is_number_integer() ? v->get<std::int64_t>() : 0;
}

// A thread that ends the process, with status 1, once the process pid has
// ended: the editor that started the server is gone, and nothing will ask
// for shutdown. Checked once a second; stops when asked.
std::jthread WatchParent(pid_t pid) {
  return std::jthread([pid](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any wake;
    std::unique_lock lock(m);
    while (!stop.stop_requested()) {
      // Signal 0 delivers nothing and only tests whether the process exists. Other errors, such as
      // a lack of permission, mean it is still there, so only ESRCH counts. _Exit ends the process
      // at once without running destructors, since the main thread may be blocked reading input.
      if (::kill(pid, 0) != 0 && errno == ESRCH) std::_Exit(1);
      // The predicate is always false, so the wait ends only after a second or on a stop request.
      // A stop is thus noticed at once rather than at the next check.
      wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
    }
  });
}

}  // namespace

Server::~Server() = default;

std::string NameOf(std::string_view uri) {
  if (auto path = PathOf(uri)) return *path;
  return std::string(uri);
}

void Server::send(const Json& message) { sendText(base::JsonCompact(message)); }

// The first failed write sets broken_ and later messages are dropped here, so callers need not
// check; Serve sees the flag on its next round and returns 1.
void Server::sendText(std::string_view message) {
  if (broken_) return;
  if (!rpc::Write(*out_, message)) broken_ = true;
}

// Joined as text around the id, so that the id goes back in the client's own bytes. ResultHead
// leaves the object open and the last brace closes it.
void Server::reply(std::string_view id, Json result) {
  sendText(rpc::ResultHead(id) + base::JsonCompact(result) + "}");
}

void Server::fail(std::string_view id, int code, std::string message) {
  sendText(rpc::ErrorText(id, rpc::Error{code, std::move(message)}));
}

void Server::show(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) {
    Json params = Json::object();
    params["type"] = 1;
    params["message"] = "quarvel: " + p + " (left out)";
    Json m = Json::object();
    m["jsonrpc"] = "2.0";
    m["method"] = "window/showMessage";
    m["params"] = std::move(params);
    send(m);
  }
}

// Does nothing when the last compile is still current, so callers may call it freely. Otherwise it
// updates the compiled state, tells derived_ of it, clears dirty_, and only then renders and sends
// the diagnostics.
void Server::compile() {
  if (!dirty_ && once_) return;
  // The first compile of a workspace is shown as progress, when the client
  // takes it.
  compile::Incremental::Progress progress;
  // Read before nextID_ is raised below, so the token and the request that creates it share a
  // number: at 3 they are quarvel-compile-3 and quarvel-3.
  const std::string token = "quarvel-compile-" + std::to_string(nextID_);
  int shown = -1;
  auto report = [&](std::string_view kind, int percent) {
    Json value = Json::object();
    value["kind"] = kind;
    if (kind == "begin") value["title"] = "quarvel: compiling the workspace";
    if (kind != "end") value["percentage"] = percent;
    Json params = Json::object();
    params["token"] = token;
    params["value"] = std::move(value);
    Json m = Json::object();
    m["jsonrpc"] = "2.0";
    m["method"] = "$/progress";
    m["params"] = std::move(params);
    send(m);
  };
  const bool shows = !once_ && progress_;
  if (shows) {
    Json params = Json::object();
    params["token"] = token;
    Json m = Json::object();
    m["jsonrpc"] = "2.0";
    m["id"] = "quarvel-" + std::to_string(nextID_++);
    m["method"] = "window/workDoneProgress/create";
    m["params"] = std::move(params);
    // The first report follows without waiting for the answer to this. That answer, when it comes,
    // has no method, and message drops it.
    send(m);
    report("begin", 0);
    shown = 0;
    // Turns the fraction done into whole percents and sends each at most once, in rising order:
    // 0.504 sends 50, 0.509 is 50 again and is skipped. 100 is never sent from here, as the end
    // report closes the progress. The callback holds references to locals of compile and must not
    // be called after it returns.
    progress = [&](double done) {
      const int percent = static_cast<int>(done * 100);
      if (percent <= shown || percent >= 100) return;
      shown = percent;
      report("report", percent);
    };
  }
  const std::vector<std::string> changed = compiled_.Update(ws_.Inputs(), progress);
  // A request's View hands out both compiled_ and derived_, so derived_ has to hear of the update
  // before the flags below call the workspace current.
  derived_.Updated(compiled_.Last());
  if (shows) report("end", 100);
  once_ = true;
  dirty_ = false;
  // Hides the member send from here on: this one takes a document's name and its finished list,
  // already JSON text.
  const auto send = [&](std::string_view name, std::string_view list) {
    // Put together as text: the list is never parsed back into a tree.
    std::string m = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)";
    // Going through a Json string quotes and escapes the URI, which the joining by hand would not.
    m += base::JsonCompact(Json(ws_.URI(name)));
    // The version the findings were made from: the document's text as the
    // compile read it.
    if (ws_.IsOpen(name)) m += fmt::format(R"(,"version":{})", ws_.Version(name));
    m += R"(,"diagnostics":)";
    m += list;
    m += "}}";
    sendText(m);
  };
  // The lists are written on several threads when there are many (the
  // first compile of a large workspace), and sent in order.
  std::vector<std::string> lists(changed.size());
  // Each index writes only its own element of lists, so the threads share no output. Sending stays
  // out of this loop because all messages go to one stream. Below 64 names the second argument is
  // false.
  base::ParallelFor(changed.size(), changed.size() >= 64, [&](std::size_t i) {
    diag::List found;
    compiled_.Findings(changed[i], found);
    const std::string* text = ws_.Text(changed[i]);
    lists[i] = Publications::Render(text ? std::string_view(*text) : std::string_view(), found, enc_,
                                    ws_.IsOpen(changed[i]) ? Bom::kCharacter : Bom::kSkipped);
  });
  for (std::size_t i = 0; i < changed.size(); ++i) {
    published_.Publish(changed[i], lists[i], send);
    // Swapping with a temporary frees the list's memory now, where clear() would keep its capacity
    // until every list has been sent.
    std::string().swap(lists[i]);
  }
  // What a large compile and its lists left free, much of it in the
  // threads' malloc arenas, goes back to the system: nothing the server
  // makes between edits would reuse it.
  if (changed.size() >= 4096) ::malloc_trim(0);
}

// Returns the process's exit status: 0 when the input ends or exit comes after shutdown, 1 when
// either comes without it, and 1 when the output can no longer be written.
int Server::Serve(rpc::Reader& in, std::ostream& out) {
  out_ = &out;
  for (;;) {
    // A burst of changes costs one compile: it waits until no more input
    // is pending.
    if (initialized_ && dirty_ && !shutdown_ && !in.Ready()) compile();
    // Stands after the compile, so that a write that failed while publishing ends the loop before
    // it blocks on the next read.
    if (broken_) return 1;
    rpc::Frame f = in.Next();
    switch (f.Kind) {
      case rpc::Frame::Kind::kEnd:
      case rpc::Frame::Kind::kBroken: return shutdown_ ? 0 : 1;
      // The id of such a frame is unknown, so the error carries null; reading goes on with the
      // next frame.
      case rpc::Frame::Kind::kBadHeader: fail("null", kParseError, f.Problem); continue;
      case rpc::Frame::Kind::kBody: message(f.Body); break;
    }
    if (exit_) return *exit_;
  }
}

void Server::message(std::string_view body) {
  // Checked on the raw text, before parsing, so that a tree deeper than kMaxDepth is never built.
  if (rpc::json::Deeper(body, kMaxDepth)) return fail("null", kParseError, "message nested too deeply");
  // With exceptions turned off, bad JSON gives a discarded value, which the next line tests.
  const Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return fail("null", kParseError, "message is not JSON");
  if (!j.is_object()) return fail("null", kInvalidRequest, "message is not a JSON-RPC object");
  const Json* id = Member(j, "id");
  // A fraction such as 1.5 is refused too. The error carries a null id, as there is no valid one
  // to echo.
  if (id && !id->is_string() && !id->is_number_integer()) return fail("null", kInvalidRequest, "id must be a number or a string");
  // The id is echoed as it came, byte for byte.
  const std::string raw = id ? RawID(body) : std::string("null");
  const std::string* version = Text(Member(j, "jsonrpc"));
  const std::string* method = Text(Member(j, "method"));
  // Looked at before the version, so a response to one of the server's own requests is dropped
  // whatever its jsonrpc member says.
  if (!method) {
    if (Member(j, "result") || Member(j, "error")) return;  // a response to a request of ours
    return fail(raw, kInvalidRequest, "message has no method");
  }
  if (!version || *version != "2.0") return fail(raw, kInvalidRequest, "jsonrpc must be \"2.0\"");
  // Stands in for absent params, so that the handlers always get a value to look members up in.
  static const Json kNone = Json::object();
  const Json* params = Member(j, "params");
  const Json& p = params ? *params : kNone;
  if (id) {
    request(raw, *method, p);
  } else {
    notification(*method, p);
  }
}

// Sends exactly one answer on every path. initialize and shutdown are handled directly; the rest
// are looked up in a table that also says what must be in params, and that is checked before the
// handler runs.
void Server::request(std::string_view id, std::string_view method, const Json& params) {
  if (method == "initialize") {
    if (initialized_) return fail(id, kInvalidRequest, "initialize was already received");
    reply(id, initialize(params));
    show(pending_);  // a notification may not come before the answer
    pending_.clear();
    return;
  }
  if (!initialized_) return fail(id, kServerNotInitialized, "initialize comes first");
  // Covers a second shutdown as well. Notifications are still taken, since exit has to come
  // through.
  if (shutdown_) return fail(id, kInvalidRequest, "the server is shutting down");
  if (method == "shutdown") {
    // Only marks the state: the process runs on until exit or the end of input, and Serve stops
    // compiling in idle moments.
    shutdown_ = true;
    return reply(id, nullptr);
  }
  // What a request of the protocol's features reads, and the table of them.
  struct call {
    Server& S;
    const View& V;
    const Json& Params;
    // The URI in the client's own spelling, while Name is the workspace's key for the same
    // document. Both are empty for a workspace request that names no document.
    const std::string& URI;
    const std::string& Name;
    // Stays at 0:0 unless the handler asked for kPosition.
    Position Pos;
  };
  // Each step includes the one before: kPosition requires the document's URI as well.
  enum class needs { kWorkspace, kDocument, kPosition };
  using answer = std::expected<Json, rpc::Error>;
  struct handler {
    needs Needs;
    // A plain function pointer, so the handlers can capture nothing. The table is static and
    // serves every request; whatever belongs to one request has to come through call.
    answer (*Answer)(const call&);
  };
  static const rpc::Methods<handler> kMethods{
      {"workspace/symbol",
       {needs::kWorkspace,
        [](const call& c) -> answer {
          const std::string* query = Text(Member(c.Params, "query"));
          return WorkspaceSymbols(c.V, query ? *query : std::string());
        }}},
      {"textDocument/documentSymbol", {needs::kDocument, [](const call& c) -> answer { return Symbols(c.V, c.Name); }}},
      {"textDocument/codeLens", {needs::kDocument, [](const call& c) -> answer { return Lenses(c.V, c.Name); }}},
      {"textDocument/documentLink", {needs::kDocument, [](const call& c) -> answer { return Links(c.V, c.Name); }}},
      {"textDocument/codeAction",
       {needs::kDocument, [](const call& c) -> answer { return Actions(c.V, c.Name, c.URI, c.Params); }}},
      {"textDocument/formatting", {needs::kDocument, [](const call& c) -> answer { return c.S.format(c.Name); }}},
      {"textDocument/hover", {needs::kPosition, [](const call& c) -> answer { return Hover(c.V, c.Name, c.Pos); }}},
      {"textDocument/definition",
       {needs::kPosition, [](const call& c) -> answer { return Definition(c.V, c.Name, c.Pos); }}},
      {"textDocument/completion",
       {needs::kPosition, [](const call& c) -> answer { return Completion(c.V, c.Name, c.Pos); }}},
      {"textDocument/references",
       {needs::kPosition,
        [](const call& c) -> answer {
          // Absent or not a boolean counts as false.
          const Json* decl = At(c.Params, {"context", "includeDeclaration"});
          return References(c.V, c.Name, c.Pos, decl && decl->is_boolean() && decl->get<bool>());
        }}},
      {"textDocument/documentHighlight",
       {needs::kPosition, [](const call& c) -> answer { return Highlights(c.V, c.Name, c.Pos); }}},
      {"textDocument/prepareRename",
       {needs::kPosition,
        [](const call& c) -> answer {
          auto r = PrepareRename(c.V, c.Name, c.Pos);
          if (!r) return std::unexpected(rpc::Error{kRequestFailed, r.error()});
          return std::move(*r);
        }}},
      {"textDocument/rename",
       {needs::kPosition,
        [](const call& c) -> answer {
          const std::string* to = Text(Member(c.Params, "newName"));
          // A missing name is a fault of the request's form, hence kInvalidParams; a rename that
          // is refused below is kRequestFailed with its reason.
          if (!to) return std::unexpected(rpc::Error{kInvalidParams, "params.newName is missing"});
          auto r = Rename(c.V, c.Name, c.Pos, *to);
          if (!r) return std::unexpected(rpc::Error{kRequestFailed, r.error()});
          return std::move(*r);
        }}},
  };
  const handler* h = kMethods.Find(method);
  // Without a formatter the method is answered as unknown, in line with initialize, which then
  // does not offer it. format relies on this, as it calls options_.Format untested.
  if (method == "textDocument/formatting" && !options_.Format) h = nullptr;
  if (!h) return fail(id, kMethodNotFound, "unsupported method: " + std::string(method));
  const std::string* uri = Text(At(params, {"textDocument", "uri"}));
  if (h->Needs != needs::kWorkspace && !uri) return fail(id, kInvalidParams, "params.textDocument.uri is missing");
  // Needed even though Serve compiles when idle: if a didChange and a hover arrive together, input
  // was still pending after the change and no compile has run. The view below is built afterwards,
  // so it shows that edit.
  compile();
  const View view{compiled_.Current(), ws_, enc_, &derived_, caps_, &compiled_};
  const std::string name = uri ? NameOf(*uri) : std::string();
  Position pos;
  if (h->Needs == needs::kPosition) {
    const std::optional<Position> p = PositionOf(Member(params, "position"));
    if (!p) return fail(id, kInvalidParams, "params.position is missing");
    pos = *p;
  }
  // call holds references to locals of this function and lives only for this statement, so a
  // handler must not keep it.
  answer a = h->Answer(call{*this, view, params, uri ? *uri : name, name, pos});
  if (!a) return fail(id, a.error().Code, std::move(a.error().Message));
  reply(id, std::move(*a));
}

// Null when there is no text or the formatter gives none, an empty list when the text is already
// in form, otherwise one edit that replaces the whole text.
Json Server::format(const std::string& name) {
  const std::string* text = ws_.Text(name);
  if (!text) return nullptr;
  std::optional<std::string> formatted = options_.Format(name, *text);
  if (!formatted) return nullptr;
  if (*formatted == *text) return Json::array();
  const Lines lines(*text, ws_.IsOpen(name) ? Bom::kCharacter : Bom::kSkipped);
  Json edit = Json::object();
  // The end is the position of the text's size: for "a\nb\n" that is 2:0, the empty line after the
  // last line end.
  edit["range"] = ToJson(Range{Position{0, 0}, lines.At(text->size(), enc_)});
  edit["newText"] = std::move(*formatted);
  return Json::array({std::move(edit)});
}

// Stores what the client can do, sets the workspace's folders and builds the answer. It sends
// nothing itself: problems with the folders go to pending_, which request shows after the answer.
Json Server::initialize(const Json& params) {
  initialized_ = true;
  if (const Json* offered = At(params, {"capabilities", "general", "positionEncodings"}); offered && offered->is_array()) {
    // The order of the client's list does not matter: utf-16 with utf-32 gives UTF-32, and utf-8
    // anywhere in the list wins.
    bool utf8 = false, utf32 = false;
    for (const Json& e : *offered) {
      utf8 |= e == "utf-8";
      utf32 |= e == "utf-32";
    }
    // UTF-8 is the text's own: converting costs least.
    enc_ = utf8 ? Encoding::kUtf8 : utf32 ? Encoding::kUtf32 : Encoding::kUtf16;
  }
  const Json* changes = At(params, {"capabilities", "workspace", "workspaceEdit", "documentChanges"});
  // Decides the shape of a rename: versioned documentChanges, or the plain changes map.
  caps_.DocumentChanges = changes && changes->is_boolean() && changes->get<bool>();
  const Json* dyn = At(params, {"capabilities", "workspace", "didChangeWatchedFiles", "dynamicRegistration"});
  watch_ = dyn && dyn->is_boolean() && dyn->get<bool>();
  const Json* progress = At(params, {"capabilities", "window", "workDoneProgress"});
  progress_ = progress && progress->is_boolean() && progress->get<bool>();
  if (const Json* pid = Member(params, "processId"); options_.Parent && pid && pid->is_number_integer()) {
    const std::int64_t id = pid->get<std::int64_t>();
    // kill takes zero and negative numbers as process groups, so only a positive id that fits
    // pid_t is watched.
    if (id > 0 && id <= std::numeric_limits<pid_t>::max()) parent_ = WatchParent(static_cast<pid_t>(id));
  }

  // The first form present wins: workspaceFolders if it is an array, even an empty one, then
  // rootUri, then rootPath. Entries whose URI is no file path are passed over.
  std::vector<std::string> roots;
  if (const Json* wf = Member(params, "workspaceFolders"); wf && wf->is_array()) {
    for (const Json& f : *wf)
      if (const std::string* uri = Text(Member(f, "uri")))
        if (auto path = PathOf(*uri)) roots.push_back(*path);
  } else if (const std::string* root = Text(Member(params, "rootUri"))) {
    if (auto path = PathOf(*root)) roots.push_back(*path);
  } else if (const std::string* path = Text(Member(params, "rootPath"))) {
    if (!path->empty()) roots.push_back(base::CleanPath(*path));
  }
  // Without disk access no folder is set, whatever the client named.
  if (!options_.Disk) roots.clear();
  const std::vector<std::string> problems = ws_.SetFolders(std::move(roots));
  // The compile itself waits for Serve's loop, so the answer goes out before any progress or
  // diagnostics.
  dirty_ = true;

  Json sync = Json::object();
  sync["openClose"] = true;
  sync["change"] = 2;  // incremental
  Json caps = Json::object();
  // Has to name enc_ as chosen above, as the client counts its positions by this answer.
  caps["positionEncoding"] = Name(enc_);
  caps["textDocumentSync"] = std::move(sync);
  caps["hoverProvider"] = true;
  caps["definitionProvider"] = true;
  Json completion = Json::object();
  // A list appears where a value starts: at a quote, and after a blank.
  completion["triggerCharacters"] = Json::array({"\"", " "});
  caps["completionProvider"] = std::move(completion);
  caps["documentSymbolProvider"] = true;
  caps["referencesProvider"] = true;
  caps["documentHighlightProvider"] = true;
  Json rename = Json::object();
  rename["prepareProvider"] = true;
  caps["renameProvider"] = std::move(rename);
  caps["workspaceSymbolProvider"] = true;
  caps["codeLensProvider"] = Json::object();
  caps["documentLinkProvider"] = Json::object();
  Json actions = Json::object();
  actions["codeActionKinds"] = Json::array({"quickfix"});
  caps["codeActionProvider"] = std::move(actions);
  if (options_.Format) caps["documentFormattingProvider"] = true;
  Json folders = Json::object();
  folders["supported"] = true;
  folders["changeNotifications"] = true;
  Json workspace = Json::object();
  workspace["workspaceFolders"] = std::move(folders);
  caps["workspace"] = std::move(workspace);
  Json info = Json::object();
  info["name"] = "quarvel";
  info["version"] = options_.Version;
  Json r = Json::object();
  r["capabilities"] = std::move(caps);
  r["serverInfo"] = std::move(info);
  pending_ = problems;
  return r;
}

// Nothing here is answered, so a notification that lacks its URI is dropped in silence.
void Server::notification(std::string_view method, const Json& params) {
  if (method == "exit") {
    exit_ = shutdown_ ? 0 : 1;
    return;
  }
  if (!initialized_) return;  // only exit counts before initialize
  if (method == "initialized") return initialized();
  if (method == "workspace/didChangeWatchedFiles" && options_.Disk) return watched(params);
  if (method == "workspace/didChangeWorkspaceFolders" && options_.Disk) return folders(params);
  if (!method.starts_with("textDocument/did")) return;  // $/cancelRequest and the rest: nothing to do
  const std::string* uri = Text(At(params, {"textDocument", "uri"}));
  if (!uri) return;
  const std::string name = NameOf(*uri);
  if (method == "textDocument/didOpen") {
    const std::string* text = Text(At(params, {"textDocument", "text"}));
    ws_.Open(name, *uri, text ? *text : std::string(), VersionOf(params));
    dirty_ = true;
  } else if (method == "textDocument/didChange") {
    changed(params);
  } else if (method == "textDocument/didClose") {
    ws_.Close(name);
    dirty_ = true;
  }
}

// Asks the client to report changes to .qvl files on disk, if it accepts such a registration at
// run time. The reports arrive in watched.
void Server::initialized() {
  if (!watch_) return;
  Json watcher = Json::object();
  watcher["globPattern"] = "**/*.qvl";
  Json options = Json::object();
  options["watchers"] = Json::array({std::move(watcher)});
  Json reg = Json::object();
  reg["id"] = "quarvel-watch";
  reg["method"] = "workspace/didChangeWatchedFiles";
  reg["registerOptions"] = std::move(options);
  Json params = Json::object();
  params["registrations"] = Json::array({std::move(reg)});
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = "quarvel-" + std::to_string(nextID_++);
  m["method"] = "client/registerCapability";
  m["params"] = std::move(params);
  send(m);
}

// Applies the changes in their order, each to the text the earlier ones left. The caller has
// checked that the URI is there.
void Server::changed(const Json& params) {
  const std::string* uri = Text(At(params, {"textDocument", "uri"}));
  std::string* text = ws_.Edit(NameOf(*uri));
  const Json* changes = Member(params, "contentChanges");
  if (!text || !changes || !changes->is_array()) return;
  ws_.SetVersion(NameOf(*uri), VersionOf(params));
  // The ranges go through one buffer, so that many of them cost their
  // distances and texts rather than a scan and a move of the whole text each.
  std::optional<EditBuffer> edit;
  for (const Json& c : *changes) {
    const std::string* with = Text(Member(c, "text"));
    if (!with) continue;
    const Json* range = Member(c, "range");
    if (!range) {
      // A change without a range brings the whole text, so edits still held in the buffer no
      // longer matter and are thrown away with it.
      edit.reset();
      *text = *with;
      continue;
    }
    const auto start = PositionOf(Member(*range, "start"));
    const auto end = PositionOf(Member(*range, "end"));
    // Only this change is skipped; the others still apply.
    if (!start || !end) continue;
    // The editor's text: a byte order mark is a character of it.
    if (!edit) edit.emplace(std::move(*text), enc_);
    edit->Replace(*start, *end, *with);
  }
  // While the buffer exists the text has been moved into it, so it must be put back before
  // returning. After a last change without a range there is no buffer and *text is already final.
  if (edit) *text = edit->Take();
  dirty_ = true;
}

void Server::watched(const Json& params) {
  const Json* changes = Member(params, "changes");
  if (!changes || !changes->is_array()) return;
  std::vector<Workspace::DiskChange> seen;
  for (const Json& c : *changes) {
    const std::string* uri = Text(Member(c, "uri"));
    const Json* type = Member(c, "type");
    if (!uri || !type || !type->is_number_integer()) continue;
    const bool changed = type->get<std::int64_t>() == 2;
    auto path = PathOf(*uri);
    if (changed && !path) continue;  // created or deleted: a walk, whatever the name
    // A creation or deletion whose URI is no file path is kept with an empty path.
    seen.push_back({path ? std::move(*path) : std::string(), changed});
  }
  show(ws_.Apply(seen));
  dirty_ = true;
}

// SetFolders takes the full list, so the change is worked out on a copy of the present one: with
// /a and /b open, removing /a and adding /b and /c gives /b and /c, with /b not doubled.
void Server::folders(const Json& params) {
  std::vector<std::string> now = ws_.Folders();
  auto paths = [&](std::string_view key) {
    std::vector<std::string> out;
    const Json* list = At(params, {"event", key});
    if (list && list->is_array())
      for (const Json& f : *list)
        if (const std::string* uri = Text(Member(f, "uri")))
          if (auto p = PathOf(*uri)) out.push_back(*p);
    return out;
  };
  // Removals come first, so a folder named in both lists stays.
  for (const std::string& gone : paths("removed")) std::erase(now, gone);
  for (std::string& added : paths("added"))
    if (std::find(now.begin(), now.end(), added) == now.end()) now.push_back(std::move(added));
  show(ws_.SetFolders(std::move(now)));
  dirty_ = true;
}

}  // namespace quarvel::lsp
