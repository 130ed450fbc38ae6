#ifndef QUARVEL_LSP_PARAMS_H_
#define QUARVEL_LSP_PARAMS_H_

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "lsp/position.h"

namespace quarvel::lsp {

// Readers of a message's members that never throw: a member that is absent
// or of another type reads as null.

// The member key of an object, or null.
const base::Json* Member(const base::Json& j, std::string_view key);
// The member at a path of keys, or null.
const base::Json* At(const base::Json& j, std::initializer_list<std::string_view> path);
// The text of a string, or null.
const std::string* Text(const base::Json* j);
// A {line, character} object of two numbers; fractions are cut and numbers
// far out of range kept out of range (positions clamp later).
std::optional<Position> PositionOf(const base::Json* j);

}  // namespace quarvel::lsp

#endif
