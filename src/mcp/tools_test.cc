/*
 * Exercises the MCP tool layer from raw argument text to the finished result object. The early
 * tests decode argument JSON and turn its file entries into compile sources, the next one pins the
 * published tool table, and the rest compare result objects, many of them as compact JSON text, so
 * that a change in escaping, member order or wording makes a test fail. The helpers decode and
 * call first expect their JSON to be valid, because decodeToolArgs takes text that json::Valid has
 * accepted.
 */
#include "mcp/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "rpc/json.h"

namespace quarvel::mcp {
namespace {

using base::Json;

// Trims the white space around the value before decoding, so that a case may be written with some.
// The result owns its strings and may outlive raw.
std::expected<toolArgs, std::string> decode(const std::string& raw) {
  EXPECT_TRUE(json::Valid(raw)) << raw;
  return decodeToolArgs(base::TrimSpace(raw));
}

TEST(ToolArgs, Lenient) {
  // Keys that differ in case name the same member, so order decides: "Strict" sets true and the
  // later null keeps it, "d2" replaces "d1", and -3 replaces the 10 of "DAYS". A negative count
  // passes here because decoding checks types, not whether the number makes sense.
  auto a = decode(R"({
    "FILES": [{"NAME": "a.qvl", "Content": "x"}, null, {"content": "y", "extra": [1]}],
    "Strict": true, "strict": null, "document": "d1", "Document": "d2",
    "from": "2026-01-02", "DAYS": 10, "calendar": "mx.federal", "In": "MX",
    "unknown": {"deep": [[[]]]}, "days": -3
  })");
  ASSERT_TRUE(a) << a.error();
  // The null entry still counts as a file, with both members empty. Dropping it would shift the
  // entry after it, and sources() names unnamed files by position.
  ASSERT_EQ(a->Files.size(), 3u);
  EXPECT_EQ(a->Files[0].Name, "a.qvl");
  EXPECT_EQ(a->Files[0].Content, "x");
  EXPECT_EQ(a->Files[1].Name, "");
  EXPECT_EQ(a->Files[1].Content, "");
  EXPECT_EQ(a->Files[2].Content, "y");
  EXPECT_TRUE(a->Strict);  // null leaves it as it was
  EXPECT_EQ(a->Document, "d2");
  EXPECT_EQ(a->From, "2026-01-02");
  EXPECT_EQ(a->Days, -3);
  EXPECT_EQ(a->Calendar, "mx.federal");
  EXPECT_EQ(a->In, "MX");

  // The last "files" replaces the ones before it.
  auto b = decode(R"({"files":[{"name":"a"},{"name":"b"}],"Files":[{"content":"c"}]})");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Files.size(), 1u);
  // The second list starts afresh instead of merging by position; otherwise the name "a" would
  // still be here.
  EXPECT_EQ(b->Files[0].Name, "");
  EXPECT_EQ(b->Files[0].Content, "c");

  // A bare null for the whole arguments decodes like an object without members.
  auto empty = decode("null");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Files.empty());
  EXPECT_EQ(empty->Days, 0);
}

