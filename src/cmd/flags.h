#ifndef QUARVEL_CMD_FLAGS_H_
#define QUARVEL_CMD_FLAGS_H_

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::cmd {

// A named set of boolean and text flags with the command line's syntax:
// "-name" and "--name" alike, "-name value" or "-name=value" for text flags,
// "-name", "-name=true" or "-name=false" for booleans; parsing stops at the
// first argument that is not a flag, or after "--".
class FlagSet {
 public:
  enum class Outcome { kOk, kHelp, kError };

  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  void Bool(std::string name, std::string usage);
  void String(std::string name, std::string def, std::string usage);

  // Parses args. On kError one line naming the problem and the usage listing
  // have been written to err; on kHelp the usage listing alone.
  Outcome Parse(std::span<const std::string> args, std::ostream& err);

  const std::string& Name() const { return name_; }
  bool GetBool(std::string_view name) const;
  const std::string& GetString(std::string_view name) const;
  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return args_; }

  // "Usage of <name>:" and one entry per flag in order of name.
  void WriteUsage(std::ostream& err) const;

 private:
  struct Flag {
    bool is_bool = false;
    std::string usage;
    std::string def;
    std::string value;
  };
  Outcome fail(std::ostream& err, const std::string& line) const;

  std::string name_;
  std::map<std::string, Flag, std::less<>> flags_;
  std::vector<std::string> args_;
};

// Parses the boolean forms 1 t T TRUE true True 0 f F FALSE false False.
bool ParseBool(std::string_view s, bool* out);

}  // namespace quarvel::cmd

#endif
