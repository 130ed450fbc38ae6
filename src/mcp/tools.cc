/*
 * Turns the raw JSON arguments of a tool call into source files, compiles them and streams the
 * tool's result as JSON. It also holds the table of tools from which lookup and the tools/list
 * answer are made. In writeToolCall, decodeToolArgs reads the arguments, toolArgs::sources checks
 * the files and gives them up, compile::Compile runs, and the tool's own function writes the
 * answer. Failures before compiling become results with isError set, not protocol errors. The
 * functions that return Json run the same writers and parse their output. The table, the list and
 * the files schema are built on first use and only read afterwards.
 */
#include "mcp/tools.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <ostream>
#include <streambuf>

#include <fmt/format.h>

#include "diag/diagnostic.h"
#include "base/utf8.h"
#include "rpc/json.h"
#include "mcp/runners.h"

namespace quarvel::mcp {

namespace {

using base::Json;
using Status = std::expected<void, std::string>;

// The type name brings its own article: for "days" sent as a string this gives "\"days\" must be
// an integer, not a string".
std::string mustBe(std::string_view what, std::string_view need, std::string_view raw) {
  return fmt::format("{} must be {}, not {}", what, need, json::TypeName(json::TypeOf(raw)));
}

// Each reader leaves its target as it is for null, like a member not sent.
Status readText(std::string_view raw, std::string& dst, std::string_view what) {
  const json::Type t = json::TypeOf(raw);
  if (t == json::Type::kNull) return {};
  if (t != json::Type::kString) return std::unexpected(mustBe(what, "a string", raw));
  dst = json::Unquote(raw);
  return {};
}

// readText with the member's description made only for a message: what()
// gives it.
template <typename What>
  requires std::invocable<What>
Status readText(std::string_view raw, std::string& dst, What what) {
  // Anything but a string goes to the overload above, which handles null and words the error. The
  // string made by what() lives until the end of this statement, long enough for the view of it.
  // The requires clause keeps calls that pass a plain literal away from this template, which would
  // otherwise be the closer match.
  if (json::TypeOf(raw) != json::Type::kString) return readText(raw, dst, std::string_view(what()));
  dst = json::Unquote(raw);
  return {};
}

Status readBool(std::string_view raw, bool& dst, std::string_view what) {
  const json::Type t = json::TypeOf(raw);
  if (t == json::Type::kNull) return {};
  if (t != json::Type::kBool) return std::unexpected(mustBe(what, "true or false", raw));
  // The type check has left only true and false, so one comparison settles it.
  dst = raw == "true";
  return {};
}

Status readInt(std::string_view raw, long long& dst, std::string_view what) {
  const json::Type t = json::TypeOf(raw);
  if (t == json::Type::kNull) return {};
  if (t != json::Type::kNumber) return std::unexpected(mustBe(what, "an integer", raw));
  // Goes by the spelling, not the value: 1.0 and 1e3 are refused although both are whole numbers.
  if (raw.find_first_of(".eE") != std::string_view::npos)
    return std::unexpected(fmt::format("{} must be an integer, not {}", what, raw));
  long long v = 0;
  const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  // 9223372036854775807 is the largest value that passes; one more makes from_chars report an
  // error. The result goes through v, so dst keeps its old value on failure.
  if (ec != std::errc() || end != raw.data() + raw.size())
    return std::unexpected(fmt::format("{} is out of range: {}", what, raw));
  dst = v;
  return {};
}

// number counts from 1 and is used only in messages. A null entry is accepted and leaves the file
// with an empty name and content. Unknown members are skipped, and of repeated ones the last that
// is not null wins.
Status readFile(std::string_view raw, fileArg& dst, std::size_t number, const json::Index* index) {
  const json::Type t = json::TypeOf(raw);
  if (t == json::Type::kNull) return {};
  if (t != json::Type::kObject)
    return std::unexpected(mustBe(fmt::format("file {} of \"files\"", number), "an object", raw));
  json::Members m(raw, index);
  std::string key;
  std::string_view value;
  while (m.Next(key, value)) {
    Status s;
    if (json::SameKey(key, "name"))
      s = readText(value, dst.Name, [&] { return fmt::format("\"name\" of file {}", number); });
    else if (json::SameKey(key, "content"))
      s = readText(value, dst.Content, [&] { return fmt::format("\"content\" of file {}", number); });
    // Stops at the first bad member, so a call reports one problem at a time.
    if (!s) return s;
  }
  return {};
}

Status readFiles(std::string_view raw, std::vector<fileArg>& dst, const json::Index* index) {
  const json::Type t = json::TypeOf(raw);
  dst.clear();  // the last "files" replaces any before it; null empties it
  if (t == json::Type::kNull) return {};
  if (t != json::Type::kArray) return std::unexpected(mustBe("\"files\"", "an array of files", raw));
  json::Elements e(raw, index);
  std::string_view value;
  while (e.Next(value)) {
    // The entry is added before it is read, so that dst.size() is already its number: the first
    // file is file 1. It also means that a null element keeps its place in the list.
    dst.emplace_back();
    if (Status s = readFile(value, dst.back(), dst.size(), index); !s) return s;
  }
  return {};
}

Json schema(std::string_view type, std::string_view description) {
  Json j = Json::object();  // a map: keys in byte order
  j["description"] = description;
  j["type"] = type;
  return j;
}

// The schema of "files", one object shared by every tool.
const Json& filesSchema() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together.
  static const Json s = [] {
    Json item = Json::object();
    item["properties"] = Json::object();
    item["properties"]["content"] = schema("string", "Full .qvl text");
    item["properties"]["name"] = schema("string", "File name, used in diagnostics");
    item["required"] = Json::array({"name", "content"});
    item["type"] = "object";
    Json f = Json::object();
    f["description"] =
        "Every .qvl file involved: documents together with the documents they cite, and any module files.";
    f["items"] = std::move(item);
    f["type"] = "array";
    return f;
  }();
  return s;
}

// In each entry the flag after the description says whether files may be left out. Then come the
// required arguments besides files, the schemas of the arguments besides files, and the function
// that writes the result. "files" itself is added by schemaFor and must not be listed here.
std::vector<tool> buildTools() {
  const Json strict = schema("boolean", "Treat warnings as failures");
  const Json from = schema("string", "Start date, YYYY-MM-DD");
  const Json days = schema("integer", "Business days to count, 1 or more");
  const Json calendar = schema("string", "Calendar id, such as mx.federal");
  const Json in = schema("string", "Jurisdiction code whose calendar to use, such as MX");
  const Json document = schema("string", "Document id; optional when the files hold only one document");
  std::vector<tool> t;
  t.push_back({"quarvel_check", "Check .qvl files",
               "Compiles the files and returns diagnostics (code, file, line, message, fix). ok is false "
               "while there are errors (or warnings, with strict).",
               false, {}, {{"strict", strict}}, runCheck});
  t.push_back({"quarvel_describe", "Describe .qvl files",
               "Summarises each document: kind, dates, jurisdiction, references (and whether they resolve) "
               "and values still marked unresolved.",
               false, {}, {}, runDescribe});
  t.push_back({"quarvel_modules", "List modules and kinds",
               "Lists the loaded modules (official ones plus any module files sent) and, for each kind, its "
               "fields, lines, lists and parts with their types. files may be empty.",
               true, {}, {}, runModules});
  t.push_back({"quarvel_profiles", "List jurisdiction profiles",
               "Lists the loaded jurisdiction profiles: country, language, currency, the region codes that "
               "jurisdiction values may use, and business-day calendars with the rule each encodes. files "
               "may be empty.",
               true, {}, {}, runProfiles});
  t.push_back({"quarvel_business_days", "Count business days",
               "Returns the nth business day after a date with a profile's calendar, and every day skipped. "
               "Counting starts the day after from. Give calendar (such as mx.federal) or in (a jurisdiction "
               "code). Send closures files in files to add days an agency closed. The result is the "
               "calendar's arithmetic; the norm that sets the deadline decides when counting starts.",
               true, {"from", "days"},
               {{"calendar", calendar}, {"days", days}, {"from", from}, {"in", in}}, runBusinessDays});
  t.push_back({"quarvel_build_html", "Render a document as HTML",
               "Renders one document as a self-contained HTML page. Fails while the files have errors.",
               false, {}, {{"document", document}}, runBuildHtml});
  // Fixes the order in which tools/list shows the tools, whatever the order of the entries above.
  std::sort(t.begin(), t.end(), [](const tool& a, const tool& b) { return a.name < b.name; });
  return t;
}

// The bytes another writer gives its sink, as the pieces of one string of w.
class stringSink : public std::streambuf {
 public:
  // Sets no put area, so nothing waits in this buffer and what an ostream writes goes to w at
  // once. The string must have been begun on w before, and must be ended after the last write.
  explicit stringSink(base::JsonWriter& w) : w_(w) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    w_.StringPiece(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }
  // Receives single characters, as there is no put area to hold them. eof means that there is no
  // character to write, and it is answered with something other than eof, because eof would signal
  // a failure.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    w_.StringPiece(std::string_view(&ch, 1));
    return c;
  }

