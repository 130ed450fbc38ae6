#include "base/json.h"

#include <sstream>

#include <gtest/gtest.h>

namespace quarvel::base {
namespace {

Json Sample() {
  Json j = Json::object();
  j["text"] = "a<b>&c \"q\" \\ \n\t\x01 ñ \u2028";
  j["bad"] = std::string("x\xFFy\xC3");
  j["int"] = -42;
  j["big"] = 18446744073709551615ULL;
  j["real"] = 2.5;
  j["yes"] = true;
  j["none"] = nullptr;
  j["empty_list"] = Json::array();
  j["empty_map"] = Json::object();
  j["list"] = Json::array({1, "two", Json::array({Json::object(), Json::array({3})}), Json::object({{"k", "v"}})});
  Json& nested = j["nested"] = Json::object();
  nested["a"] = Json::object({{"b", Json::array({nullptr, false})}});
  return j;
}

// nlohmann's dump in the indented form, or in the compact form with the
// MCP escapes applied to the whole text (they occur only inside strings).
std::string Dumped(const Json& v, bool compact) {
  if (!compact) return v.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::string dumped = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string want;
  for (char c : dumped) {
    if (c == '<') want += "\\u003c";
    else if (c == '>') want += "\\u003e";
    else if (c == '&') want += "\\u0026";
    else want += c;
  }
  std::size_t at;
  while ((at = want.find("\xE2\x80\xA8")) != std::string::npos) want.replace(at, 3, "\\u2028");
  while ((at = want.find("\xE2\x80\xA9")) != std::string::npos) want.replace(at, 3, "\\u2029");
  return want;
}

TEST(JsonWriter, WritesWhatDumpWrites) {
  for (const Json& v : {Sample(), Json(7), Json("s"), Json::array(), Json::object(), Json(nullptr)}) {
    EXPECT_EQ(JsonIndented(v), Dumped(v, false));
    EXPECT_EQ(JsonCompact(v), Dumped(v, true));
  }
}

// Strings as keys and values: escapes, control bytes, non-ASCII, the line
// separators, and invalid UTF-8 of every sort nlohmann replaces.
TEST(JsonWriter, StringsAsDumpWritesThem) {
  const std::string texts[] = {
      "",
      "plain",
      "\"\\/\b\f\n\r\t",
      std::string("\x00\x01\x1F\x7F", 4),
      "<a href=\"x\">&amp;</a>",
      "ñ é 日本 \U0001F600",
      "\u2028 \u2029 \u2027 \u202A",
      "\xE2\x80",                  // cut short at the end
      "a\x80" "b",                  // a lone continuation byte
      "\xC0\x80 \xC1\xBF",          // overlong two-byte forms
      "\xE0\x80\x80 \xE0\x9F\xBF",  // overlong three-byte forms
      "\xED\xA0\x80 \xED\xBF\xBF",  // surrogates
      "\xF0\x8F\xBF\xBF",           // overlong four-byte form
      "\xF4\x90\x80\x80 \xF5\x80",  // past U+10FFFF
      "\xFE\xFF",
      "\xC3(\xC3\xB1",              // a bad second byte, then a good sequence
      "\xE2\x28\xA1 <\xE2\x80\xA8>",  // bad, then escapes and a separator
      "\xF0\x9F\x98",              // four-byte form cut short
  };
  for (const std::string& t : texts) {
    Json v = Json::object();
    v[t] = Json::array({t, Json::object({{t, t}})});
    EXPECT_EQ(JsonIndented(v), Dumped(v, false)) << Json(t).dump(-1, ' ', true, Json::error_handler_t::replace);
    EXPECT_EQ(JsonCompact(v), Dumped(v, true)) << Json(t).dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

// Each byte that needs care, at every place in a longer plain text: the
// text is scanned several bytes at a time.
TEST(JsonWriter, FindsEveryByteToEscapeInLongTexts) {
  const std::string specials[] = {"\"", "\\", std::string(1, '\0'), "\x1F", "\x7F", "<", ">", "&",
                                  "\xC3\xB1", "\xE2\x80\xA8", "\xFF", " ", "~"};
  for (const std::string& special : specials) {
    // Short texts and longer ones are written apart; texts are read eight
    // bytes at a time, the last eight again from the end.
    for (std::size_t size : {1, 7, 8, 9, 16, 20, 45, 300}) {
      for (std::size_t at = 0; at < size; ++at) {
        const std::string t = std::string(at, 'a') + special + std::string(size - 1 - at, 'z');
        Json v = Json::object();
        v[t] = Json::array({t, t.substr(1)});
        EXPECT_EQ(JsonIndented(v), Dumped(v, false)) << at;
        EXPECT_EQ(JsonCompact(v), Dumped(v, true)) << at;
      }
    }
  }
}

// A member written in one step is its key and its text written apart,
// whatever they hold, first or later in its object, at any depth.
TEST(JsonWriter, MembersAreKeysAndStrings) {
  const std::string texts[] = {"", "plain", "a \"quote\"", "<&>", "ñ \u2028", "x\xFFy", std::string(40, 'x') + "\n"};
  for (const JsonStyle style : {kIndentedStyle, kCompactStyle}) {
    for (std::size_t depth : {0, 9}) {  // 9: line ends too long to copy whole
      for (const std::string& key : texts) {
        for (const std::string& text : texts) {
          for (bool later : {false, true}) {
            JsonWriter one(style, std::string(), depth), two(style, std::string(), depth);
            for (JsonWriter* w : {&one, &two}) {
              w->BeginObject();
              if (later) w->Member("before", "b");
            }
            one.Member(key, text);
            two.Key(key);
            two.String(text);
            for (JsonWriter* w : {&one, &two}) w->EndObject();
            EXPECT_EQ(one.Finish(), two.Finish()) << key << " " << text;
          }
        }
      }
    }
  }
  JsonBuilder built;
  built.BeginObject();
  built.Member("k", "v");
  built.EndObject();
  EXPECT_EQ(built.Finish(), Json::object({{"k", "v"}}));
}

// A value written as it stands deep in an indented one: its lines shifted,
// after what the buffer keeps.
TEST(JsonWriter, WritesNestedValuesShifted) {
  const Json v = Sample();
  for (std::size_t depth : {0, 1, 2, 70}) {
    std::string want = JsonIndented(v);
    want.pop_back();
    for (std::size_t at = 0; (at = want.find('\n', at)) != std::string::npos; ++at)
      want.insert(at + 1, 2 * depth, ' ');
    JsonWriter w(JsonStyle{.Indent = true}, std::string("left over"), depth);
    w.Value(v);
    EXPECT_EQ(w.Finish(), want) << depth;
    JsonWriter after(JsonStyle{.Indent = true}, std::string("kept, left over"), depth, 5);
    after.Value(v);
    EXPECT_EQ(after.Finish(), "kept," + want) << depth;
  }
}

// Writing piece by piece gives what writing the tree gives, also through a
// sink that takes the text in chunks; building piece by piece gives the tree.
TEST(JsonWriter, PiecesMatchTheTree) {
  const auto pieces = [](auto& w, int rows) {
    w.BeginObject();
    w.Key("rows");
    w.BeginArray();
    for (int i = 0; i < rows; ++i) {
      w.BeginObject();
      w.Key("n");
      w.Int(-i);
      w.Key("big");
      w.Uint(18446744073709551615ULL);
      w.Key("s");
      w.String("<é\n>");
      w.Key("ok");
      w.Bool(i % 2 == 0);
      w.Key("none");
      w.Null();
      w.Key("empty");
      w.BeginArray();
      w.EndArray();
      w.Key("tree");
      w.Value(Sample());
      w.EndObject();
    }
    w.EndArray();
    w.Key("end");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
  };
  const auto tree_of = [](int rows) {
    Json tree = Json::object();
    Json& list = tree["rows"] = Json::array();
    for (int i = 0; i < rows; ++i)
      list.push_back(Json::object({{"n", -i},
                                   {"big", 18446744073709551615ULL},
                                   {"s", "<é\n>"},
                                   {"ok", i % 2 == 0},
                                   {"none", nullptr},
                                   {"empty", Json::array()},
                                   {"tree", Sample()}}));
    tree["end"] = Json::object();
    return tree;
  };
  JsonBuilder built;
  pieces(built, 3);
  EXPECT_EQ(built.Finish(), tree_of(3));
  for (int rows : {0, 1, 400}) {
    const Json tree = tree_of(rows);
    for (bool compact : {false, true}) {
      const JsonStyle style = compact ? kCompactStyle : kIndentedStyle;
      JsonWriter text(style);
      pieces(text, rows);
      EXPECT_EQ(text.Finish(), Dumped(tree, compact));
      std::ostringstream sink;
      JsonWriter streamed(style, &sink);
      pieces(streamed, rows);
      EXPECT_EQ(streamed.Finish(), "");
      EXPECT_EQ(sink.str(), Dumped(tree, compact));
    }
  }
}

// A value nested far deeper than a call stack could follow level by level.
TEST(JsonWriter, WritesValuesOfAnyDepth) {
  constexpr int kDepth = 200000;
  Json root = Json::array();
  Json* at = &root;
  for (int i = 1; i < kDepth; ++i) {
    at->push_back(Json::object());
    at = &(*at)[0];
    (*at)["c"] = Json::array();
    at = &(*at)["c"];
  }
  const std::string compact = JsonCompact(root);
  EXPECT_EQ(compact.size(), static_cast<std::size_t>(kDepth) * 2 + (kDepth - 1) * 6);
  EXPECT_TRUE(compact.starts_with("[{\"c\":[{\"c\":["));
  EXPECT_TRUE(compact.ends_with("]}]}]"));
  // Indented, each level one step further in; the innermost list is empty.
  constexpr int kLevels = 5000;
  Json lists = Json::array();
  Json* l = &lists;
  for (int i = 1; i < kLevels; ++i) {
    l->push_back(Json::array());
    l = &(*l)[0];
  }
  std::string want;
  for (int i = 0; i < kLevels - 1; ++i) want += std::string(2 * i, ' ') + "[\n";
  want += std::string(2 * (kLevels - 1), ' ') + "[]\n";
  for (int i = kLevels - 2; i >= 0; --i) want += std::string(2 * i, ' ') + "]\n";
  EXPECT_EQ(JsonIndented(lists), want);
}

}  // namespace
}  // namespace quarvel::base
