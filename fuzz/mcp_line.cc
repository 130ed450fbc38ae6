// One MCP request line (or a few) through the server. The server never stops
// on input short of the line limit; it answers with one valid compact JSON
// line per request that has an id, and nothing for blank lines and
// notifications.
#include <sstream>

#include "base/utf8.h"
#include "fuzz.h"
#include "rpc/json.h"
#include "mcp/server.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = FuzzBytes(data, size);
  std::istringstream in{std::string(bytes)};
  std::ostringstream out;
  const mcp::Server server{"0.1.0"};
  const auto served = server.Serve(in, out);
  FUZZ_CHECK(served.has_value());

  std::size_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  const std::string replies = out.str();
  std::size_t count = 0;
  for (std::size_t at = 0; at < replies.size();) {
    const std::size_t nl = replies.find('\n', at);
    FUZZ_CHECK(nl != std::string::npos);  // every reply ends with LF
    const std::string_view reply(replies.data() + at, nl - at);
    FUZZ_CHECK(reply.starts_with("{\"jsonrpc\":\"2.0\",\"id\":"));
    FUZZ_CHECK(rpc::json::Valid(reply, 1 << 30));
    FUZZ_CHECK(base::IsValidUtf8(reply));
    ++count;
    at = nl + 1;
  }
  FUZZ_CHECK(count <= lines);
  return 0;
}
