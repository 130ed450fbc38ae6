// Parse of one source: never fails; errors come in line order, at most one a
// line, at real positions; every node is a keyword line nested deeper than
// its parent, on a later line; every token's bytes as written lie in the
// input, and a text without escapes is a view into them. The token stream of
// the same bytes covers every line (tokens in order, then its comment, with
// only blanks between) and holds each node's tokens where the parser found
// them, of the same kinds.
#include <vector>

#include "fuzz.h"
#include "syntax/syntax.h"
#include "syntax/tokens.h"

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

  const syntax::TokenStream stream(bytes);
  const syntax::LineTable& table = stream.Lines();
  FUZZ_CHECK(static_cast<int>(table.Count()) == lines);
  for (std::size_t l = 0; l < table.Count(); ++l) {
    std::size_t at = table.Start(l);
    auto blanks = [&](std::size_t to) {
      FUZZ_CHECK(at <= to && to <= table.End(l));
      for (; at < to; ++at) FUZZ_CHECK(bytes[at] == ' ' || bytes[at] == '\t');
    };
    for (const syntax::Token& t : stream.Tokens(l)) {
      FUZZ_CHECK(t.Len > 0);
      blanks(t.Offset);
      at += t.Len;
      FUZZ_CHECK(at <= table.End(l));
    }
    if (const std::string_view c = stream.CommentOf(l); !c.empty()) {
      FUZZ_CHECK(c.front() == '#');
      blanks(static_cast<std::size_t>(c.data() - bytes.data()));
      at += c.size();
      FUZZ_CHECK(at == table.End(l));
    }
    blanks(table.End(l));
  }
  auto inStream = [&](const syntax::Value& v, std::size_t k) {
    const std::span<const syntax::Token> t = stream.Tokens(static_cast<std::size_t>(v.Pos.Line - 1));
    FUZZ_CHECK(k < t.size());
    FUZZ_CHECK(bytes.data() + t[k].Offset == v.Src && t[k].Len == v.Len);
    FUZZ_CHECK(static_cast<int>(t[k].Kind) == static_cast<int>(v.Kind));
  };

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
    inStream(n->Key, 0);
    FUZZ_CHECK(stream.Tokens(static_cast<std::size_t>(n->Pos.Line - 1)).size() == n->Args.size() + 1);
    std::size_t k = 0;
    for (const syntax::Value& v : n->Args) {
      written(v);
      inStream(v, ++k);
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
