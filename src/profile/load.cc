// The profile and closures loaders: the profile language read line by line,
// each problem reported with its position, and what can be used kept.
#include <charconv>
#include <unordered_set>

#include <fmt/format.h>

#include "base/date.h"
#include "base/quote.h"
#include "diag/codes.h"
#include "diag/suggest.h"
#include "profile/profile.h"

namespace quarvel::profile {

namespace chr = std::chrono;
using syntax::Kind;
using syntax::Node;
using syntax::Value;

namespace {

// The code patterns of the profile language: ^[A-Z]{2}$, ^[A-Z]{3}$ and
// ^[A-Z0-9]{1,3}$ (ASCII only), matched by hand: a regular-expression
// engine costs more than the rest of loading a profile.
bool IsUpperRun(std::string_view s, std::size_t min, std::size_t max, bool digits) {
  // Lengths are in bytes, which equal characters here because anything outside ASCII fails the
  // loop below. With min and max both 2, "MX" passes while "mx" and "MEX" fail.
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (digits && c >= '0' && c <= '9'))) return false;
  return true;
}
bool IsCountryCode(std::string_view s) { return IsUpperRun(s, 2, 2, false); }
bool IsCurrencyCode(std::string_view s) { return IsUpperRun(s, 3, 3, false); }
// Digits count here, so "CMX", "9" and "01" pass; "CDMX" is one character too long.
bool IsRegionCode(std::string_view s) { return IsUpperRun(s, 1, 3, true); }

// Collects the diagnostics of one profile or closures line.
struct loader {
  // Findings in the order they are reported. Add and AddClosures each use a fresh loader and move
  // this list out when they return.
  diag::List out;

  // Each finding ends where the token it names does (a line's: its keyword).
  void report(const syntax::Value& tok, std::string_view code, std::string message, std::string fix = {}) {
    // A token is taken to end on the line it starts on, so the start line is given again as the
    // end line.
    out.push_back(diag::Diagnostic{std::string(tok.Pos.File), tok.Pos.Line, tok.Pos.Col, std::string(code),
                                   std::move(message), std::move(fix), tok.Pos.Line, syntax::EndCol(tok)});
  }
  // A calendar loaded before: at its position, without an end.
  void report(const syntax::Pos& pos, std::string_view code, std::string message, std::string fix = {}) {
    // Used once a calendar is stored, when its position is still known but the token it came from
    // is not.
    out.push_back(diag::Diagnostic{std::string(pos.File), pos.Line, pos.Col, std::string(code),
                                   std::move(message), std::move(fix)});
  }
  void report(const syntax::Node& n, std::string_view code, std::string message, std::string fix = {}) {
    report(n.Key, code, std::move(message), std::move(fix));
  }

  // The single-value rule: exactly one value of kind k, else the line has no
  // effect; nested lines are reported and ignored, the value still taken.
  const Value* one(const Node& n, Kind k) {
    if (n.Args.size() != 1 || n.Args[0].Kind != k) {
      report(n, diag::code::kProfile,
             fmt::format("{} needs one {}", n.Key.Text, syntax::KindName(k)));
      return nullptr;
    }
    if (!n.Children.empty())
      report(*n.Children.front(), diag::code::kProfile, fmt::format("{} takes no nested lines", n.Key.Text));
    // Points into the node, so callers copy the text they want to keep before the tree goes away.
    return &n.Args[0];
  }

  void calendarLine(const Node& n, Calendar& c);
  void holidayLine(const Node& n, Calendar& c);
  void restLine(const Node& n, Calendar& c);
};

void loader::restLine(const Node& n, Calendar& c) {
  if (n.Args.empty()) {
    report(n, diag::code::kProfile, "rest needs one or more weekdays", "write: rest saturday sunday");
    return;
  }
  for (const Value& v : n.Args) {
    std::optional<chr::weekday> wd;
    // Only an identifier is looked up, so a quoted "saturday" is reported like an unknown word.
    if (v.Kind == Kind::kIdent) wd = weekday(v.Text);
    if (!wd) {
      report(v, diag::code::kProfile, fmt::format("{} is not a weekday", base::Quote(v.Text)),
             "use monday … sunday, in English");
      // A bad word costs only itself: "rest saturday domingo" reports domingo and still keeps
      // saturday.
      continue;
    }
    c.Rest.push_back(*wd);
  }
}

// A day value of a fixed-date holiday: the decimal integer at the start of a
// number's text (digits before any decimal point, a leading minus counting).
// Values too large for an integer come back as 0, which no month has.
long long HolidayDay(std::string_view text) {
  // Without a decimal point, find gives npos and substr keeps the whole text. "5.0" is read as 5
  // and "-3.7" as -3.
  std::size_t end = text.find('.');
  std::string_view digits = text.substr(0, end);
  long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Stopping short of the end means something other than digits follows, as in "1e1", and that
  // yields 0 too, as does an empty part before the point. The caller refuses values below 1, so 0
  // ends up as a reported bad date.
  if (ec != std::errc() || p != digits.data() + digits.size()) return 0;
  return v;
}