 private:
  base::JsonWriter& w_;
};

// Writes one content item {"text": …, "type": "text"} around the text that
// text(w) writes as the pieces of one string.
template <typename Text>
void writeContent(base::JsonWriter& w, Text text) {
  // Leaves the enclosing object open, so the caller can go on with isError and structuredContent,
  // which follow content in byte order. text must write exactly one string value.
  w.Key("content");
  w.BeginArray();
  w.BeginObject();
  w.Key("text");
  text(w);
  w.Key("type");
  w.String("text");
  w.EndObject();
  w.EndArray();
}

// Going through the written text keeps the Json form in step with what the streaming writers send.
Json parsed(base::JsonWriter& w) { return Json::parse(w.Finish()); }

}  // namespace

std::expected<toolArgs, std::string> decodeToolArgs(std::string_view raw, const json::Index* index) {
  toolArgs a;
  const json::Type t = json::TypeOf(raw);
  // Null arguments count as none sent: the defaults of toolArgs stay in place.
  if (t == json::Type::kNull) return a;
  if (t != json::Type::kObject) return std::unexpected(mustBe("the arguments", "an object", raw));
  json::Members m(raw, index);
  std::string key;
  std::string_view value;
  // Members are applied in the order they come, so a repeated one overrides the earlier value. A
  // null leaves that value alone, except for "files", which it empties. Names not listed here are
  // ignored.
  while (m.Next(key, value)) {
    Status s;
    if (json::SameKey(key, "files"))
      s = readFiles(value, a.Files, index);
    else if (json::SameKey(key, "strict"))
      s = readBool(value, a.Strict, "\"strict\"");
    else if (json::SameKey(key, "document"))
      s = readText(value, a.Document, "\"document\"");
    else if (json::SameKey(key, "from"))
      s = readText(value, a.From, "\"from\"");
    else if (json::SameKey(key, "days"))
      s = readInt(value, a.Days, "\"days\"");
    else if (json::SameKey(key, "calendar"))
      s = readText(value, a.Calendar, "\"calendar\"");
    else if (json::SameKey(key, "in"))
      s = readText(value, a.In, "\"in\"");
    // The first error ends the reading. writeToolCall puts "invalid arguments: " in front of it.
    if (!s) return std::unexpected(s.error());
  }
  return a;
}

