/*
 * Reads argument tokens into typed values and reports those that do not fit their declaration.
 * builder::value() handles one argument: it settles the type, checks the token's kind, then its
 * content, handing references to ref() and jurisdiction codes with a profile to region(). The
 * result's next index tells where reading goes on, since an argument may span several tokens. A
 * token of the wrong kind, a missing unit or an empty reference clears ok, while other bad content
 * is reported and the value kept.
 */
#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "base/date.h"
#include "base/quote.h"
#include "diag/codes.h"
#include "diag/suggest.h"
#include "doc/build.h"
#include "doc/builder.h"

namespace quarvel::doc {

namespace code = diag::code;
using base::Quote;
using syntax::Kind;

namespace {

constexpr std::string_view kUnits[] = {"minutes", "hours", "days", "business_days", "weeks", "months", "years"};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ^[A-Z]{2}(-[A-Z0-9]{1,3})*$
bool IsJurisdiction(std::string_view s) {
  if (s.size() < 2 || !IsUpper(s[0]) || !IsUpper(s[1])) return false;
  std::size_t i = 2;
  while (i < s.size()) {
    if (s[i] != '-') return false;
    // i steps past the dash and j past at most three characters. MX-CMX ends with j at 6, the
    // size, and passes; in MX-ABCD the D at 6 is no dash and fails.
    std::size_t j = ++i;
    while (j < s.size() && j - i < 3 && (IsUpper(s[j]) || IsDigit(s[j]))) ++j;
    if (j == i) return false;
    i = j;
  }
  return true;
}

// The declared types, told apart once per value instead of by a chain of
// text comparisons.
enum class Type { kText, kIdent, kNumber, kDate, kEnum, kCurrency, kDuration, kQuantity, kJurisdiction, kRef, kOther };

// Only names of the same length are compared, so a new type has to be added under the case for its
// length or it ends as kOther.
Type TypeOf(std::string_view t) {
  switch (t.size()) {
    case 3: return t == "ref" ? Type::kRef : Type::kOther;
    case 4:
      if (t == "text") return Type::kText;
      if (t == "date") return Type::kDate;
      return t == "enum" ? Type::kEnum : Type::kOther;
    case 5: return t == "ident" ? Type::kIdent : Type::kOther;
    case 6: return t == "number" ? Type::kNumber : Type::kOther;
    case 8:
      if (t == "currency") return Type::kCurrency;
      if (t == "duration") return Type::kDuration;
      return t == "quantity" ? Type::kQuantity : Type::kOther;
    case 12: return t == "jurisdiction" ? Type::kJurisdiction : Type::kOther;
    default: return Type::kOther;
  }
}

// The same through the index the loader prepared.
Type TypeOf(const schema::Arg& a) {
  // By position in schema::Types().
  static constexpr Type kByIndex[] = {Type::kOther,    Type::kText,     Type::kIdent,    Type::kNumber,
                                      Type::kDate,     Type::kJurisdiction, Type::kCurrency, Type::kRef,
                                      Type::kDuration, Type::kQuantity, Type::kEnum};
  // Index 0 or one beyond the table falls back to comparing the name, so the first entry is not
  // read.
  if (a.TypeID == 0 || a.TypeID >= std::size(kByIndex)) return TypeOf(a.Type);
  return kByIndex[a.TypeID];
}

bool IsCurrency(std::string_view s) {
  return s.size() == 3 && IsUpper(s[0]) && IsUpper(s[1]) && IsUpper(s[2]);
}

}  // namespace

builder::Read builder::value(const schema::Arg& decl, std::span<const syntax::Value> tokens,
                             std::size_t index, const schema::Element* element) {
  const syntax::Value& tok = tokens[index];
  Read r;
  r.val.Type = TypeName::Of(decl);
  r.val.Pos = Spot{tok.Pos.Line, tok.Pos.Col};
  r.next = index + 1;
  // The bare word stands in for any type, so it is taken before the type is looked at. It uses one
  // token even for a duration, and in quotes it is not taken this way.
  if (tok.Kind == Kind::kIdent && tok.Text == "unresolved") {
    r.val.Unresolved = true;
    return r;
  }
  const Type type = TypeOf(decl);
  if (type == Type::kRef) return ref(decl, tokens, index, element);

  // The token kind each type accepts, and what a message says it expects
  // (written only when the token is of another kind).
  Kind want = Kind::kIdent;
  std::string_view expectation;
  switch (type) {
    case Type::kText: want = Kind::kString, expectation = "a quoted text"; break;
    case Type::kIdent: expectation = "a name"; break;
    case Type::kNumber: want = Kind::kNumber, expectation = "a number"; break;
    case Type::kDate: want = Kind::kDate, expectation = "a date (YYYY-MM-DD)"; break;
    case Type::kEnum: expectation = ""; break;  // "one of: " and the value names
    case Type::kCurrency: expectation = "a currency code"; break;
    case Type::kDuration:
    case Type::kQuantity: want = Kind::kNumber, expectation = "an amount and a unit, such as 3 days"; break;
    case Type::kJurisdiction: expectation = "a jurisdiction code"; break;
    case Type::kRef:
    case Type::kOther:
      r.val.SetText(text(tok));  // types are checked when modules load
      return r;
  }
  if (tok.Kind != want) {
    report(tok, code::kArgs,
           fmt::format("{} expects {}, found {} {}", decl.Name,
                       type == Type::kEnum ? "one of: " + diag::JoinHint(decl.ValueNames()) : std::string(expectation),
                       syntax::KindName(tok.Kind), Quote(tok.Text)));
    r.ok = false;
    return r;
  }
  // The text goes in before the day, because SetText drops a day already set.
  r.val.SetText(text(tok));
  if (type == Type::kDate) {
    if (auto day = base::ParseDay(tok.Text)) {
      r.val.SetTime(*day, set_.Arena);
    } else {
      report(tok, code::kBadDate, fmt::format("{} is not a valid calendar date", Quote(tok.Text)),
             "use a real date as YYYY-MM-DD");
    }
  } else if (type == Type::kEnum) {
    if (!decl.Value(tok.Text))
      report(tok, code::kUnknownValue,
             fmt::format("{} {} is not one of: {}", decl.Name, Quote(tok.Text), diag::JoinHint(decl.ValueNames())));
  } else if (type == Type::kCurrency) {
    if (!IsCurrency(tok.Text))
      report(tok, code::kCurrency, fmt::format("{} is not a currency code", Quote(tok.Text)),
             "use an ISO 4217 code such as MXN or EUR");
  } else if (type == Type::kDuration || type == Type::kQuantity) {
    if (index + 1 >= tokens.size() || tokens[index + 1].Kind != Kind::kIdent) {
      report(tok, code::kArgs, fmt::format("{} needs a unit after {}", decl.Name, tok.Text));
      r.ok = false;
      return r;
    }
    const syntax::Value& unit = tokens[index + 1];
    r.val.SetUnit(text(unit), set_.Arena);
    // With the amount at index 4 the unit is at 5 and reading goes on at 6, even if the unit turns
    // out to be unknown below.
    r.next = index + 2;
    // A quantity may have any name as its unit; only durations are held to kUnits.
    if (type == Type::kDuration && std::find(std::begin(kUnits), std::end(kUnits), unit.Text) == std::end(kUnits)) {
      report(unit, code::kUnit, fmt::format("{} is not a time unit", Quote(unit.Text)),
             "use one of: " + base::Join(kUnits));
    }
  } else if (type == Type::kJurisdiction) {
    if (!IsJurisdiction(tok.Text)) {
      report(tok, code::kJurisdiction, fmt::format("{} is not a jurisdiction code", Quote(tok.Text)),
             "use an ISO 3166 code such as MX or MX-CMX");
    } else if (const profile::Profile* p = profiles_.ForCode(tok.Text)) {
      // A well-formed code for which there is no profile passes on its form alone.
      region(*p, tok);
    }
  }
  return r;
}

void builder::region(const profile::Profile& p, const syntax::Value& token) {
  std::string_view codeText = token.Text;
  std::size_t dash = codeText.find('-');
  if (dash == std::string::npos) return;
  std::size_t second = codeText.find('-', dash + 1);
  // MX-CMX-01 has its second dash at 6, giving MX-CMX; without a second dash, npos makes substr
  // take the whole text.
  std::string region_code(codeText.substr(0, second));
  if (p.Region(region_code)) return;
  std::string fix;
  const profile::Region* near = p.NearRegion(region_code);
  if (near) fix = fmt::format("did you mean {} ({})?", near->Code, near->Name);
  if (fix.empty())
    fix = fmt::format("profile {} lists {} regions of {}; see quarvel profiles {}", Quote(p.ID), p.Regions.size(),
                      p.Country, p.ID);
  report(token.Pos, code::kJurisdictionUnknown,
         fmt::format("{} is not a region of {} in profile {}", region_code, p.Country, Quote(p.ID)), fix);
  // The code is the token's country and region: a further "-…" stays.
  if (near && !token.Escaped && token.Kind == Kind::kIdent) {
    replace(token, near->Code, region_code.size());
  } else {
    endsAt(token);
  }
}

builder::Read builder::ref(const schema::Arg& decl, std::span<const syntax::Value> tokens, std::size_t index,
                           const schema::Element* element) {
  Read r;
  r.val.Type = TypeName::Of(decl);  // "ref": only value() calls this, for ref declarations
  r.val.Pos = Spot{tokens[index].Pos.Line, tokens[index].Pos.Col};
  doc::Ref ref;
  ref.Pos = r.val.Pos;
  std::size_t at = index;
  // A name counts as a kind only when a quoted text follows it. In article 12 none does, so both
  // words are left for the parts loop.
  if (tokens[at].Kind == Kind::kIdent && at + 1 < tokens.size() && tokens[at + 1].Kind == Kind::kString) {
    ref.SetKind(text(tokens[at]));
    ref.Doc = text(tokens[at + 1]);
    if (!registry_.Kind(ref.Kind()))
      report(tokens[at], code::kRefKind, fmt::format("no loaded module defines the kind {}", Quote(ref.Kind())),
             knownKinds());
    at += 2;
  }
  // parts_ outlives the call, so the parts of an earlier reference must go first.
  parts_.clear();
  while (at + 1 < tokens.size()) {
    const syntax::Value& name = tokens[at];
    const syntax::Value& label = tokens[at + 1];
    if (name.Kind != Kind::kIdent || !registry_.IsPartName(name.Text)) break;
    // A word that is both a part name and an option of this element ends the reference and is left
    // for the option.
    if (element && element->Option(name.Text)) break;
    if (label.Kind != Kind::kNumber && label.Kind != Kind::kIdent) break;
    parts_.push_back(PartRef{text(name), text(label)});
    // For norm "id" article 12 at index 0, the kind and id bring at to 2 and the part brings it to
    // 4, which becomes next.
    at += 2;
  }
  if (at == index) {
    report(tokens[index], code::kArgs,
           fmt::format("{} expects a reference, found {}", decl.Name, Quote(tokens[index].Text)),
           "write: norm \"id\" article 12, or article 12 for the default norm");
    r.ok = false;
    // Nothing matched, yet next still moves by one, so that a caller going by it makes progress.
    r.next = index + 1;
    return r;
  }
  if (!parts_.empty()) {
    // The copy is needed because ref.Parts is only a view and the next call clears parts_.
    PartRef* p = set_.Arena.Make<PartRef>(parts_.size());
    std::copy(parts_.begin(), parts_.end(), p);
    ref.Parts = Span<const PartRef>(p, parts_.size());
  }
  // ref is a local, while the value keeps a pointer, so the reference has to live in the arena.
  doc::Ref* kept = set_.Arena.Make<doc::Ref>(1);
  *kept = ref;
  r.val.SetRef(kept);
  r.next = at;
  return r;
}

}  // namespace quarvel::doc