void loader::holidayLine(const Node& n, Calendar& c) {
  std::span<const Value> a = n.Args;
  auto generic = [&] {
    report(n, diag::code::kProfile, "holiday needs a date rule and a quoted name",
           "write: holiday 5 february \"Name\", or: holiday first monday february \"Name\"");
  };
  // The name comes last in both forms, so it is checked before the count of values selects the
  // form: three for a day, a month and a name, four for an ordinal, a weekday, a month and a name.
  // The test for empty must come first because back() needs an element.
  if (a.empty() || a.back().Kind != Kind::kString) return generic();
  Holiday h;
  h.Name = a.back().Text;
  h.Pos = n.Pos;
  if (a.size() == 3) {
    std::optional<chr::month> m = month(a[1].Text);
    if (a[0].Kind != Kind::kNumber || !m) return generic();
    long long day = HolidayDay(a[0].Text);
    // Measuring against a leap year lets "29 february" through, while "30 february" and "31 april"
    // are reported and dropped.
    if (day < 1 || day > base::DaysInMonth(chr::year{2000}, *m)) {  // 2000 is a leap year
      report(a[0], diag::code::kBadDate, fmt::format("{} has no day {}", a[1].Text, a[0].Text));
      return;
    }
    h.Month = *m;
    h.Day = static_cast<unsigned>(day);
  } else if (a.size() == 4) {
    // This form fills Nth, Weekday and Month and leaves Day at its default; the form above fills
    // Month and Day and leaves the other two.
    std::optional<int> nth = ordinal(a[0].Text);
    std::optional<chr::weekday> wd = weekday(a[1].Text);
    std::optional<chr::month> m = month(a[2].Text);
    if (!nth || !wd || !m) return generic();
    h.Nth = *nth;
    h.Weekday = *wd;
    h.Month = *m;
  } else {
    return generic();
  }
  // Reached only with a complete rule, since each failing path has returned by now. A holiday is
  // therefore stored whole or not at all.
  c.Holidays.push_back(std::move(h));
}

// Handles one line of a calendar block. Repeating a single-value keyword replaces the earlier
// value, while rest, holiday and note lines add up.
void loader::calendarLine(const Node& n, Calendar& c) {
  std::string_view key = n.Key.Text;
  if (key == "title") {
    if (const Value* v = one(n, Kind::kString)) c.Title = v->Text;
  } else if (key == "applies") {
    // Taken without checking what it names: the country and regions may still be incomplete at
    // this point, so Registry::Add checks it once the whole profile is read.
    if (const Value* v = one(n, Kind::kIdent)) c.Applies = v->Text;
  } else if (key == "cite") {
    if (const Value* v = one(n, Kind::kString)) c.Cite = v->Text;
  } else if (key == "source") {
    if (const Value* v = one(n, Kind::kString)) c.Source = v->Text;
  } else if (key == "as_of") {
    if (const Value* v = one(n, Kind::kDate)) {
      // A token with the form of a date may still name no real day, such as 2026-02-30. AsOf is
      // then left empty, even if an earlier as_of line had set it.
      c.AsOf = base::ParseDay(v->Text);
      if (!c.AsOf)
        report(*v, diag::code::kBadDate, fmt::format("{} is not a valid calendar date", base::Quote(v->Text)));
    }
  } else if (key == "rest") {
    restLine(n, c);
  } else if (key == "holiday") {
    holidayLine(n, c);
  } else if (key == "note") {
    if (const Value* v = one(n, Kind::kString)) c.Notes.emplace_back(v->Text);
  } else {
    report(n, diag::code::kProfile, fmt::format("unknown keyword {} in calendar", base::Quote(key)),
           "expected: title, applies, cite, source, as_of, rest, holiday, note");
  }
}

// A region code: an identifier of one to three capitals or digits. A code of
// digits only (as in JP-01) is tokenized as a number and is accepted alike.
bool RegionCodeValue(const Value& v) {
  return (v.Kind == Kind::kIdent || v.Kind == Kind::kNumber) && IsRegionCode(v.Text);
}

}  // namespace

