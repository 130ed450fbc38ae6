#include <deque>
#include <random>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/date.h"
#include "compile/compile.h"
#include "profile/profile.h"
#include "syntax/syntax.h"

namespace quarvel::profile {
namespace {

namespace chr = std::chrono;

// Loads profile and closures text into one registry, keeping the names and
// trees alive for the positions the registry holds.
class Loader {
 public:
  diag::List Load(std::string_view text) {
    names.push_back("t" + std::to_string(names.size()) + ".qvl");
    parsed.push_back(syntax::Parse(names.back(), text));
    EXPECT_TRUE(parsed.back().Errors.empty());
    diag::List out;
    for (const syntax::Node* n : parsed.back().File.Nodes) {
      diag::List d = n->Key.Text == "profile" ? Reg.Add(*n, names.back(), false) : Reg.AddClosures(*n);
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  }
  Registry Reg;

 private:
  std::deque<std::string> names;
  std::deque<syntax::Parsed> parsed;
};

std::vector<std::string> Messages(const diag::List& list) {
  std::vector<std::string> out;
  for (const diag::Diagnostic& d : list)
    out.push_back(d.Code + " " + std::to_string(d.Line) + ":" + std::to_string(d.Col) + " " + d.Message);
  return out;
}

chr::sys_days Day(std::string_view s) { return *base::ParseDay(s); }

std::vector<std::string> Skips(const Count& c) {
  std::vector<std::string> out;
  for (const Skip& s : c.Skipped)
    out.push_back(base::FormatDate(s.Date) + " " + std::string(s.Kind) + " " + std::string(s.Reason));
  return out;
}

// --- The built-in profile ----------------------------------------------------

TEST(Builtin, LoadsWithoutDiagnostics) {
  compile::Result r = compile::Compile({});
  EXPECT_TRUE(r.Diagnostics.empty());
  const Registry& reg = r.Profiles;
  ASSERT_EQ(reg.Profiles().size(), 1u);
  const Profile& mx = reg.Profiles().front();
  EXPECT_EQ(mx.ID, "mx");
  EXPECT_TRUE(mx.Builtin);
  EXPECT_EQ(mx.File, "profile:mx.qvl");
  EXPECT_EQ(mx.Regions.size(), 32u);
  EXPECT_EQ(mx.Regions.front().Code, "MX-AGU");
  EXPECT_EQ(mx.Regions.back().Code, "MX-ZAC");
  EXPECT_EQ(reg.CalendarIDs(), std::vector<std::string>{"mx.federal"});
  const Calendar* fed = reg.Calendar("mx.federal");
  ASSERT_NE(fed, nullptr);
  EXPECT_EQ(fed->Holidays.size(), 9u);
  EXPECT_EQ(fed->Notes.size(), 2u);
  EXPECT_EQ(fed->AsOf, Day("2026-12-19"));
  EXPECT_TRUE(fed->Source.starts_with("https://"));
  EXPECT_EQ(reg.CalendarFor("MX"), fed);
  EXPECT_EQ(reg.CalendarFor("MX-CMX"), nullptr);
  EXPECT_EQ(reg.ForCode("MX-ZZZ"), &mx);
  EXPECT_EQ(reg.ForCode("M"), nullptr);
  EXPECT_EQ(reg.RegionName("MX"), "México");
  EXPECT_EQ(reg.RegionName("MX-CMX"), "Ciudad de México");
  EXPECT_EQ(reg.RegionName("MX-ZZZ"), "");
  EXPECT_EQ(reg.RegionName("M"), "");
  EXPECT_EQ(reg.RegionName("XX"), "");
  ASSERT_NE(mx.Region("MX-NLE"), nullptr);
  EXPECT_EQ(mx.Region("MX-NLE")->Name, "Nuevo León");
}

// --- Business-day arithmetic over the federal calendar ------------------------

class Federal : public ::testing::Test {
 protected:
  compile::Result r = compile::Compile({});
  const Calendar& fed = *r.Profiles.Calendar("mx.federal");
};

TEST_F(Federal, WorkedExamples) {
  auto c = fed.AddBusinessDays(Day("2026-12-18"), 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Date, Day("2026-12-21"));
  EXPECT_EQ(Skips(*c), (std::vector<std::string>{"2026-12-19 rest saturday", "2026-12-20 rest sunday"}));

  c = fed.AddBusinessDays(Day("2026-12-21"), 10);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Date, Day("2027-01-06"));
  EXPECT_EQ(Skips(*c), (std::vector<std::string>{
                           "2026-12-25 holiday 25 de diciembre", "2026-12-26 rest saturday",
                           "2026-12-27 rest sunday", "2027-01-01 holiday 1o. de enero",
                           "2027-01-02 rest saturday", "2027-01-03 rest sunday"}));
}

TEST_F(Federal, StartDayIsNeverExamined) {
  for (std::string_view from : {"2026-12-25", "2026-12-26", "2026-12-24"}) {
    auto c = fed.AddBusinessDays(Day(from), 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Date, Day("2026-12-28")) << from;
  }
  auto c = fed.AddBusinessDays(Day("2026-12-21"), 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Date, Day("2026-12-21"));
  EXPECT_TRUE(c->Skipped.empty());
  c = fed.AddBusinessDays(Day("2026-12-21"), -5);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Date, Day("2026-12-21"));
}

TEST_F(Federal, RestDayWinsOverHoliday) {
  DayOff off = fed.Off(Day("2027-03-21"));  // a Sunday
  EXPECT_EQ(off.Kind, "rest");
  EXPECT_EQ(off.Reason, "sunday");
  off = fed.Off(Day("2026-03-21"));  // a Saturday
  EXPECT_EQ(off.Kind, "rest");
  off = fed.Off(Day("2028-03-21"));  // a Tuesday
  EXPECT_EQ(off.Kind, "holiday");
  EXPECT_EQ(off.Reason, "21 de marzo");
  off = fed.Off(Day("2026-12-21"));
  EXPECT_EQ(off.Kind, "");
  EXPECT_EQ(off.Reason, "");
}

TEST_F(Federal, FirstAndLastYears) {
  auto c = fed.AddBusinessDays(Day("0001-01-01"), 3660);
  ASSERT_TRUE(c);
  EXPECT_EQ(base::FormatDate(c->Date), "0015-05-20");
  c = fed.AddBusinessDays(Day("9999-12-31"), 3660);  // runs on past the year 9999
  ASSERT_TRUE(c);
  EXPECT_EQ(base::FormatDate(c->Date), "10014-05-19");
  c = fed.AddBusinessDays(Day("9999-12-30"), 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(base::FormatDate(c->Date), "9999-12-31");
}

TEST_F(Federal, CountStopsAtTheLastRepresentableDay) {
  auto c = fed.AddBusinessDays(chr::sys_days{chr::year::max() / chr::December / 20}, 30);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "counting in the calendar mx.federal runs past the last day of the year 32767");
}

// --- Holidays, closures and calendars of test profiles ------------------------

constexpr std::string_view kXa = R"(profile "xa"
  title "Xanadia"
  country XA
  calendar national
    rest friday saturday
    holiday 29 february "Leap Day"
    holiday first monday february "Founders Day"
    holiday last monday may "Memorial Day"
    holiday fourth thursday november "Harvest Day"
    holiday 25 december "Christmas"
closures "xa.national"
  day 2027-01-05 "First closure"
  day 2027-01-05 "Second closure"
  day 2027-12-25 "On the holiday"
  day 2027-01-08 "On a rest day"
  source "https://example.org/gazette"
  day 2027-01-12 "Published"
)";