// Messages give the member's lower-case name however it was sent ("Calendar" is reported as
// "calendar") and count files from 1. Integers are judged by how they are written: 1e3 is refused
// although its value is whole, and a whole number too large for long long gets a message of its
// own that repeats its digits.
TEST(ToolArgs, WrongTypes) {
  struct Case {
    std::string raw, error;
  } cases[] = {
      {R"({"days":"10"})", R"("days" must be an integer, not a string)"},
      {R"({"days":1.5})", R"("days" must be an integer, not 1.5)"},
      {R"({"days":1e3})", R"("days" must be an integer, not 1e3)"},
      {R"({"days":123456789012345678901234567890})", R"("days" is out of range: 123456789012345678901234567890)"},
      {R"({"days":true})", R"("days" must be an integer, not a boolean)"},
      {R"({"strict":"yes"})", R"("strict" must be true or false, not a string)"},
      {R"({"strict":1})", R"("strict" must be true or false, not a number)"},
      {R"({"from":20260101})", R"("from" must be a string, not a number)"},
      {R"({"Calendar":["mx.federal"]})", R"("calendar" must be a string, not an array)"},
      {R"({"in":{}})", R"("in" must be a string, not an object)"},
      {R"({"document":false})", R"("document" must be a string, not a boolean)"},
      {R"({"files":{"name":"a"}})", R"("files" must be an array of files, not an object)"},
      {R"({"files":"a.qvl"})", R"("files" must be an array of files, not a string)"},
      {R"({"files":[{"name":"a","content":"x"},"b.qvl"]})", R"(file 2 of "files" must be an object, not a string)"},
      {R"({"files":[{"name":1}]})", R"("name" of file 1 must be a string, not a number)"},
      {R"({"files":[{},{},{"content":["x"]}]})", R"("content" of file 3 must be a string, not an array)"},
      {R"("x")", "the arguments must be an object, not a string"},
      {R"([])", "the arguments must be an object, not an array"},
  };
  for (const Case& c : cases) {
    auto a = decode(c.raw);
    // Must stop the test on failure, since error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(a) << c.raw;
    EXPECT_EQ(a.error(), c.error) << c.raw;
  }
}

TEST(ToolArgs, Sources) {
  toolArgs a;
  // The third name is a no-break space (C2 A0 in UTF-8) between spaces, so trimming has to know
  // Unicode white space to find it empty. It becomes file3.qvl, not file2.qvl, because the number
  // is the position among all files and not among the unnamed ones. Empty content is accepted.
  a.Files = {{"", "one"}, {"  b.qvl \t", "two"}, {" \xC2\xA0 ", "three"}, {"dir/c.qvl", ""}};
  // The call moves the contents out of Files, so each case below uses a toolArgs of its own.
  auto s = a.sources();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 4u);
  const char* names[] = {"file1.qvl", "b.qvl", "file3.qvl", "dir/c.qvl"};
  const char* contents[] = {"one", "two", "three", ""};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*s)[i].Name, names[i]);
    EXPECT_EQ((*s)[i].Content, contents[i]);
  }

  toolArgs none;
  EXPECT_EQ(none.sources().error(), "files is empty: send every .qvl file involved, each with name and content");

  // The limit is on all contents together, in bytes.
  toolArgs at;
  // Two halves of 2097152 bytes make exactly 4194304, which is still allowed.
  at.Files = {{"a", std::string(kMaxFileBytes / 2, 'x')}, {"b", std::string(kMaxFileBytes / 2, 'y')}};
  EXPECT_TRUE(at.sources());
  toolArgs over;
  // One byte more, 4194305 in total, is refused although neither file exceeds the limit alone.
  over.Files = {{"a", std::string(kMaxFileBytes / 2, 'x')}, {"b", std::string(kMaxFileBytes / 2 + 1, 'y')}};
  EXPECT_EQ(over.sources().error(), "files are too large: at most 4194304 bytes per call");
}

