#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "syntax/lines.h"
#include "syntax/source_line.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {

Lines::Lines(std::string_view bytes) : bytes_(bytes) { at_ = BomSize(bytes); }

bool Lines::Next(std::string_view& line) {
  if (done_) return false;
  const LineEnd end = EndOfLine(bytes_, at_, Breaks::kLf);
  line = bytes_.substr(at_, end.End - at_);
  offset_ = at_;
  at_ = end.Next;
  ++number_;
  if (end.Next == std::string_view::npos) done_ = true;
  return true;
}

namespace {
// The tree as it grows: each node counts its children in its Children span
// (with no storage yet), and every link is kept in line order; spans get
// their storage in one pass at the end, so no node has a growing vector.
void Grow(base::Span<Node* const>& s) { s = base::Span<Node* const>(nullptr, s.size() + 1); }
}  // namespace

int EndCol(const Value& v) { return v.Pos.Col + static_cast<int>(base::CountChars(v.Raw())); }

Parsed Parse(std::string_view name, std::string_view bytes) { return Parser().Parse(name, bytes); }

void Parser::Recycle(File&& f) {
  spare_.emplace(std::move(f.arena));
  spare_->Reset();
  f.Nodes = {};
  f.Size = 0;
}

Parsed Parser::Parse(std::string_view name, std::string_view bytes) {
  Parsed out;
  File& file = out.File;
  file.Name = name;
  if (spare_) {
    file.arena = std::move(*spare_);
    spare_.reset();
  } else {
    // Nodes and values take a few times the bytes of their lines: a first
    // block of that size serves most files in one piece.
    file.arena = base::Arena(bytes.size() * 4);
  }
  std::vector<frame>& stack = stack_;
  std::vector<link>& links = links_;
  stack.clear();
  links.clear();
  links.reserve(bytes.size() / 24 + 8);  // a line a few dozen bytes long: one allocation, usually
  // A line's first token goes to key, to be copied into its node; the others
  // are written where they stay, in a run of storage taken from the arena ahead
  // (about one value for every 32 bytes of source, as is usual). A line that
  // does not fit moves, with what it has, to a fresh run.
  struct valueRun {
    base::Arena& arena;
    std::size_t size;  // of the next run
    Value key;
    bool first;
    Value* line;  // the current line's values after its first
    Value* at;
    Value* end;
    Value& Next() {
      if (first) {
        first = false;
        return key;
      }
      if (at == end) [[unlikely]] {
        const std::size_t have = static_cast<std::size_t>(at - line);
        const std::size_t n = std::max(size, 2 * have + 16);
        Value* fresh = arena.Uninit<Value>(n);
        for (std::size_t k = 0; k < have; ++k) fresh[k] = line[k];
        line = fresh, at = fresh + have, end = fresh + n;
      }
      return *at++;
    }
  } to{file.arena, bytes.size() / 32 + 16, {}, true, nullptr, nullptr, nullptr};
  base::Span<Node* const> top;
  // The lines as Lines gives them, each read once: its indentation, then its
  // tokens up to its end.
  std::size_t i = BomSize(bytes);
  for (int lineno = 1;; ++lineno) {
    const std::size_t begin = i;
    i = scan::SkipSpaces(bytes, i);
    const int ind = static_cast<int>(i - begin);
    // Adds the line's node, or its error; leaves i where the line's reading stopped.
    auto add = [&] {
      if (i < bytes.size() && bytes[i] == '\t') {
        out.Errors.push_back(
            {Pos{name, lineno, ind + 1}, "tabs are not allowed for indentation; use spaces",
             ind + 1 + static_cast<int>(base::CountChars(bytes.substr(i, EndOfLine(bytes, i, Breaks::kLf).End - i)))});
        return;
      }
      to.first = true;
      to.line = to.at;
      if (std::optional<Error> e =
              scan::TokenizeLine<true>(bytes, i, name, lineno, ind + 1, to, file.arena, nullptr)) {
        out.Errors.push_back(std::move(*e));
        to.at = to.line;  // its values' storage serves the next line
        return;
      }
      if (to.first) return;  // no token
      const Value& first = to.key;
      if (first.Kind == Kind::kString || first.Kind == Kind::kDate) {
        out.Errors.push_back({first.Pos,
                              fmt::format("a line must start with a keyword, found {} {}", KindName(first.Kind),
                                          base::Quote(first.Text)),
                              EndCol(first)});
        to.at = to.line;
        return;
      }
      Node& node = *file.arena.Uninit<Node>(1);  // every field set here
      node.Key = first;
      node.Args = base::Span<const Value>(to.line, static_cast<std::size_t>(to.at - to.line));
      node.Children = {};
      node.Pos = first.Pos;
      node.childIndent = 0;

      while (!stack.empty() && stack.back().indent >= ind) stack.pop_back();
      if (!stack.empty()) {
        Node& parent = *stack.back().node;
        if (parent.Children.empty() && parent.childIndent == 0) {
          parent.childIndent = ind;
        } else if (parent.childIndent != ind) {
          out.Errors.push_back(
              {node.Pos, fmt::format("inconsistent indentation: lines under {} use {} spaces, this one uses {}",
                                     base::Quote(parent.Key.Text), parent.childIndent, ind),
               EndCol(node.Key)});
        }
        Grow(parent.Children);
        links.push_back({&parent, &node});
      } else {
        if (ind != 0)
          out.Errors.push_back(
              {node.Pos, "unexpected indentation: top-level lines start at column 1", EndCol(node.Key)});
        Grow(top);
        links.push_back({nullptr, &node});
      }
      stack.push_back({ind, &node});
    };
    add();
    // The next line starts after this one's line feed (where the reading
    // stopped, usually: the tokens run to the line's end).
    i = i < bytes.size() && bytes[i] == '\n' ? i + 1 : EndOfLine(bytes, i, Breaks::kLf).Next;
    if (i == std::string_view::npos) break;
  }

  // Give every list of children its storage, then fill the lists in order.
  auto storage = [&](base::Span<Node* const>& s) {
    s = base::Span<Node* const>(file.arena.Uninit<Node*>(s.size()), 0);  // filled below
  };
  auto append = [](base::Span<Node* const>& s, Node* n) {
    const_cast<Node**>(s.data())[s.size()] = n;
    s = base::Span<Node* const>(s.data(), s.size() + 1);
  };
  storage(top);
  for (const link& l : links)
    if (l.child->Children.size() > 0) storage(l.child->Children);
  for (const link& l : links) append(l.parent ? l.parent->Children : top, l.child);
  file.Nodes = top;
  file.Size = links.size();
  return out;
}

}  // namespace quarvel::syntax
