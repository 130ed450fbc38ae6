#include "rpc/framing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quarvel::rpc {
namespace {

// Every frame up to the end: "BODY <bytes>" or "BAD <problem>".
std::vector<std::string> ReadAll(const std::string& input) {
  std::istringstream in(input);
  FramedReader r(in);
  std::vector<std::string> out;
  for (;;) {
    Frame f = r.Next();
    if (f.Kind == Frame::Kind::kEnd) return out;
    out.push_back(f.Kind == Frame::Kind::kBody ? "BODY " + std::string(f.Body) : "BAD " + f.Problem);
  }
}

TEST(Framing, Frames) {
  using V = std::vector<std::string>;
  struct Case {
    std::string input;
    V want;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", {"BODY {}"}},
      {"Content-Length: 2\r\n\r\n{}Content-Length: 4\r\n\r\nnull", {"BODY {}", "BODY null"}},
      // Case, spaces, bare LF, other headers, blank lines between messages.
      {"\r\n\ncontent-LENGTH:   3  \nContent-Type: x\r\n\r\n[1]", {"BODY [1]"}},
      {"Content-Length: 0\r\n\r\n", {"BODY "}},
      // Bodies are bytes: a CRLF or NUL inside one is kept.
      {std::string("Content-Length: 4\r\n\r\n\r\n\0x", 25), {std::string("BODY \r\n\0x", 9)}},
      {"Foo: bar\r\n\r\nContent-Length: 1\r\n\r\n1", {"BAD missing Content-Length", "BODY 1"}},
      {"no colon\r\n\r\n", {"BAD malformed header line"}},
      {"Content-Length: x1\r\n\r\n", {"BAD Content-Length is not a number"}},
      {"Content-Length: -1\r\n\r\n", {"BAD Content-Length is not a number"}},
      // A length past any body: skipped, which here reaches the end.
      {"Content-Length: 99999999999999999999999\r\n\r\n{}", {}},
      // A body that holds more than it says runs into the next header, which
      // is found inside the line.
      {"Content-Length: 1\r\n\r\n{}Content-Length: 2\r\n\r\n[]", {"BODY {", "BODY []"}},
      // A truncated body or header is the end of input.
      {"Content-Length: 10\r\n\r\n{}", {}},
      {"Content-Length: 2\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.input), c.want) << c.input;
}

TEST(Framing, LongHeaderLineIsCutNotHeld) {
  std::string input(kMaxHeaderLine * 3, 'x');
  input += "\r\n\r\nContent-Length: 1\r\n\r\n7";
  EXPECT_EQ(ReadAll(input), (std::vector<std::string>{"BAD malformed header line", "BODY 7"}));
}

TEST(Framing, WriteAndReady) {
  std::ostringstream out;
  ASSERT_TRUE(Write(out, "{\"a\":\"ñ\"}"));
  EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"ñ\"}");
  std::istringstream in(out.str() + out.str());
  FramedReader r(in);
  EXPECT_TRUE(r.Ready());
  EXPECT_EQ(r.Next().Body, "{\"a\":\"ñ\"}");
  EXPECT_TRUE(r.Ready());
  EXPECT_EQ(r.Next().Body, "{\"a\":\"ñ\"}");
  EXPECT_FALSE(r.Ready());
}

}  // namespace
}  // namespace quarvel::rpc