// Moves the contents out of Files, so it is meant to be called once. Afterwards Files still has
// its length and names, but the texts belong to the result.
std::expected<std::vector<compile::Source>, std::string> toolArgs::sources() {
  if (Files.empty())
    return std::unexpected(std::string("files is empty: send every .qvl file involved, each with name and content"));
  std::size_t total = 0;
  // The whole total is checked before anything is moved, so a refused call leaves Files as it was.
  // Only contents count towards the limit, not names.
  for (const fileArg& f : Files) {
    total += f.Content.size();
    if (total > kMaxFileBytes)
      return std::unexpected(fmt::format("files are too large: at most {} bytes per call", kMaxFileBytes));
  }
  std::vector<compile::Source> out;
  out.reserve(Files.size());
  for (std::size_t i = 0; i < Files.size(); ++i) {
    std::string name(base::TrimSpace(Files[i].Name));
    // Diagnostics need a name to point at, so a blank one is made from the position: the second
    // file becomes file2.qvl.
    if (name.empty()) name = fmt::format("file{}.qvl", i + 1);
    out.push_back(compile::Source{std::move(name), std::move(Files[i].Content)});
  }
  return out;
}

const std::vector<tool>& tools() {
  // Nothing changes the table once it is built, so the pointers findTool hands out stay valid
  // until the program ends.
  static const std::vector<tool> table = buildTools();
  return table;
}

