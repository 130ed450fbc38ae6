#include <gtest/gtest.h>

#include <initializer_list>

#include "compile/compile.h"

namespace quarvel::doc {
namespace {

Ref MakeRef(std::string_view kind, std::string_view doc, Span<const PartRef> parts) {
  Ref r;
  r.SetKind(kind);
  r.Doc = doc;
  r.Parts = parts;
  return r;
}

TEST(TypeName, EveryTypeReadsAsItsNameAndNothingElseDoes) {
  for (std::string_view t : schema::Types()) EXPECT_EQ(TypeName(t).str(), t);
  for (std::string_view t : {"", "txt", "texts", "Text", "dates", "refs", "quantities", "x", "tex\xc3"})
    EXPECT_TRUE(TypeName(t).empty()) << t;
}

TEST(ValMap, FindsByNameWhateverItsBytesView) {
  // Past eight values the map is searched by halves; up to eight, in turn.
  for (std::size_t n : {1, 3, 8, 9, 20}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("name" + std::string(1, static_cast<char>('a' + i)));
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
      e.SetArgsAndOptions(Span<const Val>(run.data(), run.size()), args, arena);
      EXPECT_EQ(e.Key(), "step");
      ASSERT_EQ(e.Args().size(), args) << args << " " << options;
      ASSERT_EQ(e.Options().size(), options) << args << " " << options;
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
      vals[i].Pos = Spot{c.line, static_cast<int>(i + 1)};
      vals[i].SetText(i == 0 ? "first" : "more");
    }
    Arena arena;
    Entry e;
    e.El = &el;
    e.SetField(Span<const Val>(vals.data(), vals.size()), c.note, arena);
    vals.assign(vals.size(), Val());  // the entry keeps copies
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
        const auto* at = reinterpret_cast<const char*>(x->Value());
        const auto* self = reinterpret_cast<const char*>(x);
        EXPECT_EQ(at >= self && at < self + sizeof(Entry), c.inPlace);
      }
    }
  }
}

