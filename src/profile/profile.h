#ifndef QUARVEL_PROFILE_PROFILE_H_
#define QUARVEL_PROFILE_PROFILE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diag/diagnostic.h"
#include "syntax/syntax.h"

// Jurisdiction profiles: countries with their regions and business-day
// calendars, the registry a compile fills from profile and closures lines,
// and business-day arithmetic over the calendars.
namespace quarvel::profile {

// Hash for string-keyed maps looked up by string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// One region of a profile. Code is the full code: country, "-", the code
// written on the region line (MX-CMX).
struct Region {
  std::string Code;
  std::string Name;
};

// One yearly holiday: a fixed-date rule (Day 1-31, Nth 0) or a weekday rule
// (Day 0, Nth 1-4 or -1 for the last such weekday of the month).
struct Holiday {
  std::string Name;
  std::chrono::month Month{1};
  unsigned Day = 0;
  int Nth = 0;
  std::chrono::weekday Weekday{0};
  syntax::Pos Pos;

  // The holiday's day in year y; none when the rule names no day that year
  // (the 29th of February in a common year).
  std::optional<std::chrono::sys_days> Date(std::chrono::year y) const;
  // The rule as the profile language writes it: "16 september",
  // "first monday february", "last monday may".
  std::string Rule() const;
};

// One dated closure added to a calendar by a closures file.
struct Closure {
  std::chrono::sys_days Date;
  std::string Name;
  std::string Source;  // empty when the file names none
  syntax::Pos Pos;
};

// One day a count passed over. Kind is "rest", "holiday" or "closure";
// Reason the weekday word, the holiday's name or the closure's name. The
// texts view static words or the calendar's data and live as long as it.
struct Skip {
  std::chrono::sys_days Date;
  std::string_view Kind;
  std::string_view Reason;
};

// Why a day is off; both texts empty for a business day. The texts view the
// calendar's data (or static words) and live as long as the calendar.
struct DayOff {
  std::string_view Kind;
  std::string_view Reason;
};

// The nth business day after a date, with the off days passed over on the
// way, in date order.
struct Count {
  std::chrono::sys_days Date;
  std::vector<Skip> Skipped;
};

// A count gives up after this many off days in a row: a calendar whose rest
// days, holidays and closures leave no business day would otherwise be
// counted forever.
inline constexpr int kMaxOffRun = 3660;

// One business-day calendar of a profile.
struct Calendar {
  std::string ID;  // profile id, ".", Name; set at registration
  std::string Name;
  std::string Title;
  std::string Applies;  // the jurisdiction served; the country when not written
  std::string Cite;
  std::string Source;
  std::optional<std::chrono::sys_days> AsOf;  // none when absent or not a real date
  std::vector<std::chrono::weekday> Rest;     // file order, repeats kept
  std::vector<Holiday> Holidays;
  std::vector<Closure> Closures;  // read-only; append through AddClosure
  std::vector<std::string> Notes;
  syntax::Pos Pos;

  // Appends a closure, keeping the index that Off consults.
  void AddClosure(Closure c);

  // Whether day is off and why, by precedence: a rest weekday, then the first
  // holiday that falls on it, then the first closure listed for it.
  DayOff Off(std::chrono::sys_days day) const;

  // The nth business day after from: counting starts the day after from,
  // which is never examined; n of 0 or less gives from and no skips. Fails,
  // with a message naming the calendar, when kMaxOffRun days in a row are off
  // or when the count would pass the last representable day (end of year
  // 32767). Linear in the days examined.
  std::expected<Count, std::string> AddBusinessDays(std::chrono::sys_days from, std::int64_t n) const;

  std::unordered_map<int, std::size_t> closureIndex;  // day number → first closure listed for it
};

// One country as a jurisdiction.
struct Profile {
  std::string ID;
  std::string Version;
  std::string Title;  // also the display name of the country code
  std::string Country;
  std::string Lang;
  std::string Currency;
  std::vector<profile::Region> Regions;
  std::vector<profile::Calendar> Calendars;
  bool Builtin = false;
  std::string File;  // the source name it was loaded from ("profile:mx.qvl")
  syntax::Pos Pos;

