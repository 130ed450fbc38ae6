#ifndef QUARVEL_MCP_TOOLS_H_
#define QUARVEL_MCP_TOOLS_H_

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "compile/compile.h"
#include "mcp/cache.h"
#include "rpc/json.h"

namespace quarvel::mcp {

namespace json = rpc::json;

// The contents of all files of one call may take this many bytes.
inline constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// One entry of the "files" argument.
struct fileArg {
  std::string Name;
  std::string Content;
};

// The decoded "arguments" of a tools/call; a member not sent stays empty,
// false or 0.
struct toolArgs {
  std::vector<fileArg> Files;
  bool Strict = false;
  std::string Document;
  std::string From;
  long long Days = 0;
  std::string Calendar;
  std::string In;

  // The files as compile sources, in the order sent: names trimmed of white
  // space, an empty name becoming "file%d.qvl" by position from 1. Fails
  // with the problem text when no file was sent or when the contents
  // together exceed kMaxFileBytes. Moves the contents out of Files.
  std::expected<std::vector<compile::Source>, std::string> sources();
};

// Decodes the raw JSON text of "arguments" (from input that json::Valid
// accepted; index, when given, is that of the text it lies in). Member names
// match whatever their case, unknown members are ignored, the last of
// repeated members wins and null leaves a member as it is. A value of the
// wrong type fails with a description that names the member and the type it
// needs.
std::expected<toolArgs, std::string> decodeToolArgs(std::string_view raw, const json::Index* index = nullptr);

// A runner writes the tool's result object, for the arguments and the
// compile of their files, into w as it makes it.
using runner = void (*)(base::JsonWriter& w, const toolArgs&, const compile::Result&);

// Writes a value into a writer; called once for each form of a result.
using valueWriter = std::function<void(base::JsonWriter&)>;

// One row of the tool table.
struct tool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  bool optionalFiles = false;                // runs also when no file is sent
  std::vector<std::string_view> required;    // besides "files"
  std::map<std::string, base::Json> extra;   // the tool's own arguments' schemas
  runner run = nullptr;
};

// The six tools, sorted by name; built on first use and never changed.
const std::vector<tool>& tools();

// The tool of that name (exact bytes), or null.
const tool* findTool(std::string_view name);

// The input schema that tools/list publishes for the tool.
base::Json schemaFor(const tool& t);

// The value of "tools" in the tools/list result: one object per tool.
const base::Json& toolList();

// A tool result carrying a value: the value as indented JSON text (with
// "<", ">", "&" escaped) and as structured content. value is called once for
// each and must write the same value both times; nothing is held whole.
void writeToolResult(base::JsonWriter& w, const valueWriter& value, bool is_error);

// A tool result whose one content is the text as it is, without structured
// content: a problem in words, or a rendered page.
void writeToolText(base::JsonWriter& w, std::string_view text, bool is_error);

// The object {"ok", "counts", "diagnostics"} of the compile as a tool result.
void writeCheckResult(base::JsonWriter& w, const compile::Result& r, bool ok, bool is_error);

// The result of a tool that needs a compile without errors and did not get
// one: writeCheckResult with ok false and the error flag set.
void writeFailedCompile(base::JsonWriter& w, const compile::Result& r);

// What a server lends the calls of one session; each may be null.
struct callContext {
  const json::Index* Line = nullptr;  // the index of the line the arguments lie in
  moduleCache* Modules = nullptr;     // module files loaded by earlier calls
};

// Runs the tool on the raw JSON of its "arguments" (nullopt when the call
// sent none) and writes its result object into w: decodes the arguments,
// compiles their files and hands the result to the tool's runner. Every
// problem comes back as a tool result with "isError" true. The result is the
// same whatever the context holds.
void writeToolCall(base::JsonWriter& w, const tool& t, std::optional<std::string_view> arguments,
                   callContext context = {});

// The same results as trees, for callers that inspect them.
base::Json toolResult(const base::Json& value, bool is_error);
base::Json toolText(std::string_view text, bool is_error);
base::Json toolError(std::string_view message);  // toolText(message, true)
base::Json callTool(const tool& t, std::optional<std::string_view> arguments);

}  // namespace quarvel::mcp

#endif
