// Parse of one source: never fails; errors come in line order, at most one a
// line, at real positions; every node is a keyword line nested deeper than
// its parent, on a later line; every token's bytes as written lie in the
// input, and a text without escapes is a view into them.
#include <vector>

#include "fuzz.h"
#include "syntax/syntax.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = FuzzBytes(data, size);
  const syntax::Parsed p = syntax::Parse("fuzz.qvl", bytes);
  int lines = 1;
  for (char c : bytes) lines += c == '\n';

  int last = 0;
  for (const syntax::Error& e : p.Errors) {
    FUZZ_CHECK(e.Pos.File == "fuzz.qvl");
    FUZZ_CHECK(e.Pos.Line > last && e.Pos.Line <= lines);
    FUZZ_CHECK(e.Pos.Col >= 1);
    FUZZ_CHECK(!e.Msg.empty());
    last = e.Pos.Line;
  }

  std::size_t seen = 0;
  std::vector<const syntax::Node*> stack(p.File.Nodes.rbegin(), p.File.Nodes.rend());
  int prev_line = 0;
  while (!stack.empty()) {
    const syntax::Node* n = stack.back();
    stack.pop_back();
    ++seen;
    // Pre-order visits lines in file order.
    FUZZ_CHECK(n->Pos.Line > prev_line && n->Pos.Line <= lines);
    prev_line = n->Pos.Line;
    FUZZ_CHECK(n->Pos.Line == n->Key.Pos.Line && n->Pos.Col == n->Key.Pos.Col);
    FUZZ_CHECK(n->Key.Kind == syntax::Kind::kIdent || n->Key.Kind == syntax::Kind::kNumber);
    auto written = [&](const syntax::Value& v) {
      FUZZ_CHECK(v.Src >= bytes.data() && v.Src + v.Len <= bytes.data() + bytes.size() && v.Len > 0);
      if (!v.Escaped) FUZZ_CHECK(v.Text.data() >= v.Src && v.Text.data() + v.Text.size() <= v.Src + v.Len);
      if (v.Kind != syntax::Kind::kString) FUZZ_CHECK(v.Text == v.Raw());
    };
    written(n->Key);
    for (const syntax::Value& v : n->Args) {
      written(v);
      FUZZ_CHECK(v.Pos.Line == n->Pos.Line && v.Pos.Col > n->Pos.Col);
      if (v.Kind == syntax::Kind::kDate) FUZZ_CHECK(syntax::IsDate(v.Text));
      if (v.Kind == syntax::Kind::kNumber) FUZZ_CHECK(syntax::IsNumber(v.Text) && !syntax::IsDate(v.Text));
      if (v.Kind == syntax::Kind::kIdent) FUZZ_CHECK(syntax::IsIdent(v.Text));
    }
    for (const syntax::Node* c : n->Children) FUZZ_CHECK(c->Pos.Col > n->Pos.Col);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(*it);
  }
  FUZZ_CHECK(seen == p.File.Size);
  return 0;
}
