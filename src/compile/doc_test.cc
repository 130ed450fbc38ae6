/*
 * Compiles short sources and checks what the resulting documents and sets answer: values by role
 * with their fallbacks, references and the entries they lead to, and part lookup by label. The
 * resolution test also rebuilds a set by hand to show that it gives the same answer as the
 * compiled one. Many checks compare addresses, so they depend on the Result, and the documents in
 * it, staying in place while pointers to them are in use.
 */
#include <gtest/gtest.h>

#include "compile/compile.h"

// Documents and sets as a compile makes them.

namespace quarvel::doc {
namespace {

// Builds a reference without compiling one. An empty parts list refers to the document as a whole.
// Callers that pass parts keep the array in a local variable, so it outlives the Resolve call.
Ref MakeRef(std::string_view kind, std::string_view doc, Span<const PartRef> parts) {
  Ref r;
  r.SetKind(kind);
  r.Doc = doc;
  r.Parts = parts;
  return r;
}

// Compiles the text as one file. Diagnostics are not checked here, so a source with a bad value,
// such as a date in month 13, still yields documents to inspect.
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
  // The documents are indexed in source order below, so the count must hold first.
  ASSERT_EQ(r.Set.Docs.size(), 3u);
  const Document& ley = r.Set.Docs[0];
  EXPECT_EQ(ley.Title(), "mx/ley");  // an unresolved title falls back to the id
  EXPECT_EQ(ley.Lang(), "es");       // the default language of the MX profile
  ASSERT_NE(ley.Start(), nullptr);
  EXPECT_EQ(ley.Start()->Text(), "2020-01-15");  // start unresolved: published instead
  EXPECT_EQ(ley.KindLabel("es"), "Ley");
  EXPECT_EQ(ley.KindLabel("en"), "Law");
  // There is no French label for this kind, and the English one is given instead.
  EXPECT_EQ(ley.KindLabel("fr"), "Law");
  EXPECT_EQ(ley.Text("basis"), "");

  const Document& otra = r.Set.Docs[1];
  EXPECT_EQ(otra.Title(), "Otra");
  EXPECT_EQ(otra.Lang(), "fr");
  EXPECT_EQ(otra.KindLabel("es"), "Norma");  // an unresolved subtype shows the kind
  // Start() being non-null does not promise a usable day: 2020-13-01 has no thirteenth month, so
  // Time() is empty. A caller that needs a day has to test both.
  ASSERT_NE(otra.Start(), nullptr);
  EXPECT_FALSE(otra.Start()->Time().has_value());  // returned as written, with no day

  const Document& p = r.Set.Docs[2];
  EXPECT_EQ(p.Lang(), "en");  // no profile for US
  EXPECT_EQ(p.KindLabel("es"), "Trámite");
  EXPECT_EQ(p.Root.All("deadline").size(), 2u);
  // The path of the second deadline is the bare field name, so both deadlines share one path and
  // it cannot tell them apart.
  EXPECT_EQ(ChildPath("", *p.Root.All("deadline")[1]), "deadline");
  EXPECT_EQ(r.Set.Doc("p"), &p);
  EXPECT_EQ(r.Set.Doc("nope"), nullptr);
}

// Text() looks up the role and not the field name: the module gives field a the role odd, so
// asking for "odd" reads a. The shorter "od" finds nothing, which shows that the whole name must
// match.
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

// Norm n has article 5 with fraction 2 and an article without a label, and a second document
// repeats its id. Procedure p cites n by name once, and once gives only parts, which relies on its
// default document.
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
  // The repeated norm keeps its own place in Docs, which puts the procedure at index 2.
  const Document& p = r.Set.Docs[2];
  std::vector<Located> refs = p.Refs();
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].Path, "grounded_in");
  EXPECT_EQ(refs[0].Name, "grounded_in");
  EXPECT_EQ(refs[0].Ref->String(), "n article 7");
  EXPECT_EQ(refs[1].Path, "requires[document d]");
  EXPECT_EQ(refs[1].Ref->String(), "article 5 fraction 3");

  // The reference names no document, so p's default, n, is used. Article 5 matches and enters
  // Path; fraction 3 does not, as only fraction 2 exists, so Missing is 1, the index of the first
  // unmatched part.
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

  // With no parts to look for, none can be missing: Path stays empty and Missing is -1, the value
  // for a complete match.
  Ref whole = MakeRef("norm", "n", {});
  Resolution w = r.Set.Resolve(&p, whole);
  EXPECT_EQ(w.Target, &r.Set.Docs[0]);
  EXPECT_TRUE(w.Path.empty());
  EXPECT_EQ(w.Missing, -1);

  // Norm n does hold an article without a label, so comparing labels alone would match it. Missing
  // 0 shows that the first part already failed.
  const PartRef unlabelled[] = {{"article", ""}};
  Ref empty_label = MakeRef("", "n", Span<const PartRef>(unlabelled, 1));  // an unlabelled part is never matched
  EXPECT_EQ(r.Set.Resolve(nullptr, empty_label).Missing, 0);

  // Reaches tells what Resolve finds, without the entries; the default is
  // the citing document's, as Resolve takes it.
  for (const Document* from : std::initializer_list<const Document*>{&p, &outside, nullptr}) {
    // Three citing documents and four references give twelve pairs. Only the whole reference is
    // found; the others stop at a missing part or, for the one without a document and no citing
    // document, have no target.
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
  // The documents get new addresses, so p is left pointing at a moved-from one and wp replaces it.
  // The entries below them must keep theirs, because refs[1].Ref and a.Path[0] are still used
  // afterwards.
  for (Document& d : r.Set.Docs) walked.Docs.push_back(std::move(d));
  // Called after the last push_back, since growing Docs can move its elements and invalidate
  // pointers to them.
  walked.index();
  const Document& wp = walked.Docs[2];
  Resolution c = walked.Resolve(&wp, *refs[1].Ref);
  EXPECT_EQ(c.ID, "n");
  EXPECT_EQ(c.Target, &walked.Docs[0]);
  ASSERT_EQ(c.Path.size(), 1u);
  EXPECT_EQ(c.Path[0], a.Path[0]);
  EXPECT_EQ(c.Missing, 1);
}

// Labels are chosen to differ late or only in length: two long ones share their first 22
// characters, and 12345678 is the start of 123456789.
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
    // Path[0] exists only if the part matched, so a miss must stop the test before it is read.
    ASSERT_EQ(res.Missing, -1) << label;
    EXPECT_EQ(res.Path[0]->Key(), label);
  }
  // Near misses of the labels above: one character short, one too many, or a different last digit.
  // Each must fail at part 0, so a lookup cannot settle for a shared beginning.
  for (std::string_view label : {"8", "transitorio-primero-bi", "transitorio-primero-bisx", "1234567", "123456780"}) {
    const PartRef want[] = {{"article", label}};
    EXPECT_EQ(r.Set.Resolve(nullptr, MakeRef("norm", "n", Span<const PartRef>(want, 1))).Missing, 0) << label;
  }
}

// The Set points at the Registry and Profiles stored beside it in the same Result. A move that
// merely copied those pointers would leave b's set referring to members of a, so they must be
// redirected to b's own.
TEST(Result, MovingKeepsTheSetOnItsRegistries) {
  compile::Result a = CompileText("recipe \"r\"\n");
  compile::Result b = std::move(a);
  EXPECT_EQ(b.Set.Registry, &b.Registry);
  EXPECT_EQ(b.Set.Profiles, &b.Profiles);
  EXPECT_EQ(b.Set.Docs[0].Kind, b.Registry.Kind("recipe"));
}

}  // namespace
}  // namespace quarvel::doc