TEST(Holiday, DatesAndRules) {
  Loader l;
  ASSERT_TRUE(l.Load(kXa).empty());
  const Calendar& c = *l.Reg.Calendar("xa.national");
  const std::vector<Holiday>& h = c.Holidays;
  EXPECT_EQ(h[0].Date(chr::year{2028}), Day("2028-02-29"));
  EXPECT_EQ(h[0].Date(chr::year{2027}), std::nullopt);
  EXPECT_EQ(h[0].Date(chr::year{1900}), std::nullopt);
  EXPECT_EQ(h[1].Date(chr::year{2027}), Day("2027-02-01"));
  EXPECT_EQ(h[2].Date(chr::year{2027}), Day("2027-05-31"));
  EXPECT_EQ(h[2].Date(chr::year{2026}), Day("2026-05-25"));
  EXPECT_EQ(h[3].Date(chr::year{2027}), Day("2027-11-25"));
  EXPECT_EQ(h[3].Date(chr::year{9999}), Day("9999-11-25"));
  EXPECT_EQ(h[0].Rule(), "29 february");
  EXPECT_EQ(h[1].Rule(), "first monday february");
  EXPECT_EQ(h[2].Rule(), "last monday may");
  EXPECT_EQ(h[3].Rule(), "fourth thursday november");
  Holiday odd = h[1];
  odd.Nth = 5;  // no loader makes this; the rule text still reads
  EXPECT_EQ(odd.Rule(), "5 monday february");
  EXPECT_EQ(odd.Date(chr::year{2027}), std::nullopt);
}