// Reads the whole profile into a local p first and registers it afterwards. A missing id, an id
// already loaded, no country or a country already taken returns before the registry is touched;
// other problems are reported and the profile is stored with what could be read.
diag::List Registry::Add(const Node& node, std::string_view file, bool builtin) {
  loader l;
  if (node.Args.size() != 1 || node.Args[0].Kind != Kind::kString) {
    l.report(node, diag::code::kProfile, "profile needs exactly one quoted id", "write: profile \"mx\"");
    // The explicit move is needed: l.out is a member of a local, which a plain return would copy.
    return std::move(l.out);
  }
  Profile p;
  p.ID = node.Args[0].Text;
  p.Builtin = builtin;
  p.File = std::string(file);
  p.Pos = node.Pos;
  // Checked before the body is read, so a second copy of a profile gives this one finding and none
  // for its lines.
  if (auto it = byID.find(p.ID); it != byID.end()) {
    l.report(node, diag::code::kProfileDup,
             fmt::format("profile {} is already loaded from {}", base::Quote(p.ID), it->second->File));
    return std::move(l.out);
  }

  for (const Node* child : node.Children) {
    const Node& n = *child;
    std::string_view key = n.Key.Text;
    if (key == "version") {
      // The helper one() does not fit here because it asks for a single kind, while a version may
      // be of any kind except a quoted string.
      if (n.Args.size() != 1 || n.Args[0].Kind == Kind::kString)
        l.report(n, diag::code::kProfile, "version needs one value", "write: version 0.1.0");
      else
        p.Version = n.Args[0].Text;
    } else if (key == "title") {
      if (const Value* v = l.one(n, Kind::kString)) p.Title = v->Text;
    } else if (key == "country") {
      if (const Value* v = l.one(n, Kind::kIdent)) {
        if (!IsCountryCode(v->Text))
          l.report(*v, diag::code::kProfile,
                   fmt::format("{} is not an ISO 3166-1 alpha-2 code", base::Quote(v->Text)),
                   "write it in capitals, such as MX");
        // A malformed code is reported but still kept, so the lines that depend on the country are
        // read as usual instead of each failing as well.
        p.Country = v->Text;
      }
    } else if (key == "lang") {
      if (const Value* v = l.one(n, Kind::kIdent)) p.Lang = v->Text;
    } else if (key == "currency") {
      if (const Value* v = l.one(n, Kind::kIdent)) {
        if (!IsCurrencyCode(v->Text))
          l.report(*v, diag::code::kProfile, fmt::format("{} is not an ISO 4217 code", base::Quote(v->Text)));
        p.Currency = v->Text;
      }
    } else if (key == "region") {
      if (n.Args.size() != 2 || !RegionCodeValue(n.Args[0]) || n.Args[1].Kind != Kind::kString) {
        l.report(n, diag::code::kProfile, "region needs a code and a quoted name",
                 "write: region CMX \"Ciudad de México\"");
      } else if (p.Country.empty()) {
        // The full code is built from the country right away, so the country has to be known by
        // now.
        l.report(n, diag::code::kProfile, "region comes before country", "put the country line first");
      } else {
        // With country MX, the line "region CMX" is stored under the code MX-CMX, the form that a
        // calendar's applies line is compared with.
        p.Regions.push_back(profile::Region{p.Country + "-" + std::string(n.Args[0].Text), std::string(n.Args[1].Text)});
      }
    } else if (key == "calendar") {
      if (n.Args.size() != 1 || n.Args[0].Kind != Kind::kIdent) {
        l.report(n, diag::code::kProfile, "calendar needs a name", "write: calendar federal");
        continue;  // the calendar and its lines are dropped
      }
      profile::Calendar c;
      c.Name = n.Args[0].Text;
      c.Pos = n.Pos;
      // Problems in these lines go into the same list, in reading order, and do not drop the
      // calendar.
      for (const Node* line : n.Children) l.calendarLine(*line, c);
      p.Calendars.push_back(std::move(c));
    } else {
      l.report(n, diag::code::kProfile, fmt::format("unknown keyword {} in profile", base::Quote(key)),
               "expected: version, title, country, lang, currency, region, calendar");
    }
  }

  // Registration.
  if (p.Country.empty()) {
    // Also reached when a country line was there but was refused by one(), in which case this
    // finding follows that one.
    l.report(node, diag::code::kProfile, fmt::format("profile {} has no country", base::Quote(p.ID)),
             "add: country XX");
    return std::move(l.out);
  }
  if (auto it = byCountry.find(p.Country); it != byCountry.end()) {
    l.report(node, diag::code::kProfileDup,
             fmt::format("country {} already has the profile {}", p.Country, base::Quote(it->second->ID)));
    return std::move(l.out);
  }
  // Holds views into the codes of p.Regions, so the regions must not change or move while it is in
  // use; the move of p comes after the loop.
  std::unordered_set<std::string_view> seen;
  for (const profile::Region& r : p.Regions)
    if (!seen.insert(r.Code).second)
      l.report(node, diag::code::kProfile, fmt::format("region {} is listed twice", r.Code));

  // No early return follows, so from here on the profile counts as loaded. The maps below keep
  // pointers to this element and to its calendars, so profiles must not relocate its elements as
  // it grows, and stored.Calendars must not be resized later.
  Profile& stored = profiles.emplace_back(std::move(p));
  stored.indexRegions();
  for (profile::Calendar& c : stored.Calendars) {
    // Profile "mx" with calendar "federal" gives "mx.federal", the id by which a closures line
    // finds it.
    c.ID = stored.ID + "." + c.Name;
    if (c.Applies.empty()) c.Applies = stored.Country;
    // A calendar without an applies line has just been given the country and passes. One that
    // names anything else is reported but stays registered.
    if (c.Applies != stored.Country && !stored.Region(c.Applies))
      l.report(c.Pos, diag::code::kProfile,
               fmt::format("calendar {} applies to {}, which is not {} or one of its regions", c.Name, c.Applies,
                           stored.Country));
    // If two calendars of a profile share a name, the later one answers to the id, though both
    // stay in the profile's list.
    calendars.insert_or_assign(c.ID, &c);
  }
  // The checks above found neither key in use, so both entries are new.
  byID.emplace(stored.ID, &stored);
  byCountry.emplace(stored.Country, &stored);
  return std::move(l.out);
}