  // The first region whose full Code equals code, or null. Constant time
  // once indexRegions has run, else a scan.
  const profile::Region* Region(std::string_view code) const;

  // The first region, in file order, whose Code is one character edit
  // (insertion, deletion or substitution of a code point) away from code,
  // or null. Needs indexRegions; for a code of fewer than kNearChars
  // characters it looks at the few regions that share code or one of its
  // one-character deletions, else it scans them all.
  const profile::Region* NearRegion(std::string_view code) const;

  // Builds the lookups above; called once the regions are final.
  void indexRegions();

  static constexpr std::size_t kNearChars = 8;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> regionIndex;  // code → first region
  // (hash, region) for every region code of at most kNearChars characters and
  // each of its one-character deletions, sorted.
  std::vector<std::pair<std::size_t, std::size_t>> nearIndex;
};

// The profiles of one compile. Filled by Add (built-in profiles first, then
// those of the inputs) and then AddClosures; only read afterwards. Pointers
// and views handed out stay valid while the registry lives, also across a
// move; it is never copied.
class Registry {
 public:
  Registry() = default;
  Registry(Registry&&) = default;
  Registry& operator=(Registry&&) = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Loads one top-level "profile" node: reads every nested line, reports
  // each problem, and registers the profile (with all its calendars) unless
  // it has no country, or its id or country is taken. file is stored as
  // Profile::File. Diagnostics in the order found; empty when all is well.
  diag::List Add(const syntax::Node& node, std::string_view file, bool builtin);

  // Loads one top-level "closures" node into the calendar it names, which
  // must already be registered. Diagnostics in the order found.
  diag::List AddClosures(const syntax::Node& node);

  // A deep copy: the same profiles with their calendars and closures, every
  // pointer into the copy. Positions are copied as they are, so the sources
  // they view must outlive the copy too. Lets every compile start from the
  // built-in profiles loaded once.
  Registry Clone() const;

  // The calendar registered under exactly id, or null.
  const profile::Calendar* Calendar(std::string_view id) const;

  // The first calendar, in file order, of ForCode(jurisdiction) whose Applies
  // equals jurisdiction exactly, or null: the calendar of MX is not found
  // for MX-CMX.
  const profile::Calendar* CalendarFor(std::string_view jurisdiction) const;

  // The ids of all registered calendars, in ascending byte order.
  std::vector<std::string> CalendarIDs() const;

  // The profile registered for the country named by the first two bytes of
  // code (MX, MX-CMX and any MX-… alike); null for a code shorter than two.
  const Profile* ForCode(std::string_view code) const;

  // Display name of a jurisdiction code: the profile's Title for the bare
  // country code, the region's Name for a listed region, else empty. The
  // view lives as long as the registry.
  std::string_view RegionName(std::string_view code) const;

  // Registered profiles in load order.
  const std::deque<Profile>& Profiles() const { return profiles; }

 private:
  std::deque<Profile> profiles;  // a deque: registering never moves a profile
  std::unordered_map<std::string, const Profile*, TextHash, std::equal_to<>> byID;
  std::unordered_map<std::string, const Profile*, TextHash, std::equal_to<>> byCountry;
  std::unordered_map<std::string, profile::Calendar*, TextHash, std::equal_to<>> calendars;
};

// The word tables of the profile language, exact and case-sensitive.
std::optional<std::chrono::weekday> weekday(std::string_view word);  // "sunday" 0 … "saturday" 6
std::optional<std::chrono::month> month(std::string_view word);      // "january" 1 … "december" 12
std::optional<int> ordinal(std::string_view word);  // "first" 1 … "fourth" 4, "last" -1
// The word for 1-4 and -1; empty for any other number.
std::string_view ordinalWord(int nth);

}  // namespace quarvel::profile

#endif
