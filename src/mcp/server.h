#ifndef QUARVEL_MCP_SERVER_H_
#define QUARVEL_MCP_SERVER_H_

#include <expected>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/json.h"
#include "rpc/rpc.h"

namespace quarvel::mcp {

using rpcError = rpc::Error;
using rpc::kInvalidParams;
using rpc::kMethodNotFound;
using rpc::kParseError;

// The protocol versions the server speaks, most preferred first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// The Model Context Protocol server: JSON-RPC 2.0, one message per line.
// It holds nothing but the version it reports; every tool call compiles the
// files it carries (Serve keeps the module files of a session's recent calls
// loaded, which changes no answer), and nothing is read from or written to
// disk.
class Server {
 public:
  explicit Server(std::string version) : version_(std::move(version)) {}

  // Answers the requests on in, one line each, with one compact JSON line
  // each on out, in order, each flushed before the next line is read.
  // Malformed lines and failing tools are answered and never end it.
  // Returns at the end of in; fails on a line over 16 MiB, a read error or
  // a write error.
  std::expected<void, std::string> Serve(std::istream& in, std::ostream& out) const;

  // The result of one method, or its protocol error. params is the raw JSON
  // of the request's "params" (nullopt when there was none), from input that
  // json::Valid accepted.
  std::expected<base::Json, rpcError> handle(std::string_view method,
                                             std::optional<std::string_view> params) const;

  // The text that initialize hands to agents: four lines joined by LF.
  static std::string_view Instructions();

 private:
  std::string version_;
};

}  // namespace quarvel::mcp

#endif
