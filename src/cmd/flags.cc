/*
 * Keeps declared flags in a map sorted by name, parses an argument list into it, and answers
 * lookups by name. Flags have to be declared before Parse, which overwrites the stored value of
 * each flag it meets, so a default stands until its flag is given. Booleans and text share one
 * string field, with booleans held as "true" or "false". A parse that ends in an error or in help
 * keeps the values set so far and leaves the positional arguments unassigned.
 */
#include "cmd/flags.h"

#include "base/quote.h"

namespace quarvel::cmd {

using base::Quote;

void FlagSet::Bool(std::string name, std::string usage) {
  flags_[std::move(name)] = Flag{true, std::move(usage), "false", "false"};
}

void FlagSet::String(std::string name, std::string def, std::string usage) {
  flags_[std::move(name)] = Flag{false, std::move(usage), def, def};
}

bool ParseBool(std::string_view s, bool* out) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    *out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    *out = false;
    return true;
  }
  return false;
}

FlagSet::Outcome FlagSet::fail(std::ostream& err, const std::string& line) const {
  err << line << '\n';
  WriteUsage(err);
  return Outcome::kError;
}

FlagSet::Outcome FlagSet::Parse(std::span<const std::string> args, std::ostream& err) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be a flag, so it ends the flags and stays as a positional
    // argument.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail(err, "bad flag syntax: " + arg);
    ++i;
    bool has_value = false;
    std::string value;
    // Only the first '=' splits: "-to=a=b" gives the value "a=b", and "-o=" gives an explicit
    // empty value.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Reached only for undeclared names, so a set that declares its own "h" or "help" gets that
      // flag instead.
      if (name == "help" || name == "h") {
        WriteUsage(err);
        return Outcome::kHelp;
      }
      return fail(err, "flag provided but not defined: -" + name);
    }
    Flag& f = it->second;
    // A boolean takes a value only through '='. In "-force false" the flag becomes true and
    // "false" is the first positional argument.
    if (f.is_bool) {
      bool b = true;
      if (has_value && !ParseBool(value, &b))
        return fail(err, "invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
      f.value = b ? "true" : "false";
      continue;
    }
    if (!has_value) {
      if (i >= args.size()) return fail(err, "flag needs an argument: -" + name);
      value = args[i++];
    }
    f.value = std::move(value);
  }
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::kOk;
}

bool FlagSet::GetBool(std::string_view name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second.value == "true";
}

const std::string& FlagSet::GetString(std::string_view name) const {
  // Static, so the reference returned for an undeclared name stays valid after the call.
  static const std::string kEmpty;
  auto it = flags_.find(name);
  return it == flags_.end() ? kEmpty : it->second.value;
}

void FlagSet::WriteUsage(std::ostream& err) const {
  err << "Usage of " << name_ << ":\n";
  for (const auto& [name, f] : flags_) {
    err << "  -" << name;
    if (!f.is_bool) err << " string";
    err << "\n    \t" << f.usage;
    if (!f.is_bool && !f.def.empty()) err << " (default " << Quote(f.def) << ")";
    err << '\n';
  }
}

}  // namespace quarvel::cmd
