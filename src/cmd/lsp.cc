#include <unistd.h>

#include <iostream>

#include "base/quote.h"
#include "cmd/cmd.h"
#include "format/format.h"
#include "lsp/server.h"
#include "rpc/framing.h"

namespace quarvel::cmd {

namespace {

constexpr std::string_view kLspUsage =
    "Usage: quarvel lsp [--stdio]\n"
    "\n"
    "Serves the Language Server Protocol over standard input and output for editors:\n"
    "diagnostics as quarvel check gives them, hover, go to definition, completion,\n"
    "document outline and quick fixes. The workspace folders that the editor names\n"
    "are read as check reads folders, with the editor's unsaved texts in place of\n"
    "the files on disk. --stdio is accepted and changes nothing.\n"
    "Exit status: 0 after the editor's shutdown request, 1 otherwise, 2 usage error.\n";

}  // namespace

int cmdLsp(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help" || a == "-help") {
      err << kLspUsage;
      return 0;
    }
  }
  for (const std::string& a : args) {
    if (a != "--stdio" && a != "-stdio") {
      err << "quarvel lsp: unexpected argument " << base::Quote(a) << "\n\n" << kLspUsage;
      return 2;
    }
  }
  // Only the process's own standard input is polled for pending input.
  rpc::FramedReader reader(in, &in == &std::cin ? STDIN_FILENO : -1);
  // Formatting is quarvel fmt's, whole text for whole text; a text with
  // syntax errors is left as it is.
  auto format = [](std::string_view name, std::string_view text) -> std::optional<std::string> {
    format::Result r = format::Format(text, name);
    if (!r.Errors.empty()) return std::nullopt;
    return std::move(r.Text);
  };
  lsp::Server server(lsp::Options{std::string(kVersion), true, format});
  return server.Serve(reader, out);
}

}  // namespace quarvel::cmd
