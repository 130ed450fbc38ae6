// The canonical layout of a source, all of it in this file. No option changes it.
//
//   1. Each line is indented two spaces per nesting level.
//   2. Tokens are separated by one space; trailing blanks go; a trailing
//      comment stands one space after the last token.
//   3. Every comment is kept in its place. A comment line is indented as the
//      line that follows it, unless it ends a block: written deeper than that
//      line, it takes the deepest open level (the line before it or one of its
//      parents) whose indentation it reaches.
//   4. Runs of blank lines shrink to one; no blank line at the start of the
//      text, at its end, or right after a line that opens nested lines;
//      exactly one line feed ends every line.
//   5. Quoted texts are written with the fewest escapes (\" \\ \n only),
//      which is as they are written in a source that parses; words, numbers
//      and dates stay as written.
//   6. Line feeds only; a byte order mark is dropped.
//
// Nesting comes from the parser's tree, never from a second reading of the
// indentation; Format only runs on sources without syntax errors, where every
// level's lines share one indentation.
#include "format/format.h"

#include "syntax/tokens.h"

namespace quarvel::format {

namespace {

constexpr int kIndent = 2;  // spaces per level

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A comment without its trailing blanks (a carriage return among them: left
// before a line feed it would be dropped by the next parse).
std::string_view TrimComment(std::string_view c) {
  while (!c.empty() && (Blank(c.back()) || c.back() == '\r')) c.remove_suffix(1);
  return c;
}

// Every token as written. For a quoted text that is already the fewest
// escapes: \" \\ and \n are the only escapes there are, and each is the
// only way to write its character inside quotes.
void WriteValue(std::string& out, const syntax::Value& v) { out += v.Raw(); }

// The nodes of a tree one by one in pre-order (which is line order), each
// with its depth; no recursion, so any depth is fine.
class Walk {
 public:
  explicit Walk(const syntax::File& f) { push(f.Nodes, 0); }
  // The next node and its depth; false after the last.
  bool Next(const syntax::Node*& n, int& depth) {
    if (stack_.empty()) return false;
    n = stack_.back().node;
    depth = stack_.back().depth;
    stack_.pop_back();
    push(n->Children, depth + 1);
    return true;
  }

 private:
  struct item {
    const syntax::Node* node;
    int depth;
  };
  void push(base::Span<syntax::Node* const> nodes, int depth) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack_.push_back({*it, depth});
  }
  std::vector<item> stack_;
};

// Writes the lines; comment and blank lines wait until the next keyword line
// (or the end) tells how deep they go.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Blank() { pending_.push_back({true, 0, {}}); }
  void Comment(int indent, std::string_view text) { pending_.push_back({false, indent, text}); }

  void Line(const syntax::Node& n, int depth, int indent, std::string_view comment) {
    flush(depth);
    begin(depth);
    WriteValue(out_, n.Key);
    for (const syntax::Value& v : n.Args) {
      out_ += ' ';
      WriteValue(out_, v);
    }
    if (!comment.empty()) {
      out_ += ' ';
      out_ += comment;
    }
    out_ += '\n';
    opener_ = !n.Children.empty();
    open_.resize(static_cast<std::size_t>(depth));
    open_.push_back(indent);
  }

  void End() { flush(0); }

 private:
  struct waiting {
    bool blank;
    int indent;
    std::string_view text;
  };

  // The level of a comment line indented by indent, before a line at depth next.
  int level(int indent, int next) const {
    for (int d = static_cast<int>(open_.size()) - 1; d > next; --d)
      if (open_[static_cast<std::size_t>(d)] <= indent) return d;
    return next;
  }

  void flush(int next) {
    for (const waiting& w : pending_) {
      if (w.blank) {
        blank_ = started_ && !opener_;
        continue;
      }
      begin(level(w.indent, next));
      out_ += w.text;
      out_ += '\n';
      opener_ = false;
    }
    pending_.clear();
  }

  // Starts a line at depth, after the one blank line that is owed.
  void begin(int depth) {
    if (blank_) out_ += '\n';
    blank_ = false;
    started_ = true;
    out_.append(static_cast<std::size_t>(depth * kIndent), ' ');
  }

  std::string& out_;
  std::vector<waiting> pending_;
  std::vector<int> open_;  // indentation in the source of the open line at each depth
  bool started_ = false;   // a line has been written
  bool opener_ = false;    // the last line written has nested lines
  bool blank_ = false;     // a blank line is owed before the next line
};

}  // namespace

Result Format(std::string_view bytes, std::string_view name) {
  Result r;
  syntax::Parsed p = syntax::Parse(name, bytes);
  if (!p.Errors.empty()) {
    r.Errors = std::move(p.Errors);
    return r;
  }
  r.Text.reserve(bytes.size() + bytes.size() / 8);
  Writer w(r.Text);
  Walk walk(p.File);
  const syntax::Node* node = nullptr;
  int depth = 0;
  bool more = walk.Next(node, depth);
  // The lines and comments as the syntax layer's token stream has them; the
  // tree says which lines are nodes.
  const syntax::TokenStream tokens(bytes);
  const syntax::LineTable& lines = tokens.Lines();
  for (std::size_t l = 0; l < lines.Count(); ++l) {
    const std::string_view line = lines.Line(l);
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view comment = TrimComment(tokens.CommentOf(l));
    if (more && static_cast<std::size_t>(node->Pos.Line) == l + 1) {
      w.Line(*node, depth, static_cast<int>(indent), comment);
      more = walk.Next(node, depth);
      continue;
    }
    // Without syntax errors, a line that is no node is blank or a comment.
    if (comment.empty()) {
      w.Blank();
    } else {
      w.Comment(static_cast<int>(indent), comment);
    }
  }
  w.End();
  return r;
}

}  // namespace quarvel::format
