#include "diag/diagnostic.h"

#include <algorithm>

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
  std::stable_sort(list.begin(), list.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (int c = a.File.compare(b.File); c != 0) return c < 0;
    if (a.Line != b.Line) return a.Line < b.Line;
    if (a.Col != b.Col) return a.Col < b.Col;
    if (int c = a.Code.compare(b.Code); c != 0) return c < 0;
    return a.Message.compare(b.Message) < 0;
  });
}

void WriteText(std::ostream& out, const List& list) {
  std::size_t width = 0;
  for (const Diagnostic& d : list) width = std::max(width, d.Code.size());
  std::string line, buf;
  for (const Diagnostic& d : list) {
    buf.clear();
    line.clear();
    fmt::format_to(std::back_inserter(line), "{:<{}}  {}:{}:{}  {}\n", d.Code, width, d.File, d.Line,
                   d.Col, d.Message);
    base::AppendLine(buf, line);
    if (!d.Fix.empty()) {
      line.clear();
      fmt::format_to(std::back_inserter(line), "{:<{}}  fix: {}\n", "", width, d.Fix);
      base::AppendLine(buf, line);
    }
    out << buf;
  }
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