// Names must match exactly, including case. The result is null for an unknown tool, and the caller
// has to check for that.
const tool* findTool(std::string_view name) {
  for (const tool& t : tools())
    if (t.name == name) return &t;
  return nullptr;
}

Json schemaFor(const tool& t) {
  Json props = Json::object();
  // "files" and the extra names, in byte order.
  bool files_done = false;
  for (const auto& [name, s] : t.extra) {
    // For quarvel_business_days the names come out as calendar, days, files, from, in: "files"
    // goes in just before "from", the first name greater than it. files_done keeps it from being
    // added again at "in".
    if (!files_done && name > "files") {
      props["files"] = filesSchema();
      files_done = true;
    }
    props[name] = s;
  }
  // Reached when no extra name sorts after "files", as with "document", or when there are no extra
  // names at all.
  if (!files_done) props["files"] = filesSchema();
  Json required = Json::array();
  // quarvel_check gets ["files"] and quarvel_business_days gets ["from","days"].
  if (!t.optionalFiles) required.push_back("files");
  for (std::string_view r : t.required) required.push_back(r);
  Json j = Json::object();
  j["properties"] = std::move(props);
  // Left out when empty, as for quarvel_modules and quarvel_profiles, which can be called with no
  // arguments.
  if (!required.empty()) j["required"] = std::move(required);
  j["type"] = "object";
  return j;
}

const Json& toolList() {
  // Built once from the sorted table, so the entries have the order of tools().
  static const Json list = [] {
    Json l = Json::array();
    for (const tool& t : tools()) {
      Json annotations = Json::object();
      // Both hints are the same for all tools, so they are set here and not kept in the table.
      annotations["openWorldHint"] = false;
      annotations["readOnlyHint"] = true;
      Json j = Json::object();
      j["annotations"] = std::move(annotations);
      j["description"] = t.description;
      j["inputSchema"] = schemaFor(t);
      j["name"] = t.name;
      j["title"] = t.title;
      l.push_back(std::move(j));
    }
    return l;
  }();
  return list;
}

// value is called twice, first for the indented copy in the text and then for structuredContent.
// It must write the same JSON both times and may not use up what it reads.
void writeToolResult(base::JsonWriter& w, const valueWriter& value, bool is_error) {
  w.BeginObject();  // a map: keys in byte order
  writeContent(w, [&](base::JsonWriter& out) {
    // Indented JSON, two spaces a level, no final line end, with "<", ">"
    // and "&" escaped, handed on as it is made.
    out.BeginString();
    // The inner writer prints to the ostream, whose buffer passes the bytes to out as pieces of
    // the open string. The inner JSON thus becomes string content without first being collected in
    // a string here.
    stringSink sink(out);
    std::ostream text(&sink);
    base::JsonWriter indented(base::JsonStyle{.Indent = true, .EscapeHtml = true}, &text);
    value(indented);
    // Must come before EndString: whatever the inner writer still has to put out belongs inside
    // the string.
    indented.Finish();
    out.EndString();
  });
  w.Key("isError");
  w.Bool(is_error);
  w.Key("structuredContent");
  value(w);
  w.EndObject();
}

