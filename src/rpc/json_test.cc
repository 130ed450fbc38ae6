/*
 * Checks the JSON reader on literal texts with exact expected results, from accepting a text to
 * visiting, decoding and compacting its values. Valid and Read are compared with each other, and
 * Read's index is tested by walking one document with and without it. Members, Elements, Unquote
 * and Compact assume valid raw text without surrounding space, so inputs given to them directly
 * must be well-formed, and padded ones go through TrimSpace first. The tests share no state; an
 * Index lives inside one test and is reused there from text to text.
 */
#include "rpc/json.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

#include <string>
#include <utility>
#include <vector>

namespace quarvel::rpc::json {
namespace {

using base::TrimSpace;

TEST(JsonValid, Grammar) {
  const char* good[] = {
      "{}", "[]", " {\"a\" : [1, -2.5e+3, {\"b\": null}], \"c\": true}\t\r\n", "\"x\"", "-0", "0.5",
      "1E9", "false", "\"\\u00e9\\n\\/\"", "\"caf\xC3\xA9\"", "[[],{}]",
  };
  for (const char* s : good) EXPECT_TRUE(Valid(s)) << s;
  // The last entry closes an object with a square bracket: counting depth alone would accept it,
  // so the kind of each open bracket has to be remembered.
  const char* bad[] = {
      "", " ", "{", "[1,]", "{\"a\"}", "{\"a\":1,}", "{,}", "01", "1.", ".5", "-", "1e", "+1",
      "\"\\x\"", "\"a\x01\"", "\"open", "nul", "nulls", "[1] x", "{\"a\":1 \"b\":2}", "'a'",
      "\"\\u12G4\"", "{1:2}", "[1 2]", "]", "{\"a\":1]",
  };
  for (const char* s : bad) EXPECT_FALSE(Valid(s)) << s;
}

// Read judges as Valid does; with the UTF-8 check, a bad sequence inside a
// string is told apart, and one outside strings is a syntax error.
TEST(JsonRead, AgreesWithValid) {
  // Strings here are well-formed UTF-8, so the check must not change the verdict. The last text
  // puts an escaped quote after 32 plain bytes, where a scan that passes plain bytes in blocks
  // still has to stop.
  const char* texts[] = {
      "{}", "[1,]", " {\"a\" : [1, -2.5e+3, {\"b\": null}], \"c\": true}\t", "\"caf\xC3\xA9\"", "\"open",
      "\"a\x01\"", "\"\\u12G4\"", "[\"x\"] 1", "\"\\ud83d\\ude00\"", "\"0123456789abcdef0123456789abcdef\\\"\"",
  };
  // One index serves valid and invalid texts in turn, without a reset between them.
  Index index;
  for (const char* t : texts) {
    const Verdict want = Valid(t) ? Verdict::kValid : Verdict::kInvalid;
    EXPECT_EQ(Read(t, index, false), want) << t;
    EXPECT_EQ(Read(t, index, true), want) << t;
  }
  // The bad sequences cover a stray byte, a lead byte cut off by the closing quote, an encoded
  // surrogate, and an overlong form placed after 40 plain bytes.
  const struct {
    std::string text;
    Verdict want;
  } utf8[] = {
      {"\"\xFF\"", Verdict::kBadUtf8},
      {"[\"ok\", \"a\xC3\"]", Verdict::kBadUtf8},
      {"{\"\xED\xA0\x80\": 1}", Verdict::kBadUtf8},  // a surrogate, in a key
      {"\"" + std::string(40, 'x') + "\xC0\xAF\"", Verdict::kBadUtf8},
      {"[1, \"\xF0\x9F\x98\x80\xE2\x82\xAC\"]", Verdict::kValid},
      {"[1\xFF]", Verdict::kInvalid},
      {"[1, \"x\" \xC3\xA9]", Verdict::kInvalid},
      {"[1,, \"\xFF\"]", Verdict::kInvalid},  // the syntax error comes first
  };
  for (const auto& c : utf8) {
    EXPECT_EQ(Read(c.text, index, true), c.want) << c.text;
    // Without the check, strings may hold any byte from 0x20 up, so a text expected to be kBadUtf8
    // reads as kValid.
    EXPECT_EQ(Read(c.text, index, false), c.want == Verdict::kInvalid ? Verdict::kInvalid : Verdict::kValid) << c.text;
  }
  EXPECT_EQ(Read(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']'), index, true), Verdict::kValid);
  EXPECT_EQ(Read(std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'), index, true), Verdict::kInvalid);
}

// The index notes where the larger values near the top end, and members and
// elements visited with it are those visited without it.
TEST(JsonRead, IndexJumpsOverValues) {
  const std::string text = R"( {"a": {"files": [{"name": "x", "content": ")" + std::string(100, 'c') +
                           R"(\"}"}, {}, [1, [2]]], "deep": [[[[[[["long string long string long string"]]]]]]]}, "b": 1} )";
  Index index;
  ASSERT_EQ(Read(text, index, true), Verdict::kValid);
  // The trimmed view still points into text. The index is looked up by address, so walking a copy
  // would find nothing noted.
  const std::string_view raw = TrimSpace(text);
  // Walks every object and array, with and without the index.
  std::vector<std::string_view> with, without;
  for (const Index* x : {static_cast<const Index*>(&index), static_cast<const Index*>(nullptr)}) {
    std::vector<std::string_view>& out = x ? with : without;
    // An explicit stack visits the last child first. Both passes share that order, which lets the
    // two lists be compared entry by entry.
    std::vector<std::string_view> todo{raw};
    while (!todo.empty()) {
      const std::string_view v = todo.back();
      todo.pop_back();
      out.push_back(v);
      std::string key;
      std::string_view child;
      if (TypeOf(v) == Type::kObject) {
        Members m(v, x);
        while (m.Next(key, child)) todo.push_back(child);
      } else if (TypeOf(v) == Type::kArray) {
        Elements e(v, x);
        while (e.Next(child)) todo.push_back(child);
      }
    }
  }
  EXPECT_EQ(with, without);
  // The long content and every container are noted; short strings and the
  // string nested deepest are not.
  const std::size_t content = text.find("\"ccc");
  // The content holds an escaped quote and a brace before its real closing quote; the search finds
  // that last quote, and adding 1 gives the end.
  EXPECT_EQ(index.End(text.data() + content), text.data() + text.find("\"}, {}") + 1);
  EXPECT_EQ(index.End(raw.data()), raw.data() + raw.size());
  EXPECT_EQ(index.End(text.data() + text.find("{}")), text.data() + text.find("{}") + 2);
  EXPECT_EQ(index.End(text.data() + text.find("\"x\"")), nullptr);
  EXPECT_EQ(index.End(text.data() + text.find("\"long")), nullptr);
  // Only a value's first byte is a key: one byte further in gives null.
  EXPECT_EQ(index.End(text.data() + content + 1), nullptr);
  // A text that does not read leaves nothing noted.
  ASSERT_EQ(Read(text + ",", index, true), Verdict::kInvalid);
  EXPECT_EQ(index.End(raw.data()), nullptr);
}

