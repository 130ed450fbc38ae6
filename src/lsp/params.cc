/*
 * Reads typed values out of parsed JSON by handing back pointers into the caller's value, which
 * must outlive them. A missing member becomes a null that Text and PositionOf accept, so lookups
 * can be chained without checks between.
 */
#include "lsp/params.h"

#include <algorithm>

namespace quarvel::lsp {

using base::Json;

namespace {

// Far past any text, and far from overflowing when units are added to it.
constexpr std::int64_t kFar = std::int64_t{1} << 40;

// The argument must be a number, as PositionOf checks. Unsigned goes first because
// is_number_integer is true for it too, and a huge value read as signed could turn negative. So -5
// gives -1, 2.7 gives 2 and -0.5 gives -1.
std::int64_t Whole(const Json& n) {
  if (n.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(n.get<std::uint64_t>(), kFar));
  if (n.is_number_integer()) return std::clamp<std::int64_t>(n.get<std::int64_t>(), -1, kFar);
  const double d = n.get<double>();
  if (!(d >= 0)) return d < 0 ? -1 : 0;  // NaN reads as 0
  // Compared before the cast, as converting a double out of the integer's range is undefined.
  return d < static_cast<double>(kFar) ? static_cast<std::int64_t>(d) : kFar;
}

}  // namespace

const Json* Member(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const Json* At(const Json& j, std::initializer_list<std::string_view> path) {
  const Json* at = &j;
  for (std::string_view k : path)
    if (!(at = Member(*at, k))) return nullptr;
  return at;
}

const std::string* Text(const Json* j) { return j && j->is_string() ? &j->get_ref<const std::string&>() : nullptr; }

std::optional<Position> PositionOf(const Json* j) {
  const Json* l = j ? Member(*j, "line") : nullptr;
  const Json* c = j ? Member(*j, "character") : nullptr;
  if (!l || !c || !l->is_number() || !c->is_number()) return std::nullopt;
  return Position{Whole(*l), Whole(*c)};
}

}  // namespace quarvel::lsp
