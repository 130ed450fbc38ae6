/*
 * Turns compiler diagnostics into the findings that the report writers share, and supplies the
 * path, hash and dispatch helpers around them. FromDiagnostics calls Of for each diagnostic, which
 * copies the position, message and fix and then has Describe add the catalogue texts. Write hands
 * a finished Input to the writer for the chosen format.
 */
#include <unordered_map>

#include <fmt/format.h>

#include "diag/codes.h"
#include "report/report.h"

namespace quarvel::report {

std::optional<Format> ParseFormat(std::string_view name) {
  if (name == "github") return Format::kGithub;
  if (name == "sarif") return Format::kSarif;
  if (name == "gitlab") return Format::kGitlab;
  if (name == "junit") return Format::kJunit;
  return std::nullopt;
}

std::string RelativePath(std::string_view name, std::string_view cwd) {
  if (name.starts_with('/')) {
    while (cwd.size() > 1 && cwd.ends_with('/')) cwd.remove_suffix(1);
    if (cwd == "/") return name.size() > 1 ? std::string(name.substr(1)) : std::string(name);
    // The slash test keeps sibling folders apart: with cwd "/work/app", "/work/app/a.qvl" becomes
    // "a.qvl" but "/work/apple/a.qvl" stays whole. The size test keeps cwd itself from turning
    // into an empty name.
    if (name.size() > cwd.size() + 1 && name.starts_with(cwd) && name[cwd.size()] == '/')
      return std::string(name.substr(cwd.size() + 1));
    return std::string(name);
  }
  while (name.starts_with("./") && name.size() > 2) {
    name.remove_prefix(2);
    while (name.starts_with('/')) name.remove_prefix(1);
  }
  return std::string(name);
}

namespace internal {

void Describe(Finding& f) {
  // A code the catalogue lacks leaves these texts empty, and the GitHub writer then titles the
  // finding with the bare code.
  if (const diag::CodeInfo* c = diag::Lookup(f.Code)) {
    f.Title = c->title;
    f.Explanation = c->explanation;
    f.Example = c->example;
    f.Fixed = c->fixed;
  }
}

Finding Of(const diag::Diagnostic& d, std::string file) {
  Finding f;
  f.Code = d.Code;
  f.Severity = d.severity();
  f.File = std::move(file);
  f.Line = d.Line;
  f.Col = d.Col;
  // A finding whose end is not known stands for its first character's
  // place alone: the end stays unsaid.
  if (d.EndLine > 0 && d.EndCol > 0) {
    f.EndLine = d.EndLine;
    f.EndCol = d.EndCol;
  } else {
    f.EndLine = d.Line;
  }
  f.Message = d.Message;
  f.Hint = d.Fix;
  if (d.Exact) f.Fixes.push_back({d.Exact->Line, d.Exact->Col, d.Exact->EndLine, d.Exact->EndCol, d.Exact->Text});
  Describe(f);
  return f;
}

}  // namespace internal

std::uint64_t StableHash(std::initializer_list<std::string_view> texts) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 0x100000001b3ULL;
  };
  for (std::string_view t : texts) {
    // Mixing in the length first keeps {"ab", "c"} and {"a", "bc"} from feeding the same bytes.
    // Shifting takes the low byte first whatever the machine's byte order.
    for (std::uint64_t n = t.size(), i = 0; i < 8; ++i) mix(static_cast<unsigned char>(n >> (8 * i)));
    for (char c : t) mix(static_cast<unsigned char>(c));
  }
  return h;
}

std::string Hex(std::uint64_t hash) { return fmt::format("{:016x}", hash); }

std::vector<Fingerprint> Fingerprints(std::span<const Finding> findings) {
  std::vector<Fingerprint> out;
  out.reserve(findings.size());
  std::unordered_map<std::uint64_t, int> seen;
  for (const Finding& f : findings) {
    const std::uint64_t h = StableHash({f.File, f.Code, f.Message});
    // Two findings alike in file, code and message get occurrences 1 and 2. Entries stay parallel
    // to findings, and the GitLab writer pairs them by index.
    out.push_back({h, ++seen[h]});
  }
  return out;
}

std::string PathUri(std::string_view path) {
  std::string out;
  if (path.starts_with('/')) out = "file://";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      // Encoding goes byte by byte, so "é" in UTF-8 becomes "%C3%A9"; the unsigned value keeps
      // bytes above 127 from formatting as negative numbers.
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

std::string Write(Format format, const Input& in) {
  switch (format) {
    case Format::kGithub: return Github(in);
    case Format::kSarif: return Sarif(in);
    case Format::kGitlab: return Gitlab(in);
    case Format::kJunit: return Junit(in);
  }
  return {};
}

}  // namespace quarvel::report