TEST(Closures, PrecedenceAndSources) {
  Loader l;
  ASSERT_TRUE(l.Load(kXa).empty());
  const Calendar& c = *l.Reg.Calendar("xa.national");
  ASSERT_EQ(c.Closures.size(), 5u);
  EXPECT_EQ(c.Closures[3].Source, "");
  EXPECT_EQ(c.Closures[4].Source, "https://example.org/gazette");
  DayOff off = c.Off(Day("2027-01-05"));
  EXPECT_EQ(off.Kind, "closure");
  EXPECT_EQ(off.Reason, "First closure");
  off = c.Off(Day("2027-12-25"));  // a Saturday: rest first
  EXPECT_EQ(off.Kind, "rest");
  EXPECT_EQ(c.Off(Day("2025-12-25")).Kind, "holiday");
  EXPECT_EQ(c.Off(Day("2027-01-08")).Kind, "rest");
  auto count = c.AddBusinessDays(Day("2027-01-04"), 1);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->Date, Day("2027-01-06"));
  EXPECT_EQ(Skips(*count), std::vector<std::string>{"2027-01-05 closure First closure"});
}

TEST(Count, CalendarWithoutBusinessDaysStops) {
  Loader l;
  diag::List d = l.Load(R"(profile "zz"
  country ZZ
  calendar never
    rest sunday monday tuesday wednesday thursday friday saturday
  calendar mondays
    rest sunday tuesday wednesday thursday friday saturday
    holiday first monday january "a"
    holiday second monday january "b"
    holiday third monday january "c"
    holiday fourth monday january "d"
    holiday last monday january "e"
)");
  ASSERT_TRUE(d.empty());
  auto c = l.Reg.Calendar("zz.never")->AddBusinessDays(Day("2027-01-01"), 3660);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "the calendar zz.never has no business day in the 3660 days after 2027-01-01");
  // Only January's Mondays are holidays: the first business day follows them.
  c = l.Reg.Calendar("zz.mondays")->AddBusinessDays(Day("2026-12-31"), 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Date, Day("2027-02-01"));
}

// An independent count: walks the calendar field by field with its own leap
// rule and weekday (Zeller), and decides holidays by predicate rather than by
// computing each holiday's date.
struct Simple {
  struct Rule {
    unsigned month, day;
    int nth;
    unsigned weekday;
  };
  std::set<unsigned> rest;
  std::vector<Rule> rules;
  std::set<std::tuple<int, unsigned, unsigned>> closures;