// Adds closures to a calendar that is already registered, so the profile that defines it must be
// loaded first. Lines take effect one by one: a bad day is reported and skipped, and the good ones
// around it stay.
diag::List Registry::AddClosures(const Node& node) {
  loader l;
  if (node.Args.size() != 1 || node.Args[0].Kind != Kind::kString) {
    l.report(node, diag::code::kProfile, "closures needs the quoted id of a calendar",
             "write: closures \"mx.federal\"");
    return std::move(l.out);
  }
  const Value& id = node.Args[0];
  auto it = calendars.find(id.Text);
  if (it == calendars.end()) {
    // The hint lists the known ids, or says that there are none, so that an empty list is not
    // shown.
    std::vector<std::string> ids = CalendarIDs();
    std::string fix = ids.empty() ? "no calendars are loaded" : "known calendars: " + diag::JoinHint(ids);
    l.report(id, diag::code::kCalendarUnknown,
             fmt::format("no loaded profile defines the calendar {}", base::Quote(id.Text)), std::move(fix));
    return std::move(l.out);
  }
  // A reference into the stored profile: closures added here show up for everyone who reaches the
  // calendar through the registry.
  profile::Calendar& cal = *it->second;

  std::string source;  // the current source, set by source lines
  for (const Node* child : node.Children) {
    const Node& n = *child;
    std::string_view key = n.Key.Text;
    if (key == "source") {
      // Applies to the day lines after it, until the next valid source line; days before the first
      // one get an empty source. A malformed line leaves the current source in force.
      if (const Value* v = l.one(n, Kind::kString)) source = v->Text;
    } else if (key == "day") {
      std::span<const Value> a = n.Args;
      // Checks just the date and the reason. Further values are judged below, since they do not
      // cost the closure.
      if (a.size() < 2 || a[0].Kind != Kind::kDate || a[1].Kind != Kind::kString) {
        l.report(n, diag::code::kProfile, "day needs a date and a quoted reason",
                 "write: day 2026-04-02 \"Jueves Santo\"");
        continue;
      }
      std::optional<chr::sys_days> day = base::ParseDay(a[0].Text);
      if (!day) {
        l.report(a[0], diag::code::kBadDate,
                 fmt::format("{} is not a valid calendar date", base::Quote(a[0].Text)),
                 "use a real date as YYYY-MM-DD");
        continue;
      }
      // The source is copied, not moved, because the following day lines need it too.
      Closure c{*day, std::string(a[1].Text), source, n.Pos};
      // Four values in all: date, reason, the bare word source and a quoted text. With three, or
      // with five or more, the other branch reports a[2], which exists because there are more than
      // two.
      if (a.size() == 4 && a[2].Kind == Kind::kIdent && a[2].Text == "source" && a[3].Kind == Kind::kString) {
        c.Source = a[3].Text;  // for this day only
      } else if (a.size() != 2) {
        // Anything after the reason but a trailing source pair: reported,
        // and the closure keeps the current source.
        l.report(a[2], diag::code::kProfile,
                 fmt::format("unexpected {} after the reason", base::Quote(a[2].Text)),
                 "only: source \"https://…\"");
      }
      cal.AddClosure(std::move(c));
    } else {
      l.report(n, diag::code::kProfile, fmt::format("unknown keyword {} in closures", base::Quote(key)),
               "expected: source, day");
    }
  }
  return std::move(l.out);
}

}  // namespace quarvel::profile
