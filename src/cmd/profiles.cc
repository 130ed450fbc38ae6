// The profiles and days commands: questions about jurisdiction profiles
// rather than documents. Inputs are optional; they add profiles and closures.
#include <charconv>

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "cmd/cmd.h"
#include "compile/profiles.h"

namespace quarvel::cmd {

namespace {

// The first positional argument names a profile when it cannot be a path the
// user meant: it holds no "/", "." or "\" and nothing of that name exists.
bool IsProfileID(const std::string& arg) {
  if (arg.find_first_of("/.\\") != std::string::npos) return false;
  struct stat st{};
  return ::stat(arg.c_str(), &st) != 0;
}

// text padded with blanks on the right to width characters (not bytes).
std::string Pad(std::string_view text, std::size_t width) {
  std::string s(text);
  std::size_t n = base::CountChars(text);
  if (n < width) s.append(width - n, ' ');
  return s;
}

void WriteProfile(std::ostream& out, const compile::ProfileSummary& p, bool detail) {
  auto line = [&](std::string_view text) { base::WriteLine(out, text); };
  line(fmt::format("{} {}  {} · {} · lang {} · {}  ({})\n", p.ID, p.Version, p.Title, p.Country, p.Lang,
                   p.Currency, p.Builtin ? std::string("built in") : p.File));
  if (!detail) {
    std::string calendars = fmt::format("  {} regions; calendars:", p.Regions.size());
    for (const compile::CalendarSummary& c : p.Calendars) calendars += ' ' + c.ID;
    line(calendars + '\n');
    return;
  }
  out << "\nRegions:\n";
  for (const compile::RegionSummary& r : p.Regions)
    line(fmt::format("  {} {}\n", Pad(base::Shown(r.Code), 7), r.Name));
  for (const compile::CalendarSummary& c : p.Calendars) {
    out << '\n';
    line(fmt::format("Calendar {}: {} (applies to {})\n", c.ID, c.Title, c.Applies));
    line(fmt::format("  {}\n", c.Cite));
    line(fmt::format("  {} · checked {}\n", c.Source, c.AsOf));
    line(fmt::format("  rest days: {}\n", fmt::join(c.Rest, ", ")));
    for (const compile::HolidaySummary& h : c.Holidays)
      line(fmt::format("  holiday   {} {}\n", Pad(base::Shown(h.Rule), 22), h.Name));
    for (const compile::ClosureSummary& cl : c.Closures)
      line(fmt::format("  closed    {} {}\n", Pad(base::Shown(cl.Date), 22), cl.Name));
    for (const std::string& n : c.Notes) line(fmt::format("  note: {}\n", n));
  }
}

// An optional sign and decimal digits, within a 64-bit signed integer.
std::optional<std::int64_t> ParseCount(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Parse the magnitude as unsigned so that the most negative value fits.
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (v > kMax + 1) return std::nullopt;
    return v == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(v);
  }
  if (v > kMax) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

}  // namespace

int cmdProfiles(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("profiles");
  flags.Bool("json", "print profiles as JSON");
  if (flags.Parse(reorder(args, {}), err) != FlagSet::Outcome::kOk) return 2;
  Args inputs = flags.Args();
  std::optional<std::string> id;
  if (!inputs.empty() && IsProfileID(inputs.front())) {
    id = inputs.front();
    inputs.erase(inputs.begin());
  }
  std::optional<compile::Result> r = optional("profiles", inputs, err);
  if (!r) return 2;
  std::vector<compile::ProfileSummary> kept;
  for (compile::ProfileSummary& p : compile::ProfileSummaries(*r))
    if (!id || p.ID == *id) kept.push_back(std::move(p));
  if (id && kept.empty()) {
    err << "quarvel profiles: no profile " << base::Quote(*id) << '\n';
    return 2;
  }
  if (flags.GetBool("json")) {
    writeJSON(out, compile::ToJson(kept));
    return 0;
  }
  for (const compile::ProfileSummary& p : kept) WriteProfile(out, p, id.has_value());
  return 0;
}

int cmdDays(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("days");
  flags.Bool("json", "print the result as JSON");
  flags.String("calendar", "", "calendar id, such as mx.federal");
  flags.String("in", "", "jurisdiction whose calendar to use, such as MX");
  if (flags.Parse(reorder(args, {"calendar", "in"}), err) != FlagSet::Outcome::kOk) return 2;
  const Args& pos = flags.Args();
  if (pos.size() < 2) {
    err << "quarvel days: give a date and a number of days, such as: quarvel days 2026-12-21 10 --in MX\n";
    return 2;
  }
  std::optional<std::int64_t> n = ParseCount(pos[1]);
  if (!n) {
    err << "quarvel days: " << base::Quote(pos[1]) << " is not a number of days\n";
    return 2;
  }
  std::optional<compile::Result> r = optional("days", Args(pos.begin() + 2, pos.end()), err);
  if (!r) return 2;
  if (diag::Count(r->Diagnostics).Errors > 0) {
    err << "quarvel days: the input files have errors; run quarvel check on them first\n";
    return 1;
  }
  auto res = compile::BusinessDays(*r, pos[0], *n, flags.GetString("calendar"), flags.GetString("in"));
  if (!res) {
    err << "quarvel days: " << res.error() << '\n';
    return 2;
  }
  if (flags.GetBool("json")) {
    writeJSON(out, compile::ToJson(*res));
    return 0;
  }
  auto line = [&](std::string_view text) { base::WriteLine(out, text); };
  line(fmt::format("{}: {} business days after {} → {}\n", res->Calendar, res->Days, res->From, res->Date));
  int rest = 0;
  for (const compile::ClosureSummary& s : res->Skipped) {
    if (s.Kind == "rest") {
      ++rest;
      continue;
    }
    line(fmt::format("  skipped {}  {}\n", s.Date, s.Name));
  }
  if (rest > 0) out << fmt::format("  skipped {} rest days (weekends)\n", rest);
  line(fmt::format("Counting starts the day after {}. Rule: {}\n", res->From, res->Cite));
  for (const std::string& note : res->Notes) line("Note: " + note + '\n');
  return 0;
}

}  // namespace quarvel::cmd