// Unlike writeToolResult it writes no structuredContent, as a plain message has no value to go
// there.
void writeToolText(base::JsonWriter& w, std::string_view text, bool is_error) {
  w.BeginObject();
  writeContent(w, [&](base::JsonWriter& out) { out.String(text); });
  w.Key("isError");
  w.Bool(is_error);
  w.EndObject();
}

// ok is part of the value, while is_error marks the call itself, so the two are passed separately
// and need not agree. The lambda only reads r, which lets writeToolResult run it twice.
void writeCheckResult(base::JsonWriter& w, const compile::Result& r, bool ok, bool is_error) {
  writeToolResult(
      w,
      [&](base::JsonWriter& v) {
        v.BeginObject();  // a map: keys in byte order
        v.Key("counts");
        diag::WriteJson(v, diag::Count(r.Diagnostics));
        v.Key("diagnostics");
        diag::WriteJson(v, r.Diagnostics);
        v.Key("ok");
        v.Bool(ok);
        v.EndObject();
      },
      is_error);
}

void writeFailedCompile(base::JsonWriter& w, const compile::Result& r) { writeCheckResult(w, r, false, true); }

void writeToolCall(base::JsonWriter& w, const tool& t, std::optional<std::string_view> arguments,
                   callContext context) {
  toolArgs args;
  if (arguments) {
    auto decoded = decodeToolArgs(*arguments, context.Line);
    // The problem goes out as a tool result, so the request itself still counts as answered.
    if (!decoded) return writeToolText(w, "invalid arguments: " + decoded.error(), true);
    args = std::move(*decoded);
  }
  auto sources = args.sources();
  if (!sources) {
    // An empty list is accepted only for tools that allow it. If files were sent, the error is
    // about their total size, and that holds for every tool.
    if (!t.optionalFiles || !args.Files.empty()) return writeToolText(w, sources.error(), true);
    // Replaces the error with an empty list of sources, so the code below can use *sources in
    // either case.
    sources.emplace();  // the built-in modules and profiles only
  }
  std::shared_ptr<const compile::Preloaded> modules;
  // Has to look at the sources before the next step moves them into the compiler.
  if (context.Modules) modules = context.Modules->For(*sources);
  // The shared pointer is moved away on the next line, so the plain address is kept to tell Forget
  // which modules are meant.
  const compile::Preloaded* offered = modules.get();
  const compile::Result r = compile::Compile(std::move(*sources), std::move(modules));
  // offered is set only when context.Modules was, so that pointer needs no check of its own here.
  if (offered && !r.Kept) context.Modules->Forget(offered);
  // The tool still gets the options in args, but the file texts have been moved out by sources(),
  // so it must take what it needs about them from r.
  t.run(w, args, r);
}

// value is a finished Json here, so writing it twice gives the same output both times.
Json toolResult(const Json& value, bool is_error) {
  base::JsonWriter w(base::kCompactStyle);
  writeToolResult(w, [&](base::JsonWriter& v) { v.Value(value); }, is_error);
  return parsed(w);
}

Json toolText(std::string_view text, bool is_error) {
  base::JsonWriter w(base::kCompactStyle);
  writeToolText(w, text, is_error);
  return parsed(w);
}

Json toolError(std::string_view message) { return toolText(message, true); }

// Passes no context, so the default one applies. Errors in the arguments come back as a result
// with isError true, as they do for a streamed call.
Json callTool(const tool& t, std::optional<std::string_view> arguments) {
  base::JsonWriter w(base::kCompactStyle);
  writeToolCall(w, t, arguments);
  return parsed(w);
}

}  // namespace quarvel::mcp
