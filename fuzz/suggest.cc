// The "did you mean" helpers against their full-table forms: the input's
// first line is a word, the others (at most 15) candidates and, cut short,
// region codes of a profile. Distance, Closest and the profile's region lookups must give
// exactly what the whole edit-distance table and a scan give.
#include <string>
#include <vector>

#include "diag/suggest.h"
#include "diag/suggest_test.h"
#include "fuzz.h"
#include "profile/profile.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = FuzzBytes(data, size);
  std::vector<std::string> lines;
  for (std::size_t from = 0; from <= in.size() && lines.size() < 16;) {
    std::size_t nl = in.find('\n', from);
    if (nl == std::string_view::npos) nl = in.size();
    lines.emplace_back(in.substr(from, nl - from));
    from = nl + 1;
  }
  const std::string word = lines.front();
  const std::vector<std::string> candidates(lines.begin() + 1, lines.end());

  // Each pair's table once: for Distance at every limit, and for the first
  // candidate at the smallest distance under 3.
  int best = 3;
  std::string closest;
  for (const std::string& c : candidates) {
    const int full = diag::FullDistance(word, c);
    for (int limit = 0; limit <= diag::kMaxDistanceLimit; ++limit)
      FUZZ_CHECK(diag::Distance(word, c, limit) == std::min(full, limit + 1));
    if (full < best) {
      best = full;
      closest = c;
    }
  }
  FUZZ_CHECK(diag::Closest(word, candidates) == closest);

  // Region codes are short: the lines cut to 40 bytes still take both the
  // index (codes under 8 characters) and the scan.
  profile::Profile p;
  for (const std::string& c : candidates) p.Regions.push_back(profile::Region{c.substr(0, 40), "n"});
  p.indexRegions();
  std::vector<std::string> queries;
  for (const std::string& l : lines) queries.push_back(l.substr(0, 40));
  for (const profile::Region& r : p.Regions)
    if (!r.Code.empty()) queries.push_back(r.Code.substr(0, r.Code.size() - 1));
  for (const std::string& q : queries) {
    const profile::Region* same = nullptr;
    const profile::Region* near = nullptr;
    for (const profile::Region& r : p.Regions) {
      if (!same && r.Code == q) same = &r;
      if (!near && diag::FullDistance(r.Code, q) == 1) near = &r;
    }
    FUZZ_CHECK(p.Region(q) == same);
    FUZZ_CHECK(p.NearRegion(q) == near);
  }
  return 0;
}
