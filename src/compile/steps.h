#ifndef QUARVEL_COMPILE_STEPS_H_
#define QUARVEL_COMPILE_STEPS_H_

// The steps a compile is made of, shared by the whole compile (Compile) and
// the one kept between edits (Incremental). Internal to compile.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "compile/compile.h"

namespace quarvel::compile::steps {

// Appends the syntax errors of p to out, in order.
void AddSyntaxErrors(const syntax::Parsed& p, diag::List& out);

// Moves more to the end of out.
void Append(diag::List& out, diag::List&& more);

// Steps 1-2: the built-in modules, then the built-in profiles, as loaded once
// per process, into r (its Builtins, Registry, Profiles and the findings of
// loading them, none unless the program's data is broken). With pre, the
// built-in modules come with its registry.
void LoadBuiltins(Result& r, const Preloaded* pre);

// Whether a source may hold a top-level "module", "profile" or "closures"
// line: never false for one that does, now and then true for one that only
// has such a nested line. Only such a source takes part in step 4.
bool MayDeclare(std::string_view text);

// Step 3: the parsed trees of the sources that may declare something (null
// for the others), parsed on several threads when parallel. With pre, its
// files keep its trees (tree gives them), and stray is set when another
// source may declare a module too.
struct Declaring {
  std::vector<std::unique_ptr<syntax::Parsed>> Parsed;  // by source; null where not parsed here
  const Preloaded* Pre = nullptr;
  std::vector<int> PreTree;  // by source: the index of its tree in Pre, or -1
  bool Stray = false;
  // The tree of source i made in step 3 or preloaded; null when it has none.
  const syntax::Parsed* Tree(std::size_t i) const {
    if (Parsed[i]) return Parsed[i].get();
    return Shared(i);
  }
  const syntax::Parsed* Shared(std::size_t i) const {
    return Pre && PreTree[i] >= 0 ? &Pre->Trees[static_cast<std::size_t>(PreTree[i])] : nullptr;
  }
};
Declaring ParseDeclaring(const Sources& sources, const Preloaded* pre, std::vector<int> preTree, bool parallel);

// Step 4: every "module" line, then every "profile", then every "closures",
// into r's registries, so that no declaration depends on the order of
// files; returns what they reported, in that order.
diag::List Declare(Result& r, const Declaring& trees);

// Step 6: a document's default language, that of the profile of its first
// top-level scope field's value.
void DefaultLanguages(std::span<doc::Document> docs, const profile::Registry& profiles);

}  // namespace quarvel::compile::steps

#endif
