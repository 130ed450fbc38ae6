#ifndef QUARVEL_RPC_RPC_H_
#define QUARVEL_RPC_RPC_H_

// What the MCP server and the language server share of JSON-RPC 2.0: the
// error codes, an error's shape, and the envelope of an answer with the
// request's id echoed as it came. The messages are read through a
// rpc::Reader (framing.h: Content-Length frames; lines.h: one per line) and
// their members through rpc::json (json.h) or the protocol's tree.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::rpc {

// JSON-RPC's own codes, and the language server protocol's.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;

// A JSON-RPC error.
struct Error {
  int Code = 0;
  std::string Message;
};

// The compact JSON text of an error answer to the request whose id is id
// (compact JSON text, "null" when the id is not known):
// {"jsonrpc":"2.0","id":ID,"error":{"code":CODE,"message":"..."}}.
std::string ErrorText(std::string_view id, const Error& e);

// The text of a result answer up to its result, which the caller writes
// after it (and then "}"): {"jsonrpc":"2.0","id":ID,"result":
std::string ResultHead(std::string_view id);

// A server's methods: what answers each, by name, made once. H is what the
// server keeps for a method (a handler and what it needs).
template <typename H>
class Methods {
 public:
  Methods(std::initializer_list<std::pair<std::string_view, H>> list) : list_(list) {
    std::sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The method named name, or null.
  const H* Find(std::string_view name) const {
    auto it = std::lower_bound(list_.begin(), list_.end(), name, [](const auto& e, std::string_view n) { return e.first < n; });
    return it != list_.end() && it->first == name ? &it->second : nullptr;
  }

 private:
  std::vector<std::pair<std::string_view, H>> list_;
};

}  // namespace quarvel::rpc

#endif
