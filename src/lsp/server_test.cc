/*
 * Runs one scripted session through a Server over string streams and searches the raw output text,
 * so that ids are compared as bytes and not as parsed values.
 */
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <sstream>

#include "rpc/framing.h"

namespace quarvel::lsp {
namespace {

std::string Frame(std::string_view body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body); }

// Every answer echoes its request's id byte for byte, as the JSON text came.
TEST(LspServer, EchoesIdsAsTheyCame) {
  const std::string ids[] = {R"("\u00e9x")", "18446744073709551615", "-0", R"("a\/b")", "7"};
  std::string in = Frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
  // The blanks around the id are not part of its JSON text, so the expected answer has none.
  for (const std::string& id : ids) in += Frame(R"({"jsonrpc":"2.0","id": )" + id + R"( ,"method":"quarvel/none"})");
  in += Frame(R"({"jsonrpc":"2.0","id":1,"id":"last","method":"shutdown"})");
  std::istringstream input(in);
  std::ostringstream out;
  rpc::FramedReader reader(input);
  Server server(Options{"0", false, nullptr, false});
  // The input holds no exit notification: Serve returns at the end of input.
  server.Serve(reader, out);
  const std::string got = out.str();
  for (const std::string& id : ids)
    EXPECT_NE(got.find(R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":-32601,)"), std::string::npos) << id;
  // Of two id members the later one is echoed.
  EXPECT_NE(got.find(R"({"jsonrpc":"2.0","id":"last","result":null})"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::lsp
