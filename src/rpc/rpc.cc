/*
 * Formats JSON-RPC envelopes as text, inserting the id unquoted and unescaped.
 */
#include "rpc/rpc.h"

#include <fmt/format.h>

#include "base/json.h"

namespace quarvel::rpc {

std::string ErrorText(std::string_view id, const Error& e) {
  // Doubled braces print single ones; JsonCompact quotes and escapes the message.
  return fmt::format("{{\"jsonrpc\":\"2.0\",\"id\":{},\"error\":{{\"code\":{},\"message\":{}}}}}", id, e.Code,
                     base::JsonCompact(base::Json(e.Message)));
}

std::string ResultHead(std::string_view id) { return fmt::format("{{\"jsonrpc\":\"2.0\",\"id\":{},\"result\":", id); }

}  // namespace quarvel::rpc
