#ifndef QUARVEL_COMPILE_COMPILE_H_
#define QUARVEL_COMPILE_COMPILE_H_

#include <vector>

#include "compile/source.h"
#include "diag/diagnostic.h"
#include "doc/doc.h"
#include "profile/profile.h"
#include "schema/schema.h"

namespace quarvel::compile {

// One compile. Owns everything it made: positions in the registries, the
// document set and the diagnostics view the names of its own sources, and
// the set points to the registries, so a Result is never copied; moving one
// keeps the set pointing at the registries it moved along with.
struct Result {
  Result() = default;
  Result(Result&& o) noexcept { *this = std::move(o); }
  Result& operator=(Result&& o) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Files = 0;                  // given sources; built-in files do not count
  compile::Sources Sources;      // the given sources, in order
  std::vector<Source> Builtins;   // "module:…" and "profile:…" sources
  schema::Registry Registry;      // every module and kind that loaded, built-in ones first
  profile::Registry Profiles;     // built-in profiles first, closures added
  doc::Set Set;                   // documents in source order, then line order
  diag::List Diagnostics;         // sorted; empty when nothing was found
};

// Parses, loads, builds and checks the sources. Never fails: everything it
// finds becomes a diagnostic.
Result Compile(Sources sources);

// True when the result has an error, or a warning under strict.
bool Failed(const Result& r, bool strict);

// The built-in module and profile sources, in the order they load.
std::vector<Source> BuiltinModules();
std::vector<Source> BuiltinProfiles();

}  // namespace quarvel::compile

#endif
