#ifndef QUARVEL_COMPILE_COMPILE_H_
#define QUARVEL_COMPILE_COMPILE_H_

#include <memory>
#include <span>
#include <vector>

#include "check/check.h"
#include "compile/source.h"
#include "diag/diagnostic.h"
#include "doc/doc.h"
#include "profile/profile.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::compile {

struct Preloaded;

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

  // The preloaded module files the compile used (see Preload), which its
  // registry, set and positions may view; null when it used none. First, so
  // that it goes after everything that views it.
  std::shared_ptr<const Preloaded> Kept;
  int Files = 0;                  // given sources; built-in files do not count
  compile::Sources Sources;      // the given sources, in order
  std::vector<Source> Builtins;   // "module:…" and "profile:…" sources
  schema::Registry Registry;      // every module and kind that loaded, built-in ones first
  profile::Registry Profiles;     // built-in profiles first, closures added
  doc::Set Set;                   // documents in source order, then line order
  diag::List Diagnostics;         // sorted; empty when nothing was found
  check::Reached Reached;         // what the checks found of the set's references
};

// Parses, loads, builds and checks the sources. Never fails: everything it
// finds becomes a diagnostic.
Result Compile(Sources sources);

// Module files parsed and loaded ahead of the compiles that send them again
// (the MCP server keeps a few from one call to the next). Read-only once
// made, so compiles on several threads may share one.
struct Preloaded {
  std::vector<Source> Files;          // the module files, in order
  std::vector<syntax::Parsed> Trees;  // Files parsed, one each; they view Files
  schema::Registry Registry;          // the built-in modules, then those of Files
  diag::List Declared;                // what loading the modules of Files reported, in order
};

// The positions in sources of the files that may declare a module (a line
// whose first word is "module"), in order. A compile's modules come from
// these files alone.
std::vector<std::size_t> ModuleFiles(const std::vector<Source>& sources);

// Parses the files and loads their modules over the built-in ones, as a
// compile that sends them would.
std::shared_ptr<const Preloaded> Preload(std::vector<Source> files);

// Compile(sources), using preloaded where its files are exactly those that
// ModuleFiles(sources) names (same names and bytes, in order), in place of
// parsing and loading them again. The result is the same either way, and it
// keeps preloaded while it lives.
Result Compile(Sources sources, std::shared_ptr<const Preloaded> preloaded);

// Gives every finding of list that has no end yet (EndLine 0) the end of
// the token that starts at its position, or of its line where none starts
// there; the files are looked up by name among sources and builtins. list
// is sorted (diag::Sort). The fallback for producers that hold a position
// but not its token: among the cross-document checks, E_DUP_PART and
// E_DUP_ID of a part or item (the line's keyword is not kept), E_REF_ITEM
// (the value may have been quoted) and a reference whose first word is its
// id; E_SCHEMA at an element or argument declared before (a name declared
// twice in one element, refers with no list to refer to); E_PROFILE at a
// calendar that applies to no region of its country. Every other producer
// sets its findings' ends.
void SetEnds(diag::List& list, const Sources& sources, const std::vector<Source>& builtins);
// The same for the findings of one file, in line order, whose bytes are content.
void SetEnds(std::span<diag::Diagnostic> found, std::string_view content);

// True when the result has an error, or a warning under strict.
bool Failed(const Result& r, bool strict);

// The built-in module and profile sources, in the order they load.
std::vector<Source> BuiltinModules();
std::vector<Source> BuiltinProfiles();

}  // namespace quarvel::compile

#endif
