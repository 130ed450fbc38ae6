#include "diag/codes.h"

#include <string>
#include <vector>

#include "base/embed.h"
#include "diag/diagnostic.h"

namespace quarvel::diag {

namespace {

constexpr std::string_view kCatalogueFile = "diag/codes.txt";

// The catalogue read from its data file: records start with "code", then a
// "title" line, then the blocks "explanation", "example" and "fixed", whose
// lines are indented by two spaces; "#" starts a comment line outside
// blocks. Explanations are joined into one line per paragraph.
struct table {
  std::vector<std::string> texts;  // owns what the records view; reserved, never moved
  std::vector<CodeInfo> records;

  table() {
    std::string_view data;
    for (const base::EmbeddedFile& f : base::EmbeddedFiles())
      if (f.path == kCatalogueFile) data = f.content;
    struct raw {
      std::string_view code, title;
      std::string explanation, example, fixed;
    };
    std::vector<raw> read;
    std::string* block = nullptr;
    bool paragraph = false;  // the explanation's last line was text
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      std::string_view line = data.substr(0, nl);
      data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
      if (line.starts_with("code ")) {
        read.push_back(raw{line.substr(5), {}, {}, {}, {}});
        block = nullptr;
      } else if (read.empty() || line.starts_with("#")) {
        continue;
      } else if (line.starts_with("title ")) {
        read.back().title = line.substr(6);
        block = nullptr;
      } else if (line == "explanation") {
        block = &read.back().explanation;
        paragraph = false;
      } else if (line == "example") {
        block = &read.back().example;
      } else if (line == "fixed") {
        block = &read.back().fixed;
      } else if (block && block == &read.back().explanation) {
        line = line.substr(line.find_first_not_of(' ') == std::string_view::npos ? line.size()
                                                                                : line.find_first_not_of(' '));
        if (line.empty()) {
          if (paragraph) *block += "\n\n";
          paragraph = false;
        } else {
          if (paragraph) *block += ' ';
          *block += line;
          paragraph = true;
        }
      } else if (block) {
        if (line.starts_with("  ")) line.remove_prefix(2);
        *block += line;
        *block += '\n';
      }
    }
    texts.reserve(read.size() * 3);
    for (raw& r : read) {
      // A block ends with one newline however many empty lines follow it.
      for (std::string* s : {&r.example, &r.fixed})
        while (s->ends_with("\n\n")) s->pop_back();
      while (r.explanation.ends_with('\n')) r.explanation.pop_back();
      texts.push_back(std::move(r.explanation));
      std::string_view explanation = texts.back();
      texts.push_back(std::move(r.example));
      std::string_view example = texts.back();
      texts.push_back(std::move(r.fixed));
      std::string_view fixed = texts.back();
      records.push_back(CodeInfo{r.code, SeverityOf(r.code), r.title, explanation, example, fixed});
    }
  }
};

const table& Table() {
  static const table t;
  return t;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const CodeInfo> Catalogue() { return Table().records; }

const CodeInfo* Lookup(std::string_view code) {
  for (const CodeInfo& c : Catalogue())
    if (SameIgnoringCase(c.code, code)) return &c;
  return nullptr;
}

}  // namespace quarvel::diag