TEST(JsonValid, DepthIsLimitedWithoutRecursion) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(Valid(nested(kMaxDepth)));
  EXPECT_FALSE(Valid(nested(kMaxDepth + 1)));
  EXPECT_FALSE(Valid(std::string(100000, '[')));
  EXPECT_FALSE(Valid(nested(1000000)));
  // Object, array, object, array: four levels, so a limit of 4 accepts the text and 3 refuses it.
  EXPECT_TRUE(Valid("{\"a\":[{\"b\":[1]}]}", 4));
  EXPECT_FALSE(Valid("{\"a\":[{\"b\":[1]}]}", 3));
}

TEST(JsonMembers, InInputOrderWithRepeats) {
  const std::string obj = R"( {"b" : [1, {"x": "}"}], "\u0069d":"a\"b" ,"b":null, "e":{}} )";
  ASSERT_TRUE(Valid(obj));
  std::string_view raw = TrimSpace(obj);
  Members m(raw);
  std::vector<std::pair<std::string, std::string>> got;
  std::string key;
  std::string_view value;
  while (m.Next(key, value)) got.emplace_back(key, std::string(value));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"b", R"([1, {"x": "}"}])"}, {"id", R"("a\"b")"}, {"b", "null"}, {"e", "{}"}};
  EXPECT_EQ(got, want);
  Members empty("{ }");
  EXPECT_FALSE(empty.Next(key, value));
}