TEST(EntryPath, KeepsItsEntriesInOrderPastItsOwnRoom) {
  Entry e[7];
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

compile::Result CompileText(std::string text) {
  std::vector<compile::Source> s;
  s.push_back({"a.qvl", std::move(text)});
  return compile::Compile(std::move(s));
}

TEST(Document, RoleAccessors) {
  compile::Result r = CompileText(
      "norm \"mx/ley\"\n"
      "  title unresolved\n"
      "  form law\n"
      "  jurisdiction MX-CMX\n"
      "  published 2020-01-15\n"
      "  in_force unresolved\n"
      "norm \"x/otra\"\n"
      "  title \"Otra\"\n"
      "  lang fr\n"
      "  form unresolved\n"
      "  jurisdiction XX\n"
      "  published 2020-13-01\n"
      "procedure \"p\"\n"
      "  title \"P\"\n"
      "  jurisdiction US\n"
      "  authority \"A\"\n"
      "  in_force 2026-01-01\n"
      "  deadline response 1 days\n"
      "  deadline resolution 2 days\n");
  ASSERT_EQ(r.Set.Docs.size(), 3u);
  const Document& ley = r.Set.Docs[0];
  EXPECT_EQ(ley.Title(), "mx/ley");  // an unresolved title falls back to the id
  EXPECT_EQ(ley.Lang(), "es");       // the default language of the MX profile
  ASSERT_NE(ley.Start(), nullptr);
  EXPECT_EQ(ley.Start()->Text(), "2020-01-15");  // start unresolved: published instead
  EXPECT_EQ(ley.KindLabel("es"), "Ley");
  EXPECT_EQ(ley.KindLabel("en"), "Law");
  EXPECT_EQ(ley.KindLabel("fr"), "Law");
  EXPECT_EQ(ley.Text("basis"), "");

  const Document& otra = r.Set.Docs[1];
  EXPECT_EQ(otra.Title(), "Otra");
  EXPECT_EQ(otra.Lang(), "fr");
  EXPECT_EQ(otra.KindLabel("es"), "Norma");  // an unresolved subtype shows the kind
  ASSERT_NE(otra.Start(), nullptr);
  EXPECT_FALSE(otra.Start()->Time().has_value());  // returned as written, with no day

  const Document& p = r.Set.Docs[2];
  EXPECT_EQ(p.Lang(), "en");  // no profile for US
  EXPECT_EQ(p.KindLabel("es"), "Trámite");
  EXPECT_EQ(p.Root.All("deadline").size(), 2u);
  EXPECT_EQ(ChildPath("", *p.Root.All("deadline")[1]), "deadline");
  EXPECT_EQ(r.Set.Doc("p"), &p);
  EXPECT_EQ(r.Set.Doc("nope"), nullptr);
}

TEST(Document, RolesOutsideTheKnownOnesAreFoundByName) {
  std::vector<compile::Source> s;
  s.push_back({"m.qvl", "module \"m\"\n  kind memo\n    field a text role odd\n    field b text role title\n"});
  s.push_back({"a.qvl", "memo \"x\"\n  a \"one\"\n  b \"two\"\nmemo \"x\"\n  a \"three\"\n"});
  compile::Result r = compile::Compile(std::move(s));
  ASSERT_EQ(r.Set.Docs.size(), 2u);
  const Document& d = r.Set.Docs[0];
  EXPECT_EQ(d.Text("odd"), "one");
  EXPECT_EQ(d.Text("title"), "two");
  EXPECT_EQ(d.Text("od"), "");
  EXPECT_EQ(d.Text("lang"), "");
  EXPECT_FALSE(r.Set.Repeated(0));
  EXPECT_TRUE(r.Set.Repeated(1));  // the same id as the first
}

TEST(Set, ResolveAndRefs) {
  compile::Result r = CompileText(
      "norm \"n\"\n"
      "  title \"N\"\n"
      "  jurisdiction MX\n"
      "  published 2020-01-15\n"
      "  article 5\n"
      "    fraction 2\n"
      "      summary \"x\"\n"
      "  article\n"
      "norm \"n\"\n"
      "  title \"Second of the same id\"\n"
      "  jurisdiction MX\n"
      "  published 2020-01-15\n"
      "procedure \"p\"\n"
      "  title \"P\"\n"
      "  jurisdiction MX\n"
      "  authority \"A\"\n"
      "  in_force 2026-01-01\n"
      "  grounded_in norm \"n\" article 7\n"
      "  requires\n"
      "    document \"d\" \"D\" grounded_in article 5 fraction 3\n");
  const Document& p = r.Set.Docs[2];
  std::vector<Located> refs = p.Refs();
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].Path, "grounded_in");
  EXPECT_EQ(refs[0].Name, "grounded_in");
  EXPECT_EQ(refs[0].Ref->String(), "n article 7");
  EXPECT_EQ(refs[1].Path, "requires[document d]");
  EXPECT_EQ(refs[1].Ref->String(), "article 5 fraction 3");

  Resolution a = r.Set.Resolve(&p, *refs[1].Ref);
  EXPECT_EQ(a.ID, "n");
  EXPECT_EQ(a.Target, &r.Set.Docs[0]);  // the first document of an id wins
  ASSERT_EQ(a.Path.size(), 1u);
  EXPECT_EQ(ChildPath("", *a.Path[0]), "article 5");
  EXPECT_EQ(a.Missing, 1);

  // A citing document outside the set has its default looked up on the spot.
  Document outside;
  outside.Root = p.Root;
  Resolution b = r.Set.Resolve(&outside, *refs[1].Ref);
  EXPECT_EQ(b.ID, "n");
  EXPECT_EQ(b.Target, &r.Set.Docs[0]);
  ASSERT_EQ(b.Path.size(), 1u);
  EXPECT_EQ(b.Path[0], a.Path[0]);

  Resolution none = r.Set.Resolve(nullptr, *refs[1].Ref);  // no citing document: no default
  EXPECT_EQ(none.ID, "");
  EXPECT_EQ(none.Target, nullptr);

  Ref whole = MakeRef("norm", "n", {});
  Resolution w = r.Set.Resolve(&p, whole);
  EXPECT_EQ(w.Target, &r.Set.Docs[0]);
  EXPECT_TRUE(w.Path.empty());
  EXPECT_EQ(w.Missing, -1);

  const PartRef unlabelled[] = {{"article", ""}};
  Ref empty_label = MakeRef("", "n", Span<const PartRef>(unlabelled, 1));  // an unlabelled part is never matched
  EXPECT_EQ(r.Set.Resolve(nullptr, empty_label).Missing, 0);

  // Reaches tells what Resolve finds, without the entries; the default is
  // the citing document's, as Resolve takes it.
  for (const Document* from : std::initializer_list<const Document*>{&p, &outside, nullptr}) {
    for (const Ref* ref : std::initializer_list<const Ref*>{refs[0].Ref, refs[1].Ref, &whole, &empty_label}) {
      const Resolution res = r.Set.Resolve(from, *ref);
      const Set::Reach reach = r.Set.Reaches(from, *ref);
      EXPECT_EQ(reach.ID, res.ID) << ref->String();
      EXPECT_EQ(reach.Found, res.Target != nullptr && res.Missing < 0) << ref->String();
    }
  }
  EXPECT_EQ(r.Set.DefaultID(p), "n");
  EXPECT_EQ(r.Set.DefaultID(outside), "n");
  EXPECT_EQ(r.Set.DefaultID(r.Set.Docs[0]), "");

  // A set whose documents did not come from a builder walks their trees:
  // the same answers, long labels included.
  Set walked;
  for (Document& d : r.Set.Docs) walked.Docs.push_back(std::move(d));
  walked.index();
  const Document& wp = walked.Docs[2];
  Resolution c = walked.Resolve(&wp, *refs[1].Ref);
  EXPECT_EQ(c.ID, "n");
  EXPECT_EQ(c.Target, &walked.Docs[0]);
  ASSERT_EQ(c.Path.size(), 1u);
  EXPECT_EQ(c.Path[0], a.Path[0]);
  EXPECT_EQ(c.Missing, 1);
}

