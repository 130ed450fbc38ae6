#include "diag/diagnostic.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "base/quote.h"

namespace quarvel::diag {

Severity SeverityOf(std::string_view code) {
  if (code.starts_with("E_")) return kError;
  if (code.starts_with("W_")) return kWarning;
  return kInfo;
}

Counts Count(const List& list) {
  Counts c;
  for (const Diagnostic& d : list) {
    Severity s = d.severity();
    if (s == kError) {
      ++c.Errors;
    } else if (s == kWarning) {
      ++c.Warnings;
    } else {
      ++c.Infos;
    }
  }
  return c;
}

void Sort(List& list) {
  // Keys are sorted rather than the records, which are moved once at the
  // end: a file's rank among the files named (so that its name is compared
  // once per pair of files, not per pair of records), line, column and index;
  // code and message are compared only between records of one place, and
  // ties go by index, which keeps the order stable.
  struct key {
    std::uint32_t File;
    int Line;
    int Col;
    std::uint32_t Index;
  };
  std::vector<std::string_view> files;
  std::unordered_map<std::string_view, std::uint32_t> rank;
  std::vector<key> keys(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Diagnostic& d = list[i];
    std::uint32_t f;
    if (i > 0 && list[i - 1].File == d.File) {
      f = keys[i - 1].File;  // a file's findings mostly come together
    } else {
      auto [it, fresh] = rank.try_emplace(d.File, static_cast<std::uint32_t>(files.size()));
      if (fresh) files.push_back(d.File);
      f = it->second;
    }
    keys[i] = key{f, d.Line, d.Col, static_cast<std::uint32_t>(i)};
  }
  // Ranks in byte order of name.
  std::vector<std::uint32_t> byName(files.size());
  for (std::size_t i = 0; i < byName.size(); ++i) byName[i] = static_cast<std::uint32_t>(i);
  // The files come in a few ascending runs (a project's files in order,
  // once per phase that found something): the runs are found and merged.
  auto byBytes = [&](std::uint32_t a, std::uint32_t b) { return files[a] < files[b]; };
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < files.size(); ++i)
    if (files[i] < files[i - 1]) runs.push_back(i);
  runs.push_back(files.size());
  while (runs.size() > 2) {
    std::size_t kept = 0;
    for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
      std::inplace_merge(byName.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                         byName.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                         byName.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]), byBytes);
      runs[kept++] = runs[r];
    }
    if (runs.size() % 2 == 0) runs[kept++] = runs[runs.size() - 2];
    runs[kept++] = runs.back();
    runs.resize(kept);
  }
  std::vector<std::uint32_t> order(files.size());
  for (std::size_t r = 0; r < byName.size(); ++r) order[byName[r]] = static_cast<std::uint32_t>(r);
  for (key& k : keys) k.File = order[k.File];
  auto before = [&list](const key& a, const key& b) {
    if (a.File != b.File) return a.File < b.File;
    if (a.Line != b.Line) return a.Line < b.Line;
    if (a.Col != b.Col) return a.Col < b.Col;
    const Diagnostic& x = list[a.Index];
    const Diagnostic& y = list[b.Index];
    if (int c = x.Code.compare(y.Code); c != 0) return c < 0;
    if (int c = x.Message.compare(y.Message); c != 0) return c < 0;
    return a.Index < b.Index;
  };
  if (std::is_sorted(keys.begin(), keys.end(), before)) return;
  std::sort(keys.begin(), keys.end(), before);
  // Records moved into place along the cycles of the order, so that no
  // second list of them is made: position j takes the record keys[j] names,
  // and a position placed names itself.
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].Index == k) continue;
    Diagnostic held = std::move(list[k]);
    std::size_t j = k;
    for (;;) {
      const std::size_t from = keys[j].Index;
      keys[j].Index = static_cast<std::uint32_t>(j);
      if (from == k) {
        list[j] = std::move(held);
        break;
      }
      list[j] = std::move(list[from]);
      j = from;
    }
  }
}

void WriteText(std::ostream& out, const List& list) {
  std::size_t width = 0;
  for (const Diagnostic& d : list) width = std::max(width, d.Code.size());
  // Made in one buffer and written in large pieces: a large project has tens
  // of thousands of lines. Each text is shown on its own; the separators
  // between them hold no control character, so this is the line shown whole.
  constexpr std::size_t kFlush = 1 << 20;
  std::string buf;
  buf.reserve(kFlush + 4096);
  auto number = [&buf](int n) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    buf.append(digits, end);
  };
  for (const Diagnostic& d : list) {
    base::AppendShown(buf, d.Code);
    buf.append(width - std::min(width, d.Code.size()) + 2, ' ');
    base::AppendShown(buf, d.File);
    buf += ':';
    number(d.Line);
    buf += ':';
    number(d.Col);
    buf.append("  ");
    base::AppendShown(buf, d.Message);
    buf += '\n';
    if (!d.Fix.empty()) {
      buf.append(width + 2, ' ');
      buf.append("fix: ");
      base::AppendShown(buf, d.Fix);
      buf += '\n';
    }
    if (buf.size() >= kFlush) {
      out << buf;
      buf.clear();
    }
  }
  out << buf;
}

namespace {

// Each record once, for a JsonWriter and a JsonBuilder alike.
template <typename W>
void Put(W& w, const Diagnostic& d) {
  w.BeginObject();
  w.Key("file");
  w.String(d.File);
  w.Key("line");
  w.Int(d.Line);
  w.Key("col");
  w.Int(d.Col);
  w.Key("severity");
  w.String(d.severity());
  w.Key("code");
  w.String(d.Code);
  w.Key("message");
  w.String(d.Message);
  if (!d.Fix.empty()) {
    w.Key("fix");
    w.String(d.Fix);
  }
  w.EndObject();
}

template <typename W>
void Put(W& w, const List& list) {
  w.BeginArray();
  for (const Diagnostic& d : list) Put(w, d);
  w.EndArray();
}

template <typename W>
void Put(W& w, const Counts& c) {
  w.BeginObject();
  w.Key("errors");
  w.Int(c.Errors);
  w.Key("warnings");
  w.Int(c.Warnings);
  w.Key("infos");
  w.Int(c.Infos);
  w.EndObject();
}

template <typename T>
base::Json Built(const T& v) {
  base::JsonBuilder b;
  Put(b, v);
  return b.Finish();
}

}  // namespace

base::Json ToJson(const Diagnostic& d) { return Built(d); }
base::Json ToJson(const List& list) { return Built(list); }
base::Json ToJson(const Counts& c) { return Built(c); }
void WriteJson(base::JsonWriter& w, const Diagnostic& d) { Put(w, d); }
void WriteJson(base::JsonWriter& w, const List& list) { Put(w, list); }
void WriteJson(base::JsonWriter& w, const Counts& c) { Put(w, c); }

}  // namespace quarvel::diag
