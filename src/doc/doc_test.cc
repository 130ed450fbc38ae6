/*
 * Checks the compact storage behind the document types by building values by hand and reading them
 * back through the public accessors. The map, entry and path tests loop over sizes on both sides
 * of the point where storage changes form, since one accessor must read either form alike. Maps
 * and entries only view most of what they are given, so the vectors, elements and arena behind
 * them stay in scope until the last check.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "doc/doc.h"
#include "schema/schema.h"

namespace quarvel::doc {
namespace {

TEST(TypeName, EveryTypeReadsAsItsNameAndNothingElseDoes) {
  for (std::string_view t : schema::Types()) EXPECT_EQ(TypeName(t).str(), t);
  // Near misses in length, case and plural must read as empty; the last has a final byte above
  // 0x7F, which is negative where char is signed.
  for (std::string_view t : {"", "txt", "texts", "Text", "dates", "refs", "quantities", "x", "tex\xc3"})
    EXPECT_TRUE(TypeName(t).empty()) << t;
}

TEST(ValMap, FindsByNameWhateverItsBytesView) {
  // Past eight values the map is searched by halves; up to eight, in turn.
  for (std::size_t n : {1, 3, 8, 9, 20}) {
    std::vector<std::string> names;
    // Rising letters keep the names in ascending order, which the map requires of its input and
    // does not establish itself.
    for (std::size_t i = 0; i < n; ++i) names.push_back("name" + std::string(1, static_cast<char>('a' + i)));
    // Sized once, so the addresses stored in decls stay valid.
    std::vector<schema::Arg> args(n);
    std::vector<const schema::Arg*> decls;
    std::vector<Val> vals(n);
    for (std::size_t i = 0; i < n; ++i) {
      args[i].Name = names[i];
      decls.push_back(&args[i]);
      vals[i].SetDecl(i);
    }
    ValMap m(Span<const Val>(vals.data(), vals.size()), decls);
    for (std::size_t i = 0; i < n; ++i) {
      std::string copy = names[i];  // other bytes, same text
      EXPECT_EQ(m.find(copy), m.begin() + i) << n << " " << copy;
      EXPECT_EQ(m.find(args[i].Name), m.begin() + i);
    }
    // These sort before the first name and after the last ("namet" when n is 20), so a miss is
    // tried at both ends.
    EXPECT_EQ(m.find("name"), m.end());
    EXPECT_EQ(m.find("namez"), m.end());
  }
}

TEST(Entry, KeepsAnItemsKeyArgsAndOptionsWhateverTheirCounts) {
  // Counts past 16 bits take a record of their own.
  for (std::size_t args : {0, 2, 65534, 65535, 70000}) {
    for (std::size_t options : {0, 3, 65535}) {
      schema::Element el;
      el.Shape = schema::Shape::kItem;
      el.Args.assign(args, nullptr);  // only their number matters here
      el.Options.assign(options, nullptr);
      std::vector<Val> run(args + options);
      Arena arena;
      Entry e;
      e.El = &el;
      e.SetKey("step");
      // Counts of 65534 and 3 still pack into one word, 65534 + 3 * 65536 = 262142. From 65535 on,
      // either count forces the record: two packed counts of 65535 would equal the mark
      // 0xFFFFFFFF.
      e.SetArgsAndOptions(Span<const Val>(run.data(), run.size()), args, arena);
      EXPECT_EQ(e.Key(), "step");
      ASSERT_EQ(e.Args().size(), args) << args << " " << options;
      ASSERT_EQ(e.Options().size(), options) << args << " " << options;
      // Equal addresses show that the values are viewed, not copied, with the options starting
      // right after the args.
      EXPECT_EQ(e.Args().begin(), run.data());
      EXPECT_EQ(e.Options().begin(), run.data() + args);
      EXPECT_TRUE(e.Values().empty());
      EXPECT_TRUE(e.Note().empty());
    }
  }
}

TEST(Entry, KeepsAFieldsValuesAndNoteWhateverTheirCounts) {
  // One value without a note is kept in the entry itself; anything else, and
  // a value on line 0 (the entry's mark of a run in the arena), in the arena.
  schema::Element el;
  el.Shape = schema::Shape::kField;
  struct Case {
    std::size_t values;
    std::string_view note;
    int line;
    bool inPlace;
  };
  for (const Case& c : {Case{0, "", 1, false}, Case{1, "", 1, true}, Case{1, "", 0, false}, Case{1, "seen", 3, false},
                        Case{0, "only a note", 1, false}, Case{2, "", 1, false}, Case{3, "both", 0, false}}) {
    std::vector<Val> vals(c.values);
    for (std::size_t i = 0; i < vals.size(); ++i) {
      // Columns differ per value, so a swapped or repeated value would show.
      vals[i].Pos = Spot{c.line, static_cast<int>(i + 1)};
      vals[i].SetText(i == 0 ? "first" : "more");
    }
    Arena arena;
    Entry e;
    e.El = &el;
    e.SetField(Span<const Val>(vals.data(), vals.size()), c.note, arena);
    vals.assign(vals.size(), Val());  // the entry keeps copies
    // A value kept in place moves with the copied entry, while a run in the arena is shared by
    // both.
    const Entry copy = e;
    for (const Entry* x : {static_cast<const Entry*>(&e), &copy}) {
      ASSERT_EQ(x->Values().size(), c.values) << c.values << " " << c.note << " " << c.line;
      EXPECT_EQ(x->Note(), c.note);
      EXPECT_TRUE(x->Args().empty());
      EXPECT_TRUE(x->Children().empty());
      EXPECT_EQ(x->Key(), "");
      for (std::size_t i = 0; i < c.values; ++i) {
        EXPECT_EQ(x->Values()[i].Text(), i == 0 ? "first" : "more");
        EXPECT_EQ(x->Values()[i].Pos.Line, c.line);
        EXPECT_EQ(x->Values()[i].Pos.Col, static_cast<int>(i + 1));
      }
      if (c.values > 0) {
        // The first value's address lies within the entry's own bytes exactly when it is kept in
        // place.
        const auto* at = reinterpret_cast<const char*>(x->Value());
        const auto* self = reinterpret_cast<const char*>(x);
        EXPECT_EQ(at >= self && at < self + sizeof(Entry), c.inPlace);
      }
    }
  }
}

TEST(EntryPath, KeepsItsEntriesInOrderPastItsInlineCapacity) {
  Entry e[7];
  // Four entries still fit inline; the fifth moves them all to the vector, so iteration stays
  // contiguous.
  for (std::size_t n : {0, 1, 4, 5, 7}) {
    EntryPath p;
    for (std::size_t i = 0; i < n; ++i) p.push_back(&e[i]);
    ASSERT_EQ(p.size(), n);
    EXPECT_EQ(p.empty(), n == 0);
    std::size_t i = 0;
    for (const Entry* x : p) EXPECT_EQ(x, &e[i++]);
    EXPECT_EQ(i, n);
    if (n > 0) {
      EXPECT_EQ(p.back(), &e[n - 1]);
    }
    EntryPath copy = p;
    if (n > 0) {
      EXPECT_EQ(copy[n - 1], &e[n - 1]);
    }
  }
}

}  // namespace
}  // namespace quarvel::doc