TEST(JsonElements, InOrder) {
  // The comma and bracket inside the first string must not be taken for a separator or the array's
  // end.
  Elements e(R"([ "a,]" , [2,3],{"k":[]},-1 ])");
  std::vector<std::string> got;
  std::string_view v;
  while (e.Next(v)) got.emplace_back(v);
  EXPECT_EQ(got, (std::vector<std::string>{R"("a,]")", "[2,3]", R"({"k":[]})", "-1"}));
  Elements empty("[ ]");
  EXPECT_FALSE(empty.Next(v));
}

TEST(JsonUnquote, Escapes) {
  EXPECT_EQ(Unquote(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(Unquote(R"("\u00e9\u20ac")"), "\xC3\xA9\xE2\x82\xAC");
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
  EXPECT_EQ(Unquote(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Unquote(R"("\ud83dx")"), "\xEF\xBF\xBDx");  // lone high surrogate
  EXPECT_EQ(Unquote(R"("\ude00")"), "\xEF\xBF\xBD");    // lone low surrogate
  // The escape after the lone high surrogate is no low surrogate, so it is decoded on its own and
  // not swallowed.
  EXPECT_EQ(Unquote(R"("\ud83d\u0041")"), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(Unquote(R"("")"), "");
  // The expected string is built by count, as a plain literal would end at its zero byte.
  EXPECT_EQ(Unquote(R"("\u0000")"), std::string(1, '\0'));
}

TEST(JsonTypeOf, FirstCharacter) {
  EXPECT_EQ(TypeOf("null"), Type::kNull);
  EXPECT_EQ(TypeOf("false"), Type::kBool);
  EXPECT_EQ(TypeOf("-1"), Type::kNumber);
  EXPECT_EQ(TypeOf("\"\""), Type::kString);
  EXPECT_EQ(TypeOf("[]"), Type::kArray);
  EXPECT_EQ(TypeOf("{}"), Type::kObject);
}

TEST(JsonSameKey, FoldsCase) {
  EXPECT_TRUE(SameKey("id", "id"));
  EXPECT_TRUE(SameKey("ID", "id"));
  EXPECT_TRUE(SameKey("ProtocolVersion", "protocolversion"));
  // The long s takes two bytes against one for s, so unequal byte lengths do not rule out a match.
  EXPECT_TRUE(SameKey("\xC5\xBFtrict", "strict"));  // U+017F long s
  EXPECT_TRUE(SameKey("\xE2\x84\xAA", "k"));        // U+212A Kelvin sign
  EXPECT_FALSE(SameKey("ids", "id"));
  EXPECT_FALSE(SameKey("i", "id"));
  EXPECT_FALSE(SameKey("", "id"));
  EXPECT_FALSE(SameKey("i_d", "id"));
  // The literal is split because d is a hex digit and would otherwise join the \xB1 escape.
  EXPECT_FALSE(SameKey("\xC4\xB1" "d", "id"));  // dotless i is another letter
}

TEST(JsonCompact, RemovesSpaceAndEscapes) {
  EXPECT_EQ(Compact("7"), "7");
  // Thirty digits exceed 64-bit integers; the number survives because its text is copied, not
  // converted.
  EXPECT_EQ(Compact("123456789012345678901234567890"), "123456789012345678901234567890");
  EXPECT_EQ(Compact("1.50e+00"), "1.50e+00");
  EXPECT_EQ(Compact(R"({ "a" : [ 1 , 2 ] })"), R"({"a":[1,2]})");
  EXPECT_EQ(Compact(R"(" a b ")"), R"(" a b ")");
  EXPECT_EQ(Compact(R"("<&>\"<")"), R"("\u003c\u0026\u003e\"\u003c")");
  // U+20AC starts with the same byte, E2, as U+2028 and U+2029 but stays as written, so the first
  // byte alone cannot decide.
  EXPECT_EQ(Compact("\"a\xE2\x80\xA8" "b\xE2\x80\xA9\xE2\x82\xAC\""), R"("a\u2028b\u2029)" "\xE2\x82\xAC\"");
  EXPECT_EQ(Compact(R"("\u0041")"), R"("\u0041")");
}

TEST(Json, Deeper) {
  EXPECT_FALSE(Deeper("[[1]]", 2));
  EXPECT_TRUE(Deeper("[[[1]]]", 2));
  // The real depth is 2. The escaped quote does not close its string, so the brackets after it
  // stay uncounted.
  EXPECT_FALSE(Deeper(R"(["[[[", {"a":"\"[[["}])", 2));  // brackets in strings do not count
  EXPECT_TRUE(Deeper("{{{ not json", 2));
}

}  // namespace
}  // namespace quarvel::rpc::json