TEST(ToolTable, ListAndSchemas) {
  const Json& list = toolList();
  std::vector<std::string> names;
  for (const Json& t : list) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"quarvel_build_html", "quarvel_business_days", "quarvel_check",
                                             "quarvel_describe", "quarvel_modules", "quarvel_profiles"}));
  struct Case {
    std::string name, properties, required;
  } cases[] = {
      {"quarvel_build_html", "document files", R"(["files"])"},
      {"quarvel_business_days", "calendar days files from in", R"(["from","days"])"},
      {"quarvel_check", "files strict", R"(["files"])"},
      {"quarvel_describe", "files", R"(["files"])"},
      {"quarvel_modules", "files", "null"},
      {"quarvel_profiles", "files", "null"},
  };
  // The rows of cases are matched to the list by index, so a new tool needs its row at its place
  // in name order.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& t = list[i];
    const Case& c = cases[i];
    std::vector<std::string> keys;
    for (const auto& [k, v] : t.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"annotations", "description", "inputSchema", "name", "title"}));
    EXPECT_EQ(t["annotations"].dump(), R"({"openWorldHint":false,"readOnlyHint":true})");
    std::string props;
    for (const auto& [k, v] : t["inputSchema"]["properties"].items()) props += (props.empty() ? "" : " ") + k;
    EXPECT_EQ(props, c.properties) << c.name;
    const Json& schema = t["inputSchema"];
    // The word null in the table stands for a schema without a "required" member: a tool that
    // needs no argument leaves it out instead of publishing an empty list. quarvel_business_days
    // takes files but does not require them.
    EXPECT_EQ(schema.contains("required") ? schema["required"].dump() : "null", c.required) << c.name;
    EXPECT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["properties"]["files"], list[0]["inputSchema"]["properties"]["files"]);
  }
  EXPECT_EQ(base::JsonCompact(list[2]),
            R"({"annotations":{"openWorldHint":false,"readOnlyHint":true},)"
            R"("description":"Compiles the files and returns diagnostics (code, file, line, message, fix). ok is false while there are errors (or warnings, with strict).",)"
            R"("inputSchema":{"properties":{"files":{"description":"Every .qvl file involved: documents together with the documents they cite, and any module files.",)"
            R"("items":{"properties":{"content":{"description":"Full .qvl text","type":"string"},"name":{"description":"File name, used in diagnostics","type":"string"}},)"
            R"("required":["name","content"],"type":"object"},"type":"array"},)"
            R"("strict":{"description":"Treat warnings as failures","type":"boolean"}},"required":["files"],"type":"object"},)"
            R"("name":"quarvel_check","title":"Check .qvl files"})");
  EXPECT_EQ(base::JsonCompact(list[1]["inputSchema"]["properties"]["days"]),
            R"({"description":"Business days to count, 1 or more","type":"integer"})");
  EXPECT_EQ(findTool("quarvel_check")->title, "Check .qvl files");
  EXPECT_EQ(findTool("quarvel_check "), nullptr);
}

TEST(ToolResults, Shapes) {
  Json v = Json::object();
  v["a"] = "<b> & c";
  v["n"] = Json::array();
  EXPECT_EQ(base::JsonCompact(toolResult(v, false)),
            R"({"content":[{"text":"{\n  \"a\": \"\\u003cb\\u003e \\u0026 c\",\n  \"n\": []\n}","type":"text"}],)"
            R"("isError":false,"structuredContent":{"a":"\u003cb\u003e \u0026 c","n":[]}})");
  EXPECT_EQ(base::JsonCompact(toolError("bad <x>")),
            R"({"content":[{"text":"bad \u003cx\u003e","type":"text"}],"isError":true})");
  EXPECT_EQ(base::JsonCompact(toolText("<!DOCTYPE html>", false)),
            R"({"content":[{"text":"\u003c!DOCTYPE html\u003e","type":"text"}],"isError":false})");
}

// Written as it is made, a result is byte for byte the tree it replaces:
// the indented text as one string, then the value, whatever the value holds
// (escapes, separators, invalid bytes, pieces over the writer's chunk size).
TEST(ToolResults, StreamedAsTheTree) {
  Json v = Json::object();
  v["sep"] = "a\u2028b\u2029c <&> \"q\" \\ \t\x01";
  // FF never occurs in UTF-8, and C3 opens a two-byte sequence that "y" does not complete.
  v["bad"] = "x\xff\xc3y";
  v["long"] = std::string(200000, 'z') + "\xe2\x80\xa8";
  v["list"] = Json::array({1, -2, true, nullptr, 1.5, Json::object()});
  for (bool is_error : {false, true}) {
    // Builds the expected tree the long way: the indented text is finished first, then stored as
    // an ordinary string beside the value.
    base::JsonWriter indented(base::JsonStyle{.Indent = true, .EscapeHtml = true});
    indented.Value(v);
    Json tree = Json::object();
    tree["content"] = Json::array({Json::object()});
    tree["content"][0]["text"] = indented.Finish();
    tree["content"][0]["type"] = "text";
    tree["isError"] = is_error;
    tree["structuredContent"] = v;
    base::JsonWriter w(base::kCompactStyle);
    // The lambda runs once for the text and once for the structured content, so it must write the
    // same value each time and keep no state.
    writeToolResult(w, [&](base::JsonWriter& out) { out.Value(v); }, is_error);
    EXPECT_EQ(w.Finish(), base::JsonCompact(tree));
  }
}