  static bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
  static unsigned Dim(int y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : kDays[m - 1];
  }
  static unsigned Zeller(int y, unsigned m, unsigned d) {  // 0 = Sunday
    if (m < 3) m += 12, y -= 1;
    int k = y % 100, j = y / 100;
    int h = (static_cast<int>(d) + 13 * (static_cast<int>(m) + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
    return static_cast<unsigned>((h + 6) % 7);
  }
  std::string Kind(int y, unsigned m, unsigned d, unsigned wd) const {
    if (rest.contains(wd)) return "rest";
    for (const Rule& r : rules) {
      if (r.month != m) continue;
      if (r.day > 0 ? r.day == d
                    : wd == r.weekday && (r.nth < 0 ? d + 7 > Dim(y, m) : (d - 1) / 7 + 1 == static_cast<unsigned>(r.nth)))
        return "holiday";
    }
    if (closures.contains({y, m, d})) return "closure";
    return "";
  }
  // The date reached and the kinds of the days skipped.
  std::pair<std::string, std::vector<std::string>> Count(int y, unsigned m, unsigned d, int n) const {
    unsigned wd = Zeller(y, m, d);
    std::vector<std::string> kinds;
    while (n > 0) {
      wd = (wd + 1) % 7;
      if (++d > Dim(y, m)) {
        d = 1;
        if (++m > 12) m = 1, ++y;
      }
      std::string k = Kind(y, m, d, wd);
      if (k.empty())
        --n;
      else
        kinds.push_back(k);
    }
    return {fmt::format("{:04}-{:02}-{:02}", y, m, d), kinds};
  }
};

TEST(Count, AgreesWithAnIndependentCount) {
  Loader l;
  ASSERT_TRUE(l.Load(kXa).empty());
  compile::Result r = compile::Compile({});
  Simple xa{{5, 6},
            {{2, 29, 0, 0}, {2, 0, 1, 1}, {5, 0, -1, 1}, {11, 0, 4, 4}, {12, 25, 0, 0}},
            {{2027, 1, 5}, {2027, 12, 25}, {2027, 1, 8}, {2027, 1, 12}}};
  Simple mx{{0, 6}, {}, {}};
  for (auto [m, d] : {std::pair{1u, 1u}, {2, 5}, {3, 21}, {5, 1}, {5, 5}, {9, 1}, {9, 16}, {11, 20}, {12, 25}})
    mx.rules.push_back({m, d, 0, 0});
  const std::pair<const Calendar*, const Simple*> cases[] = {{l.Reg.Calendar("xa.national"), &xa},
                                                             {r.Profiles.Calendar("mx.federal"), &mx}};
  std::mt19937 rng(20261221);
  for (int i = 0; i < 300; ++i) {
    const auto& [cal, simple] = cases[i % 2];
    // Mostly near the closures, sometimes anywhere in years 1 to 9999.
    int y = i % 3 == 0 ? static_cast<int>(rng() % 9999) + 1 : 2026 + static_cast<int>(rng() % 3);
    unsigned m = rng() % 12 + 1;
    unsigned d = rng() % Simple::Dim(y, m) + 1;
    int n = i % 5 == 0 ? static_cast<int>(rng() % 3660) + 1 : static_cast<int>(rng() % 40) + 1;
    chr::sys_days from{chr::year{y} / chr::month{m} / chr::day{d}};
    auto got = cal->AddBusinessDays(from, n);
    ASSERT_TRUE(got);
    auto [date, kinds] = simple->Count(y, m, d, n);
    std::vector<std::string> gotKinds;
    for (const Skip& s : got->Skipped) gotKinds.emplace_back(s.Kind);
    ASSERT_EQ(base::FormatDate(got->Date), date) << cal->ID << " from " << base::FormatDate(from) << " n " << n;
    ASSERT_EQ(gotKinds, kinds) << cal->ID << " from " << base::FormatDate(from) << " n " << n;
  }
}

// --- The loader ----------------------------------------------------------------

TEST(Loader, RegionCodesOfDigitsAreAccepted) {
  Loader l;
  diag::List d = l.Load(R"(profile "jp"
  country JP
  region 01 "Hokkaido"
  region 7 "Fukushima"
  region A1 "Mixed"
  region 1.5 "Decimal"
  region -1 "Negative"
  region 0001 "Too long"
  region cmx "Lower"
  calendar hokkaido
    applies JP-01
)");
  EXPECT_EQ(Messages(d), (std::vector<std::string>{"E_PROFILE 6:3 region needs a code and a quoted name",
                                                   "E_PROFILE 7:3 region needs a code and a quoted name",
                                                   "E_PROFILE 8:3 region needs a code and a quoted name",
                                                   "E_PROFILE 9:3 region needs a code and a quoted name"}));
  const Profile* jp = l.Reg.ForCode("JP");
  ASSERT_NE(jp, nullptr);
  ASSERT_EQ(jp->Regions.size(), 3u);
  EXPECT_EQ(jp->Regions[0].Code, "JP-01");
  EXPECT_EQ(jp->Regions[1].Code, "JP-7");
  EXPECT_EQ(l.Reg.CalendarFor("JP-01"), l.Reg.Calendar("jp.hokkaido"));
  EXPECT_EQ(l.Reg.RegionName("JP-01"), "Hokkaido");
}

TEST(Loader, HolidayDays) {
  Loader l;
  diag::List d = l.Load(R"(profile "qh"
  country QH
  calendar main
    holiday 29 february "ok"
    holiday 30 february "no"
    holiday 0 may "no"
    holiday -3 may "no"
    holiday 99999999999999999999 may "no"
    holiday 5.7 may "day five"
    holiday 31 april "no"
    holiday fifth monday may "no"
    holiday 1 mayo "no"
    holiday first monday may "ok"
    holiday "5" may "no"
    holiday 1 may Name
)");
  const std::string generic = "E_PROFILE 0:5 holiday needs a date rule and a quoted name";
  auto at = [&](int line) {
    std::string s = generic;
    s.replace(s.find("0:5"), 3, std::to_string(line) + ":5");
    return s;
  };
  EXPECT_EQ(Messages(d), (std::vector<std::string>{
                             "E_BAD_DATE 5:13 february has no day 30", "E_BAD_DATE 6:13 may has no day 0",
                             "E_BAD_DATE 7:13 may has no day -3",
                             "E_BAD_DATE 8:13 may has no day 99999999999999999999",
                             "E_BAD_DATE 10:13 april has no day 31", at(11), at(12), at(14), at(15)}));
  const Calendar& c = *l.Reg.Calendar("qh.main");
  ASSERT_EQ(c.Holidays.size(), 3u);
  EXPECT_EQ(c.Holidays[1].Rule(), "5 may");
}

TEST(Loader, DuplicatesAndLookups) {
  Loader l;
  EXPECT_TRUE(l.Load("profile \"zb\"\n  country ZB\n  calendar b\nprofile \"ab\"\n  country AB\n  calendar z\n").empty());
  diag::List d = l.Load(R"(profile "zb"
  country QQ
  bogus 1
profile "other"
  country AB
  bogus 1
  calendar hidden
)");
  EXPECT_EQ(Messages(d), (std::vector<std::string>{
                             "E_PROFILE_DUP 1:1 profile \"zb\" is already loaded from t0.qvl",
                             "E_PROFILE 6:3 unknown keyword \"bogus\" in profile",
                             "E_PROFILE_DUP 4:1 country AB already has the profile \"ab\""}));
  EXPECT_EQ(l.Reg.CalendarIDs(), (std::vector<std::string>{"ab.z", "zb.b"}));
  EXPECT_EQ(l.Reg.Calendar("other.hidden"), nullptr);
  EXPECT_EQ(l.Reg.Profiles().size(), 2u);
}

TEST(Loader, ClosureLineShapes) {
  Loader l;
  diag::List d = l.Load(R"(profile "qc"
  country QC
  calendar main
closures "qc.main"
  source "https://example.org/a"
  day 2027-01-04 "Four, wrong word" origin "https://example.org/b"
  day 2027-01-05 "Four, unquoted" source here
  day 2027-01-06 "Own source" source "https://example.org/c"
  day 2027-01-07 "Three" extra
)");
  EXPECT_EQ(Messages(d), (std::vector<std::string>{"E_PROFILE 6:37 unexpected \"origin\" after the reason",
                                                   "E_PROFILE 7:35 unexpected \"source\" after the reason",
                                                   "E_PROFILE 9:26 unexpected \"extra\" after the reason"}));
  const Calendar& c = *l.Reg.Calendar("qc.main");
  ASSERT_EQ(c.Closures.size(), 4u);
  EXPECT_EQ(c.Closures[0].Source, "https://example.org/a");
  EXPECT_EQ(c.Closures[1].Source, "https://example.org/a");
  EXPECT_EQ(c.Closures[2].Source, "https://example.org/c");
  EXPECT_EQ(c.Closures[3].Source, "https://example.org/a");
}

TEST(Loader, UnknownCalendarWithNothingLoaded) {
  Loader l;
  diag::List d = l.Load("closures \"mx.federal\"\n  day 2027-01-04 \"x\"\n");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Code, "E_CALENDAR_UNKNOWN");
  EXPECT_EQ(d[0].Col, 10);
  EXPECT_EQ(d[0].Fix, "no calendars are loaded");
}

}  // namespace
}  // namespace quarvel::profile