TEST(Set, FindsPartsByLabelOfAnyLength) {
  compile::Result r = CompileText(
      "norm \"n\"\n"
      "  title \"N\"\n"
      "  jurisdiction MX\n"
      "  published 2020-01-15\n"
      "  article 7\n"
      "  article transitorio-primero-bis\n"
      "  article transitorio-primero-bit\n"
      "  article 12345678\n"
      "  article 123456789\n");
  const Document* n = r.Set.Doc("n");
  ASSERT_NE(n, nullptr);
  for (std::string_view label : {"7", "transitorio-primero-bis", "transitorio-primero-bit", "12345678", "123456789"}) {
    const PartRef want[] = {{"article", label}};
    Resolution res = r.Set.Resolve(nullptr, MakeRef("norm", "n", Span<const PartRef>(want, 1)));
    ASSERT_EQ(res.Missing, -1) << label;
    EXPECT_EQ(res.Path[0]->Key(), label);
  }
  for (std::string_view label : {"8", "transitorio-primero-bi", "transitorio-primero-bisx", "1234567", "123456780"}) {
    const PartRef want[] = {{"article", label}};
    EXPECT_EQ(r.Set.Resolve(nullptr, MakeRef("norm", "n", Span<const PartRef>(want, 1))).Missing, 0) << label;
  }
}

TEST(Result, MovingKeepsTheSetOnItsRegistries) {
  compile::Result a = CompileText("recipe \"r\"\n");
  compile::Result b = std::move(a);
  EXPECT_EQ(b.Set.Registry, &b.Registry);
  EXPECT_EQ(b.Set.Profiles, &b.Profiles);
  EXPECT_EQ(b.Set.Docs[0].Kind, b.Registry.Kind("recipe"));
}

}  // namespace
}  // namespace quarvel::doc