// The tool name must exist in the table, as the pointer from findTool is dereferenced unchecked.
std::string call(std::string_view tool_name, const std::string& args) {
  EXPECT_TRUE(json::Valid(args));
  return base::JsonCompact(callTool(*findTool(tool_name), std::string_view(args)));
}

TEST(CallTool, Check) {
  EXPECT_EQ(call("quarvel_check", R"({"files":[{"name":"ok.qvl","content":"recipe \"pan\"\n  title \"Pan\"\n  servings 4\n  time 2 hours\n  ingredients\n    ingredient \"harina\" \"Harina\" 500 g\n  steps\n    1 \"Hornear\"\n"}]})"),
            R"({"content":[{"text":"{\n  \"counts\": {\n    \"errors\": 0,\n    \"warnings\": 0,\n    \"infos\": 0\n  },\n  \"diagnostics\": [],\n  \"ok\": true\n}","type":"text"}],)"
            R"("isError":false,"structuredContent":{"counts":{"errors":0,"warnings":0,"infos":0},"diagnostics":[],"ok":true}})");
  // A failing check is still a plain result: the diagnostics are the answer.
  const std::string bad = R"({"files":[{"content":"\"x\"\n"}],"strict":true})";
  const Json r = callTool(*findTool("quarvel_check"), std::string_view(bad));
  EXPECT_EQ(r["isError"], false);
  EXPECT_EQ(r["structuredContent"]["ok"], false);
  EXPECT_EQ(r["structuredContent"]["counts"]["errors"], 1);
  // The file was sent without a name; it gets its positional one before compiling, so the
  // diagnostics can refer to it.
  EXPECT_EQ(r["structuredContent"]["diagnostics"][0]["file"], "file1.qvl");
  EXPECT_EQ(r["structuredContent"]["diagnostics"][0]["code"], "E_SYNTAX");
}

TEST(CallTool, Problems) {
  // One answer covers three ways of sending no file: no arguments at all, no "files" member, and
  // "files" set to null.
  const std::string empty =
      R"({"content":[{"text":"files is empty: send every .qvl file involved, each with name and content","type":"text"}],"isError":true})";
  EXPECT_EQ(base::JsonCompact(callTool(*findTool("quarvel_check"), std::nullopt)), empty);
  EXPECT_EQ(call("quarvel_build_html", R"({"document":"x"})"), empty);
  EXPECT_EQ(call("quarvel_check", R"({"files":null})"), empty);
  // A decoding problem is reported with a prefix before the decoder's own text.
  EXPECT_EQ(call("quarvel_business_days", R"({"days":"3"})"),
            R"({"content":[{"text":"invalid arguments: \"days\" must be an integer, not a string","type":"text"}],"isError":true})");
  // Counting and rendering need a compile without errors.
  const Json failed = callTool(*findTool("quarvel_business_days"),
                               std::string_view(R"({"files":[{"name":"a.qvl","content":"\"x\""}],"from":"2026-01-05","days":1,"in":"MX"})"));
  // The same kind of diagnostics that quarvel_check returns as a plain answer is an error here,
  // because this tool could not do its work.
  EXPECT_EQ(failed["isError"], true);
  EXPECT_EQ(failed["structuredContent"]["ok"], false);
  EXPECT_EQ(failed["structuredContent"]["counts"]["errors"], 1);
  EXPECT_EQ(failed["structuredContent"]["diagnostics"][0]["code"], "E_SYNTAX");
}

}  // namespace
}  // namespace quarvel::mcp
