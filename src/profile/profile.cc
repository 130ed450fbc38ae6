/*
 * Works out which days are off, counts business days ahead, and finds the profile, region or
 * calendar behind a code. A count walks forward one day at a time and asks Off about each, which
 * checks rest weekdays, then holiday rules, then an index of closures by day number. Region
 * lookups use two indexes that indexRegions builds, so it has to run again whenever the region
 * list changes. The registry's maps point into its own deque of profiles, which is why a clone
 * builds its maps afresh.
 */
#include "profile/profile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/date.h"
#include "diag/suggest.h"
#include "base/utf8.h"

namespace quarvel::profile {

namespace chr = std::chrono;

namespace {

constexpr std::array<std::pair<std::string_view, int>, 5> kOrdinals = {{
    {"first", 1}, {"second", 2}, {"third", 3}, {"fourth", 4}, {"last", -1}}};

int DayNumber(chr::sys_days d) { return d.time_since_epoch().count(); }

}  // namespace

std::optional<chr::weekday> weekday(std::string_view word) { return base::WeekdayFromName(word); }
std::optional<chr::month> month(std::string_view word) { return base::MonthFromName(word); }

std::optional<int> ordinal(std::string_view word) {
  for (const auto& [w, n] : kOrdinals)
    if (w == word) return n;
  return std::nullopt;
}

std::string_view ordinalWord(int nth) {
  for (const auto& [w, n] : kOrdinals)
    if (n == nth) return w;
  return {};
}

// --- Holidays ---------------------------------------------------------------

std::optional<chr::sys_days> Holiday::Date(chr::year y) const {
  if (!y.ok() || !Month.ok()) return std::nullopt;
  if (Day > 0) {
    chr::year_month_day d{y, Month, chr::day{Day}};
    // Without this test 29 February 2025 would convert to 1 March, because the sys_days conversion
    // carries surplus days into the next month.
    if (!d.ok()) return std::nullopt;
    return chr::sys_days{d};
  }
  if (!Weekday.ok()) return std::nullopt;
  if (Nth < 0) return chr::sys_days{chr::year_month_weekday_last{y, Month, chr::weekday_last{Weekday}}};
  // A month has at least 28 days, so a first to fourth weekday exists in all of them. Nth 1 with
  // Monday and February 2025 gives the 3rd.
  if (Nth >= 1 && Nth <= 4)
    return chr::sys_days{chr::year_month_weekday{y, Month, Weekday[static_cast<unsigned>(Nth)]}};
  return std::nullopt;
}

std::string Holiday::Rule() const {
  if (Day > 0) return fmt::format("{} {}", Day, base::MonthName(Month));
  std::string_view word = ordinalWord(Nth);
  std::string nth = word.empty() ? std::to_string(Nth) : std::string(word);
  return fmt::format("{} {} {}", nth, base::WeekdayName(Weekday), base::MonthName(Month));
}

// --- Calendars --------------------------------------------------------------

void Calendar::AddClosure(Closure c) {
  // The size is read before the push, so it is the position the new closure is about to take.
  // Positions, unlike pointers, survive reallocation of the vector and copying of the calendar.
  closureIndex.try_emplace(DayNumber(c.Date), Closures.size());  // the first listed wins
  Closures.push_back(std::move(c));
}

DayOff Calendar::Off(chr::sys_days day) const {
  const chr::weekday wd{day};
  if (std::find(Rest.begin(), Rest.end(), wd) != Rest.end()) return {"rest", base::WeekdayName(wd)};
  // Same as comparing each holiday's Date for the day's year with the day,
  // without building a date for every holiday.
  const chr::year_month_day ymd{day};
  for (const Holiday& h : Holidays) {
    if (h.Month != ymd.month()) continue;
    // The month already matches, so a fixed date needs only its day compared. A weekday rule is
    // resolved for the year, and if it names no day the empty optional equals no date.
    if (h.Day > 0 ? chr::day{h.Day} == ymd.day() : h.Date(ymd.year()) == day) return {"holiday", h.Name};
  }
  if (auto it = closureIndex.find(DayNumber(day)); it != closureIndex.end())
    return {"closure", Closures[it->second].Name};
  return {};
}

std::expected<Count, std::string> Calendar::AddBusinessDays(chr::sys_days from, std::int64_t n) const {
  static const chr::sys_days kLast{chr::year::max() / chr::December / chr::day{31}};
  Count out{from, {}};
  chr::sys_days& d = out.Date;
  chr::sys_days lastBusiness = from;  // where the current run of off days began
  while (n > 0) {
    if (d >= kLast)
      return std::unexpected(fmt::format("counting in the calendar {} runs past the last day of the year {}",
                                         ID, static_cast<int>(chr::year::max())));
    // With Saturday and Sunday as rest days, a Friday start and n of 1, the loop records both days
    // in Skipped and stops on Monday, when n reaches 0.
    d += chr::days{1};
    DayOff off = Off(d);
    if (off.Kind.empty()) {
      --n;
      lastBusiness = d;
      continue;
    }
    // A run of 3660 off days is still accepted; one more makes the difference 3661 and ends the
    // count.
    if ((d - lastBusiness).count() > kMaxOffRun)
      return std::unexpected(fmt::format("the calendar {} has no business day in the {} days after {}", ID,
                                         kMaxOffRun, base::FormatDate(lastBusiness)));
    out.Skipped.push_back(Skip{d, off.Kind, off.Reason});
  }
  return out;
}

// --- Profiles and the registry's lookups -------------------------------------

const Region* Profile::Region(std::string_view code) const {
  if (!regionIndex.empty() || Regions.empty()) {
    auto it = regionIndex.find(code);
    return it == regionIndex.end() ? nullptr : &Regions[it->second];
  }
  for (const profile::Region& r : Regions)
    if (r.Code == code) return &r;
  return nullptr;
}

namespace {

// Calls each(hash) for code (of at most Profile::kNearChars characters) and
// for every text made by deleting one of its characters. Two texts one edit
// apart share one of these: the shorter is a deletion of the longer, or
// both give the same deletion at the substituted character.
template <typename Each>
void NearKeys(std::string_view code, Each each) {
  const auto hash = [](std::string_view s) { return std::hash<std::string_view>{}(s); };
  each(hash(code));
  // A UTF-8 character takes at most four bytes, so 32 bytes hold any text of eight. The copies
  // below check no bound: callers must test the length first, as both do.
  char buf[4 * Profile::kNearChars];
  for (std::size_t i = 0; i < code.size();) {
    const std::size_t len = base::DecodeRune(code, i).size;
    const std::size_t rest = code.size() - i - len;
    std::memcpy(buf, code.data(), i);
    std::memcpy(buf + i, code.data() + i + len, rest);
    each(hash(std::string_view(buf, i + rest)));
    i += len;
  }
}

}  // namespace

void Profile::indexRegions() {
  regionIndex.clear();
  nearIndex.clear();
  regionIndex.reserve(Regions.size());
  for (std::size_t i = 0; i < Regions.size(); ++i) {
    regionIndex.emplace(Regions[i].Code, i);
    if (base::CountChars(Regions[i].Code) <= kNearChars)
      NearKeys(Regions[i].Code, [&](std::size_t h) { nearIndex.emplace_back(h, i); });
  }
  // Pairs sort by hash and then by region position, which lets NearRegion search by hash and meet
  // the earliest region first.
  std::sort(nearIndex.begin(), nearIndex.end());
}

const Region* Profile::NearRegion(std::string_view code) const {
  // A code of eight characters can be one deletion away from a region of nine, which nearIndex
  // leaves out, so from that length on only the scan finds every candidate.
  if (base::CountChars(code) >= kNearChars || (nearIndex.empty() && !Regions.empty())) {
    for (const profile::Region& r : Regions)
      if (diag::Distance(r.Code, code, 1) == 1) return &r;
    return nullptr;
  }
  // Every region one edit away has at most kNearChars characters, so it is
  // in the index under one of code's keys; hashes that merely collide are
  // weeded out by the distance.
  std::size_t best = Regions.size();
  NearKeys(code, [&](std::size_t h) {
    // Position 0 sorts before or level with any entry of the same hash, so the search lands on the
    // first of them. Once a match sets best, later positions cannot improve on it and the loop
    // ends.
    auto it = std::lower_bound(nearIndex.begin(), nearIndex.end(), std::pair<std::size_t, std::size_t>(h, 0));
    for (; it != nearIndex.end() && it->first == h && it->second < best; ++it)
      if (diag::Distance(Regions[it->second].Code, code, 1) == 1) best = it->second;
  });
  return best < Regions.size() ? &Regions[best] : nullptr;
}

Registry Registry::Clone() const {
  Registry c;
  for (const Profile& p : profiles) {
    // A deque keeps its elements in place as it grows at the end, so addresses stored in earlier
    // rounds stay good. They must be taken from n, not p, or the clone would point into the
    // original.
    Profile& n = c.profiles.emplace_back(p);
    // As registration does: each calendar by id, a later one replacing an
    // earlier one of the same id.
    for (profile::Calendar& cal : n.Calendars) c.calendars.insert_or_assign(cal.ID, &cal);
    c.byID.emplace(n.ID, &n);
    c.byCountry.emplace(n.Country, &n);
  }
  return c;
}

const Calendar* Registry::Calendar(std::string_view id) const {
  auto it = calendars.find(id);
  return it == calendars.end() ? nullptr : it->second;
}

const Calendar* Registry::CalendarFor(std::string_view jurisdiction) const {
  const Profile* p = ForCode(jurisdiction);
  if (!p) return nullptr;
  for (const profile::Calendar& c : p->Calendars)
    if (c.Applies == jurisdiction) return &c;
  return nullptr;
}

std::vector<std::string> Registry::CalendarIDs() const {
  std::vector<std::string> ids;
  ids.reserve(calendars.size());
  for (const auto& [id, c] : calendars) ids.push_back(id);
  // The map yields its entries in no fixed order; sorting makes the result repeatable.
  std::sort(ids.begin(), ids.end());
  return ids;
}

const Profile* Registry::ForCode(std::string_view code) const {
  if (code.size() < 2) return nullptr;
  auto it = byCountry.find(code.substr(0, 2));
  return it == byCountry.end() ? nullptr : it->second;
}

std::string_view Registry::RegionName(std::string_view code) const {
  const Profile* p = ForCode(code);
  if (!p) return {};
  if (code == p->Country) return p->Title;
  const profile::Region* r = p->Region(code);
  return r ? std::string_view(r->Name) : std::string_view();
}

}  // namespace quarvel::profile
