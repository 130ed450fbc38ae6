#ifndef QUARVEL_CMD_CMD_H_
#define QUARVEL_CMD_CMD_H_

#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cmd/flags.h"
#include "base/json.h"
#include "compile/compile.h"

namespace quarvel::cmd {

// The program's version, from the file VERSION (the build defines it).
inline constexpr std::string_view kVersion = QUARVEL_VERSION;
// The commit the program was built from: a commit id, with "-dirty" when the
// tree had changes, or "unknown" (generated at build time).
std::string_view BuildCommit();

using Args = std::vector<std::string>;
using ValueFlags = std::set<std::string, std::less<>>;

// What becomes of a command's compile once its output is written. A process
// that ends right after the command leaves it to the system: freeing a large
// project's records one by one costs more than writing its diagnostics, and
// the system takes the memory back at once. Any other caller frees it.
enum class Ending { kFree, kProcessExits };

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kMemoryChecked = true;
#else
inline constexpr bool kMemoryChecked = false;
#endif
#else
inline constexpr bool kMemoryChecked = false;
#endif

// Lets v go as ending says: destroyed now, or, when the process exits next
// and no sanitizer checks its memory, moved to where it is never destroyed
// (moving a container is cheap: its elements stay where they are).
template <typename T>
void Leave(T&& v, Ending ending) {
  if (ending == Ending::kProcessExits && !kMemoryChecked) new std::remove_cvref_t<T>(std::move(v));
}

// The program's entry point: picks the command by the first argument and
// returns the process's exit status (0 ok, 1 diagnostics failed, 2 usage or
// I/O error). Only Run touches the process's streams.
int Run(const Args& args, std::istream& in, std::ostream& out, std::ostream& err,
        Ending ending = Ending::kFree);

// The usage text, 18 lines.
std::string_view UsageText();

// Moves flag tokens (and the values of value flags) in front of the
// positional arguments; nothing after "--" is ever a flag. A value flag that
// is the last argument is kept last with nothing after it, so that the flag
// parser reports it as missing its argument.
Args reorder(const Args& args, const ValueFlags& value_flags);

// What load hands back: a compile result, or the status to return at once.
// With Ending::kProcessExits the result is not freed when this goes, unless
// a sanitizer checks the program's memory (it then sees the whole teardown).
struct Loaded {
  Loaded(std::optional<compile::Result> r, int s, Ending e = Ending::kFree)
      : result(std::move(r)), status(s), ending(e) {}
  Loaded(Loaded&&) = default;
  Loaded& operator=(Loaded&&) = delete;
  ~Loaded();
  std::optional<compile::Result> result;
  int status = 0;
  Ending ending = Ending::kFree;
};

// Parses flags over reorder(args), then collects and compiles the positional
// arguments; reports every failure on err as "quarvel <word>: …".
Loaded load(FlagSet& flags, const Args& args, const ValueFlags& value_flags, std::ostream& err,
            Ending ending = Ending::kFree);

// Like load's collect-and-compile for commands whose inputs are optional:
// no argument compiles nothing but the built-ins, and finding no .qvl file is
// no failure. Returns nothing after writing the message (the caller returns 2).
std::optional<compile::Result> optional(std::string_view word, const Args& args, std::ostream& err);

// The name that names a file read through path, whose cleaned name is
// name, in listings and diff headers: name, unless cleaning took a ".." step
// back over a folder, which may have made it the name of another file
// ("link/../a.qvl" is not "a.qvl" when link is a link); path then.
std::string_view ShownName(std::string_view name, std::string_view path);

// Whether a file found walking folders[walked] (compile::Found) is a link to
// a file outside that folder: commands that rewrite files leave it, so that
// a folder's rewrite stays inside the folder.
bool LinksOut(const std::string& path, std::size_t walked, const Args& folders);

// One value as indented JSON with a final newline; reports nothing.
void writeJSON(std::ostream& out, const base::Json& v);

int cmdCheck(const Args& args, std::ostream& out, std::ostream& err, Ending ending = Ending::kFree);
int cmdDescribe(const Args& args, std::ostream& out, std::ostream& err, Ending ending = Ending::kFree);
int cmdModules(const Args& args, std::ostream& out, std::ostream& err);
int cmdBuild(const Args& args, std::ostream& out, std::ostream& err, Ending ending = Ending::kFree);
int cmdProfiles(const Args& args, std::ostream& out, std::ostream& err);
int cmdDays(const Args& args, std::ostream& out, std::ostream& err);
int cmdInit(const Args& args, std::ostream& out, std::ostream& err);
// The formatter; reads standard input when no file (or "-") is named.
int cmdFmt(const Args& args, std::istream& in, std::ostream& out, std::ostream& err,
           Ending ending = Ending::kFree);
// Reports the findings as check finds them, in the format --format names;
// step_summary is the file GITHUB_STEP_SUMMARY names, or null.
int cmdReport(const Args& args, std::ostream& out, std::ostream& err, const char* step_summary,
              Ending ending = Ending::kFree);
// The catalogue of codes: every code's title, or the pages of the codes
// named, as text or JSON.
int cmdExplain(const Args& args, std::ostream& out, std::ostream& err);
// Applies every exact fix the findings of the files and folders named carry,
// rewriting the files (or, with --diff, printing what would change); lists
// what remains as check does.
int cmdFix(const Args& args, std::ostream& out, std::ostream& err);
// Serves MCP on in/out until in ends; returns the error text on failure.
std::optional<std::string> cmdMcp(std::istream& in, std::ostream& out);
// Serves the language server on in/out; returns its exit status.
int cmdLsp(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
// The version and the commit the program was built from, one per line.
int cmdBuildInfo(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace quarvel::cmd

#endif
