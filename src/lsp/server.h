#ifndef QUARVEL_LSP_SERVER_H_
#define QUARVEL_LSP_SERVER_H_

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "base/json.h"
#include "compile/compile.h"
#include "compile/incremental.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "rpc/framing.h"
#include "rpc/rpc.h"
#include "lsp/position.h"
#include "lsp/workspace.h"

namespace quarvel::lsp {

// JSON-RPC and protocol error codes.
using rpc::kInvalidParams;
using rpc::kInvalidRequest;
using rpc::kMethodNotFound;
using rpc::kParseError;
using rpc::kRequestFailed;
using rpc::kServerNotInitialized;

// Bodies nested deeper than this are refused as unparsable: no message of
// the protocol comes near it, and nothing that reads one need recurse far.
inline constexpr int kMaxDepth = 256;

struct Options {
  std::string Version;  // serverInfo.version
  // False: workspace folders and watched files are ignored and only open
  // documents compile, so that nothing is read from disk (the fuzz target).
  bool Disk = true;
  // The formatter of `quarvel fmt`: the whole text formatted, or nullopt
  // when it cannot be. When set, the server offers textDocument/formatting
  // and answers with one edit over the whole document.
  std::function<std::optional<std::string>(std::string_view name, std::string_view text)> Format;
  // Whether the server ends its process when the editor process that
  // initialize names by processId ends (not in the fuzz target).
  bool Parent = true;
};

// The language server. One thread: each message is handled as it is read;
// after a run of document changes, the workspace is compiled once no more
// input is waiting (a burst of changes costs one compile), and the files
// whose findings changed are published. A request is answered after the
// changes that came before it are compiled, so always against the newest
// text, once. The compile is kept from one change to the next
// (compile::Incremental): an edit makes again only what it can change. When
// initialize names the editor's processId, the server exits (status 1) once
// that process has ended.
class Server {
 public:
  explicit Server(Options options) : options_(std::move(options)) {}
  ~Server();

  // Serves until the exit notification or the end of input; returns the
  // process's exit status: 0 when shutdown came first, else 1. Malformed
  // input is answered with its error and never ends it.
  int Serve(rpc::Reader& in, std::ostream& out);

 private:
  void message(std::string_view body);
  // id is the request id's JSON text as it came.
  void request(std::string_view id, std::string_view method, const base::Json& params);
  void notification(std::string_view method, const base::Json& params);
  base::Json initialize(const base::Json& params);
  void initialized();
  void changed(const base::Json& params);
  void watched(const base::Json& params);
  void folders(const base::Json& params);
  base::Json format(const std::string& name);
  void show(const std::vector<std::string>& problems);
  // Compiles when the workspace changed since the last compile, and
  // publishes what changed.
  void compile();

  void send(const base::Json& message);
  void sendText(std::string_view message);  // one message's JSON text
  // Answers the request whose id is the JSON text id ("null" when unknown).
  void reply(std::string_view id, base::Json result);
  void fail(std::string_view id, int code, std::string message);

  Options options_;
  std::ostream* out_ = nullptr;
  bool broken_ = false;  // writing failed: nothing more can be said
  bool initialized_ = false;
  bool shutdown_ = false;
  std::optional<int> exit_;
  bool watch_ = false;  // the client registers file watchers when asked
  Encoding enc_ = Encoding::kUtf16;
  Workspace ws_;
  Publications published_;
  compile::Incremental compiled_;
  bool once_ = false;  // compiled at least once
  bool progress_ = false;  // the client takes window/workDoneProgress
  std::jthread parent_;    // watches initialize's processId
  Derived derived_;  // of compiled_.Current()
  ClientCaps caps_;
  bool dirty_ = true;
  std::vector<std::string> pending_;  // problems to show once initialize is answered
  int nextID_ = 1;
};

// The name of a document's source: the cleaned path of a file URI, else the
// URI itself.
std::string NameOf(std::string_view uri);

}  // namespace quarvel::lsp

#endif
