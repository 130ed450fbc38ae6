#include <fmt/format.h>

#include "base/quote.h"
#include "format/format.h"
#include "syntax/tokens.h"

namespace quarvel::format {

namespace {

// The comments of a source in order, each without its trailing blanks.
std::vector<std::string> Comments(std::string_view bytes) {
  std::vector<std::string> out;
  const syntax::TokenStream tokens(bytes);
  for (std::size_t l = 0; l < tokens.Lines().Count(); ++l) {
    std::string_view comment = tokens.CommentOf(l);
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\t' || comment.back() == '\r'))
      comment.remove_suffix(1);
    if (!comment.empty()) out.emplace_back(comment);
  }
  return out;
}

std::string Show(const syntax::Value& v) {
  return fmt::format("{} {} at {}:{}", syntax::KindName(v.Kind), base::Quote(v.Text), v.Pos.Line, v.Pos.Col);
}

// The first difference between two trees, walked side by side.
std::optional<std::string> Compare(const syntax::File& a, const syntax::File& b) {
  struct pair {
    base::Span<syntax::Node* const> a, b;
  };
  std::vector<pair> stack{{a.Nodes, b.Nodes}};
  while (!stack.empty()) {
    pair p = stack.back();
    stack.pop_back();
    if (p.a.size() != p.b.size())
      return fmt::format("{} lines where there were {}", p.b.size(), p.a.size());
    for (std::size_t i = 0; i < p.a.size(); ++i) {
      const syntax::Node& x = *p.a[i];
      const syntax::Node& y = *p.b[i];
      auto same = [](const syntax::Value& v, const syntax::Value& w) { return v.Kind == w.Kind && v.Text == w.Text; };
      if (!same(x.Key, y.Key)) return fmt::format("key {} became {}", Show(x.Key), Show(y.Key));
      if (x.Args.size() != y.Args.size())
        return fmt::format("line of {} has {} values, had {}", Show(x.Key), y.Args.size(), x.Args.size());
      for (std::size_t j = 0; j < x.Args.size(); ++j)
        if (!same(x.Args[j], y.Args[j])) return fmt::format("value {} became {}", Show(x.Args[j]), Show(y.Args[j]));
      stack.push_back({x.Children, y.Children});
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Verify(std::string_view bytes) {
  const syntax::Parsed before = syntax::Parse("", bytes);
  if (!before.Errors.empty()) return std::nullopt;
  const Result once = Format(bytes);
  if (!once.Errors.empty()) return "formatting reported syntax errors on a source that parses";
  const syntax::Parsed after = syntax::Parse("", once.Text);
  if (!after.Errors.empty())
    return fmt::format("the formatted text has a syntax error at {}:{}: {}", after.Errors[0].Pos.Line,
                       after.Errors[0].Pos.Col, after.Errors[0].Msg);
  if (auto d = Compare(before.File, after.File)) return "the tree changed: " + *d;
  if (Comments(bytes) != Comments(once.Text)) return std::string("the comments changed");
  const Result twice = Format(once.Text);
  if (twice.Text != once.Text) return std::string("formatting the formatted text changed it");
  return std::nullopt;
}

}  // namespace quarvel::format
