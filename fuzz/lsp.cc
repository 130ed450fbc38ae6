// Framing and request handling of the language server. The first byte picks
// the form: even, each further line is one message body, framed here with
// its right length; odd, the rest is the byte stream as it is. The server
// must end with status 0 or 1 and write only well-formed frames, each a
// JSON-RPC 2.0 object. Nothing is read from disk.
#include <sstream>

#include "base/json.h"
#include "fuzz.h"
#include "lsp/server.h"
#include "rpc/framing.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes = FuzzBytes(data, size);
  const bool raw = (bytes.front() & 1) != 0;
  bytes.remove_prefix(1);
  std::string stream;
  if (raw) {
    stream = bytes;
  } else {
    while (!bytes.empty()) {
      const std::size_t nl = bytes.find('\n');
      const std::string_view body = bytes.substr(0, nl);
      stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      stream += body;
      bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    }
  }
  std::istringstream in(stream);
  std::ostringstream out;
  rpc::FramedReader reader(in);
  lsp::Server server(lsp::Options{"0.1.0", false, nullptr, false});
  const int status = server.Serve(reader, out);
  FUZZ_CHECK(status == 0 || status == 1);

  const std::string written = out.str();
  std::string_view rest = written;
  constexpr std::string_view kHead = "Content-Length: ";
  while (!rest.empty()) {
    FUZZ_CHECK(rest.starts_with(kHead));
    rest.remove_prefix(kHead.size());
    const std::size_t end = rest.find("\r\n\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::size_t n = std::stoul(std::string(rest.substr(0, end)));
    rest.remove_prefix(end + 4);
    FUZZ_CHECK(n <= rest.size());
    const base::Json m = base::Json::parse(rest.substr(0, n), nullptr, false);
    FUZZ_CHECK(m.is_object());
    FUZZ_CHECK(m.contains("jsonrpc") && m["jsonrpc"] == "2.0");
    FUZZ_CHECK(m.contains("method") || m.contains("result") || m.contains("error"));
    rest.remove_prefix(n);
  }
  return 0;
}
