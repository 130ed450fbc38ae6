/*
 * Turns a command's raw arguments into a compile result. Flags are moved ahead of the positional
 * arguments and parsed by the command's FlagSet; what remains is collected as sources and
 * compiled. Failures come back without a result, after a message has gone to err. A second entry
 * point skips flag parsing and accepts an empty argument list.
 */
#include "cmd/cmd.h"

#include "base/quote.h"

namespace quarvel::cmd {

// Splits the arguments into two lists, each keeping its order: with "o" in value_flags, {"a",
// "-o", "x"} becomes {"-o", "x", "a"}. Every text flag must be in value_flags; without "o" the
// result would be {"-o", "a", "x"}, and the parser would take "a" as the value.
Args reorder(const Args& args, const ValueFlags& value_flags) {
  Args flags, positional;
  bool dashdash = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      dashdash = true;
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() > 1 && a[0] == '-') {
      flags.push_back(a);
      std::string_view name(a);
      name.remove_prefix(name.find_first_not_of('-') == std::string_view::npos
                             ? name.size()
                             : name.find_first_not_of('-'));
      if (name.find('=') == std::string_view::npos && value_flags.contains(name)) {
        // The positional arguments are dropped on purpose: appended here, the first of them would
        // be taken as the missing value.
        if (i + 1 == args.size()) return flags;  // the parser reports the missing value
        flags.push_back(args[++i]);
      }
      continue;
    }
    positional.push_back(a);
  }
  // Goes back in before the positional arguments, so one such as "-x" that followed "--" is not
  // parsed as a flag.
  if (dashdash) flags.push_back("--");
  flags.insert(flags.end(), positional.begin(), positional.end());
  return flags;
}

Loaded::~Loaded() {
  if (result) Leave(std::move(*result), ending);
}

Loaded load(FlagSet& flags, const Args& args, const ValueFlags& value_flags, std::ostream& err,
            Ending ending) {
  Args ordered = reorder(args, value_flags);
  switch (flags.Parse(ordered, err)) {
    // Help has status 0 but no result, so a caller must test the result and not the status alone.
    case FlagSet::Outcome::kHelp: return {std::nullopt, 0};
    case FlagSet::Outcome::kError: return {std::nullopt, 2};
    case FlagSet::Outcome::kOk: break;
  }
  const std::string& word = flags.Name();  // flag sets are named after their command word
  if (flags.Args().empty()) {
    err << "quarvel " << word << ": give at least one file or folder\n";
    return {std::nullopt, 2};
  }
  auto sources = compile::Collect(flags.Args());
  if (!sources) {
    base::WriteLine(err, "quarvel " + std::string(word) + ": " + sources.error() + '\n');
    return {std::nullopt, 2};
  }
  if (sources->empty()) {
    err << "quarvel " << word << ": no .qvl files found\n";
    return {std::nullopt, 2};
  }
  return {compile::Compile(std::move(*sources)), 0, ending};
}

std::optional<compile::Result> optional(std::string_view word, const Args& args, std::ostream& err) {
  // No arguments is valid here and compiles an empty source list; nullopt means that collecting
  // the sources failed.
  if (args.empty()) return compile::Compile({});
  auto sources = compile::Collect(args);
  if (!sources) {
    base::WriteLine(err, "quarvel " + std::string(word) + ": " + sources.error() + '\n');
    return std::nullopt;
  }
  return compile::Compile(std::move(*sources));
}

void writeJSON(std::ostream& out, const base::Json& v) { base::WriteJson(out, v); }

}  // namespace quarvel::cmd
