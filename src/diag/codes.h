#ifndef QUARVEL_DIAG_CODES_H_
#define QUARVEL_DIAG_CODES_H_

#include <span>
#include <string_view>

namespace quarvel::diag {

// Every diagnostic code the program produces. Producers use these constants,
// never spelled-out codes; the catalogue gives each its severity, title,
// explanation and example, and its tests hold the two lists equal.
namespace code {
inline constexpr std::string_view kSyntax = "E_SYNTAX";
inline constexpr std::string_view kSchema = "E_SCHEMA";
inline constexpr std::string_view kSchemaDup = "E_SCHEMA_DUP";
inline constexpr std::string_view kProfile = "E_PROFILE";
inline constexpr std::string_view kProfileDup = "E_PROFILE_DUP";
inline constexpr std::string_view kBadDate = "E_BAD_DATE";
inline constexpr std::string_view kCalendarUnknown = "E_CALENDAR_UNKNOWN";
inline constexpr std::string_view kUnknownKind = "E_UNKNOWN_KIND";
inline constexpr std::string_view kArgs = "E_ARGS";
inline constexpr std::string_view kUnknownKey = "E_UNKNOWN_KEY";
inline constexpr std::string_view kDupField = "E_DUP_FIELD";
inline constexpr std::string_view kMissingField = "E_MISSING_FIELD";
inline constexpr std::string_view kNesting = "E_NESTING";
inline constexpr std::string_view kEmpty = "W_EMPTY";
inline constexpr std::string_view kMissingRecommended = "W_MISSING_RECOMMENDED";
inline constexpr std::string_view kMissingRecommendedInfo = "I_MISSING_RECOMMENDED";
inline constexpr std::string_view kUnresolved = "W_UNRESOLVED";
inline constexpr std::string_view kCurrency = "E_CURRENCY";
inline constexpr std::string_view kJurisdiction = "E_JURISDICTION";
inline constexpr std::string_view kJurisdictionUnknown = "E_JURISDICTION_UNKNOWN";
inline constexpr std::string_view kUnit = "E_UNIT";
inline constexpr std::string_view kUnknownValue = "W_UNKNOWN_VALUE";
inline constexpr std::string_view kRefKind = "E_REF_KIND";
inline constexpr std::string_view kDupID = "E_DUP_ID";
inline constexpr std::string_view kDupPart = "E_DUP_PART";
inline constexpr std::string_view kItemOrder = "E_ITEM_ORDER";
inline constexpr std::string_view kDateOrder = "E_DATE_ORDER";
inline constexpr std::string_view kRefDoc = "E_REF_DOC";
inline constexpr std::string_view kRefNoTarget = "E_REF_NO_TARGET";
inline constexpr std::string_view kRefPart = "E_REF_PART";
inline constexpr std::string_view kRefItem = "E_REF_ITEM";
inline constexpr std::string_view kRefRepealed = "E_REF_REPEALED";
inline constexpr std::string_view kRefNotInForce = "W_REF_NOT_IN_FORCE";
inline constexpr std::string_view kScopeMismatch = "W_SCOPE_MISMATCH";
}  // namespace code

// Every code above, in catalogue order.
inline constexpr std::string_view kAll[] = {
    code::kSyntax, code::kSchema, code::kSchemaDup, code::kProfile, code::kProfileDup,
    code::kBadDate, code::kCalendarUnknown, code::kUnknownKind, code::kArgs, code::kUnknownKey,
    code::kDupField, code::kMissingField, code::kNesting, code::kEmpty, code::kMissingRecommended,
    code::kMissingRecommendedInfo, code::kUnresolved, code::kCurrency, code::kJurisdiction,
    code::kJurisdictionUnknown, code::kUnit, code::kUnknownValue, code::kRefKind, code::kDupID,
    code::kDupPart, code::kItemOrder, code::kDateOrder, code::kRefDoc, code::kRefNoTarget,
    code::kRefPart, code::kRefItem, code::kRefRepealed, code::kRefNotInForce, code::kScopeMismatch,
};

// One code's page, read from data/diag/codes.txt. Texts view a table built
// once and never changed.
struct CodeInfo {
  std::string_view code;
  std::string_view severity;     // "error", "warning" or "info", from the prefix
  std::string_view title;        // one line, sentence case, no final stop
  std::string_view explanation;  // paragraphs of plain text, each one line, separated by "\n\n"
  std::string_view example;      // a .qvl text that raises the code, ending in a newline
  std::string_view fixed;        // the same text, fixed
};

// The whole catalogue, in the order of kAll.
std::span<const CodeInfo> Catalogue();

// The page of code, matched without regard to case; null when none.
const CodeInfo* Lookup(std::string_view code);

}  // namespace quarvel::diag

#endif
