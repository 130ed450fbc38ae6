/*
 * Compiles two small linked sources, a law and a procedure citing it, and checks what each
 * language query answers at a cursor found by searching the text. Spans that come back are cut out
 * of the source again, so an offset that is off by one shows as wrong text. Tests that need a
 * broken or half-typed line append it to the procedure and compile again. The last test instead
 * edits generated workspaces at random and compares patched lookup tables with newly built ones.
 */
#include <gtest/gtest.h>

#include <random>

#include "compile/incremental.h"
#include "corpus.h"
#include "edits.h"

#include "lang/complete.h"
#include "lang/lines.h"
#include "lang/outline.h"
#include "lang/query.h"
#include "lang/symbols.h"

namespace quarvel::lang {
namespace {

const std::string kNorm =
    "norm \"mx/ley\"\n"
    "  title \"Ley de ejemplo\"\n"
    "  form law\n"
    "  jurisdiction MX\n"
    "  published 2020-01-15\n"
    "  as_of 2026-12-20\n"
    "  source \"https://example.org/ley.pdf\"\n"
    "  article 10\n"
    "    summary \"Diez.\"\n"
    "    fraction I\n"
    "      summary \"Uno.\"\n"
    "  article 11\n"
    "    summary \"Once.\"\n";
// The requires list comes last on purpose, because tests append a line indented by four spaces
// that then reads as one more item of it. The first grounded_in names the norm and so serves as
// the basis for the relative references below, which name only an article.
const std::string kProc =
    "procedure \"mx/tramite\"\n"
    "  title \"Trámite\"\n"
    "  jurisdiction MX\n"
    "  authority \"Secretaría\"\n"
    "  in_force 2024-01-15\n"
    "  as_of 2026-12-01\n"
    "  grounded_in norm \"mx/ley\" article 10\n"
    "  cases\n"
    "    case \"moral\" \"Persona moral\"\n"
    "  requires\n"
    "    document \"acta\" \"Acta\" case \"moral\" grounded_in article 10 fraction I\n"
    "    document \"id\" \"Identificación\" grounded_in article 11\n";

struct Fixture {
  // Compiled from the same strings that At and TextOf index, so offsets found by searching a
  // string and offsets in a returned Span mean the same bytes.
  compile::Result R = compile::Compile({compile::Source("n.qvl", kNorm), compile::Source("p.qvl", kProc)});
  // The place of the first occurrence of word in file, plus offset bytes.
  Place At(const std::string& file, std::string_view word, std::size_t offset = 0) {
    // Any name other than n.qvl is taken as the procedure, here and in TextOf.
    const std::string& text = file == "n.qvl" ? kNorm : kProc;
    // The search takes the first match, so a word that occurs more than once needs enough of its
    // surroundings to select the right one. The offset then moves the cursor inside the match:
    // "article 10" plus 8 stands on the 1 of the label.
    return Locate(R, file, text, text.find(word) + offset);
  }
  std::string TextOf(const Span& s) {
    const std::string& text = s.File == "n.qvl" ? kNorm : kProc;
    return text.substr(s.Begin, s.End - s.Begin);
  }
};

TEST(SourceLines, NumbersAsTheParser) {
  const std::string text = "\xEF\xBB\xBFone\r\ntwo\rthree\nfour";
  const SourceLines l(text);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Line(1), "one");
  EXPECT_EQ(l.Line(2), "two\rthree");  // a lone CR ends no line for the parser
  EXPECT_EQ(l.Offset(1, 1), 3u);
  EXPECT_EQ(l.Offset(2, 5), 12u);
  EXPECT_EQ(l.At(12).Line, 2);
  EXPECT_EQ(l.At(12).Col, 5);
  // A line past the end gives the size of the text instead of failing.
  EXPECT_EQ(l.Offset(9, 1), text.size());
}

TEST(Lang, TargetsAndReferences) {
  Fixture f;
  ASSERT_TRUE(f.R.Diagnostics.empty()) << f.R.Diagnostics.front().Message;
  const Index x(f.R);
  struct Case {
    std::string file, word;
    std::size_t offset;
    std::string name;  // the token naming the target at the place
    bool part;
    std::size_t refs;  // references reaching it
  } cases[] = {
      {"n.qvl", "norm", 1, "\"mx/ley\"", false, 3},   // the document's own line
      {"p.qvl", "norm", 1, "\"mx/ley\"", false, 3},   // a reference's kind word
      {"n.qvl", "article 10", 9, "10", true, 2},      // the article's own line
      {"p.qvl", "article 11", 0, "11", true, 1},      // a relative reference
      {"p.qvl", "fraction I", 9, "I", true, 1},
  };
  for (const Case& c : cases) {
    const Place p = f.At(c.file, c.word, c.offset);
    auto named = TargetAt(f.R, p);
    ASSERT_TRUE(named) << c.word;
    // The token is the id or label even when the cursor is on the word before it, as with offset 0
    // on "article 11".
    EXPECT_EQ(f.TextOf(named->Token), c.name) << c.word;
    EXPECT_EQ(named->Target.Part != nullptr, c.part) << c.word;
    EXPECT_EQ(x.Count(named->Target), c.refs) << c.word;
    const std::vector<Span> refs = References(x, named->Target, true);
    // Passing true adds the declaration to the references, hence one more than the count.
    ASSERT_EQ(refs.size(), c.refs + 1) << c.word;
    EXPECT_EQ(refs.front().File, "n.qvl") << c.word;  // the declaration first
  }
  // Article 10's references: the basis, and the relative one through it.
  const auto art = TargetAt(f.R, f.At("n.qvl", "article 10", 9));
  std::vector<std::size_t> at;
  for (const Span& s : References(x, art->Target, false)) at.push_back(s.Begin);
  // Spans begin at the label that names article 10, not at the start of the reference. The newline
  // in "10\n" selects the basis, where the label ends the line.
  EXPECT_EQ(at, (std::vector<std::size_t>{kProc.find("10\n"), kProc.find("10 fraction")}));
  EXPECT_FALSE(TargetAt(f.R, f.At("p.qvl", "title")));
}

TEST(Lang, RenameAndRefusals) {
  Fixture f;
  const Index x(f.R);
  auto doc = Rename(x, f.At("n.qvl", "mx/ley"), "mx/ley-nueva");
  // On failure the result carries the refusal's message, which is printed here.
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->size(), 2u);  // the declaration and the one reference naming it; relative ones stay
  for (const Edit& e : *doc) {
    // An edit replaces the whole token, quotes included, so the new text has to bring its own
    // quotes.
    EXPECT_EQ(f.TextOf(e.At), "\"mx/ley\"");
    EXPECT_EQ(e.Text, "\"mx/ley-nueva\"");
  }
  // This rename starts from a reference, not from the declaration. The three edits are the
  // article's own line in the norm, the basis, and the relative reference under the cursor.
  auto part = Rename(x, f.At("p.qvl", "article 10 fraction", 8), "10bis");
  ASSERT_TRUE(part) << part.error();
  ASSERT_EQ(part->size(), 3u);
  for (const Edit& e : *part) EXPECT_EQ(f.TextOf(e.At), "10");
  // Messages are compared whole, so a change of wording, or of the positions they quote, must be
  // made here too.
  struct Refusal {
    std::string file, word, name, message;
  } refusals[] = {
      {"n.qvl", "mx/ley", "mx/tramite", "id \"mx/tramite\" is already used at p.qvl:1:1"},
      {"n.qvl", "mx/ley", "", "a document's id cannot be empty"},
      {"n.qvl", "mx/ley", "a\nb", "an id cannot hold \"\\n\""},
      {"n.qvl", "article 10", "11", "article 11 already exists in mx/ley (line 12)"},
      {"n.qvl", "article 10", "\"x\"", "article \"\\\"x\\\"\" is not a label: write a number or an identifier"},
      {"n.qvl", "article 10", "fraction", "\"fraction\" is a part name and cannot be a label"},
      {"p.qvl", "title", "x", "nothing to rename here: put the cursor on a document's id, a part's label or a reference to them"},
  };
  for (const Refusal& r : refusals) {
    // Offset 9 puts the cursor on the label in "article 10"; the other words are looked up at
    // their first byte.
    auto got = Rename(x, f.At(r.file, r.word, r.word == "article 10" ? 9 : 0), r.name);
    ASSERT_FALSE(got) << r.name;
    EXPECT_EQ(got.error(), r.message);
  }
}

// A second norm whose only article is 1, without fractions, so its labels cannot be confused with
// the 10 and 11 of mx/ley.
const std::string kOther = "norm \"mx/otra\"\n  article 1\n    summary \"Uno.\"\n";

TEST(Lang, Completions) {
  Fixture f;
  struct Case {
    std::string text;   // the procedure's requires line, the cursor at its end
    std::vector<std::string> labels;
    std::string replaced;  // the bytes the items replace
  } cases[] = {
      {"    document \"x\" \"X\" grounded_in norm \"mx/l", {"mx/ley", "mx/otra"}, "\"mx/l"},
      {"    document \"x\" \"X\" grounded_in norm ", {"mx/ley", "mx/otra"}, ""},
      {"    document \"x\" \"X\" grounded_in norm \"mx/ley\" article ", {"10", "11"}, ""},
      {"    document \"x\" \"X\" grounded_in norm \"mx/otra\" article ", {"1"}, ""},  // the document named, not the basis
      {"    document \"x\" \"X\" grounded_in norm \"mx/otra\" article 1 fraction ", {}, ""},
      {"    document \"x\" \"X\" grounded_in article 10 fraction ", {"I"}, ""},
      {"    document \"x\" \"X\" grounded_in article 1", {"10", "11"}, "1"},
      {"    document \"x\" \"X\" case ", {"moral", "unresolved"}, ""},
      {"    document \"x\" \"X una", {}, "\"X una"},  // prose: nothing
  };
  for (const Case& c : cases) {
    // The added line has no newline, so the end of the text is also the end of the line being
    // typed, sometimes in the middle of a quoted text.
    const std::string text = kProc + c.text;
    const compile::Result r = compile::Compile({compile::Source("n.qvl", kNorm), compile::Source("p.qvl", text),
                                                compile::Source("o.qvl", kOther)});
    // Labels are not filtered by what is already typed: "mx/l" still gets mx/otra. Only the case
    // option expects unresolved, because after a kind word or a part name the function returns
    // before adding it.
    const Completions got = Complete(r, Locate(r, "p.qvl", text, text.size()));
    std::vector<std::string> labels;
    for (const Candidate& k : got.Items) labels.push_back(k.Label);
    EXPECT_EQ(labels, c.labels) << c.text;
    // The range is checked even where nothing is offered: in the prose case it still runs from the
    // opening quote to the cursor.
    EXPECT_EQ(text.substr(got.Begin, got.End - got.Begin), c.replaced) << c.text;
  }
}

TEST(Lang, PartChoices) {
  const std::string text = kProc + "    document \"x\" \"X\" grounded_in norm \"mx/ley\" article 10 fraction IX\n";
  const compile::Result r = compile::Compile({compile::Source("n.qvl", kNorm), compile::Source("p.qvl", text)});
  // The long search string is needed because the same norm and article 10 already appear earlier,
  // in the basis. Fraction IX does not exist under article 10, so the one choice is fraction I.
  const auto got = PartChoices(r, Locate(r, "p.qvl", text, text.find("norm \"mx/ley\" article 10 fraction IX")));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, "fraction I");
  // Only the wrong label is replaced, not the part name before it.
  EXPECT_EQ(text.substr(got[0].first.At.Begin, got[0].first.At.End - got[0].first.At.Begin), "IX");
  // A reference that resolves has no choices to offer.
  EXPECT_TRUE(PartChoices(r, Locate(r, "p.qvl", text, text.find("norm \"mx/ley\" article 10\n"))).empty());
}

TEST(Lang, HoverFacts) {
  Fixture f;
  // The newline in the search picks the basis, the only "article 10" that ends its line.
  const Facts ref = HoverAt(f.R, f.At("p.qvl", "article 10\n", 8));
  ASSERT_EQ(ref.Of, Facts::Sort::kReference);
  EXPECT_EQ(ref.Doc->ID, "mx/ley");
  EXPECT_EQ(ref.Part->Key(), "10");
  EXPECT_EQ(ref.Summary, "Diez.");
  EXPECT_EQ(ref.Lang, "es");  // the procedure's, from its jurisdiction
  const Facts key = HoverAt(f.R, f.At("p.qvl", "in_force"));
  ASSERT_EQ(key.Of, Facts::Sort::kElement);
  EXPECT_EQ(key.Element->Name, "in_force");
  // Searching for case with the grounded_in after it skips the item line in the cases list, which
  // starts with the same words, and reaches the option on the document line.
  const Facts opt = HoverAt(f.R, f.At("p.qvl", "case \"moral\" grounded_in"));
  ASSERT_EQ(opt.Of, Facts::Sort::kOption);
  EXPECT_EQ(opt.Option->Name, "case");
  // Plain text in a value has nothing to tell.
  EXPECT_EQ(HoverAt(f.R, f.At("p.qvl", "Trámite")).Of, Facts::Sort::kNone);
  const std::string text = kProc + "    document \"x\" \"X\" grounded_in norm \"mx/nada\"\n";
  const compile::Result r = compile::Compile({compile::Source("n.qvl", kNorm), compile::Source("p.qvl", text)});
  // No source declares mx/nada, so the answer carries the id as written and no document.
  const Facts gone = HoverAt(r, Locate(r, "p.qvl", text, text.find("mx/nada")));
  ASSERT_EQ(gone.Of, Facts::Sort::kElsewhere);
  EXPECT_EQ(gone.ID, "mx/nada");
}

TEST(Lang, Outline) {
  Fixture f;
  const std::vector<Outline> o = OutlineOf(f.R, "n.qvl");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].Name, "mx/ley");
  EXPECT_EQ(o[0].Detail, "Ley de ejemplo");
  // Two children, the articles: title, form and the other fields are left out.
  ASSERT_EQ(o[0].Children.size(), 2u);
  const Outline& art = o[0].Children[0];
  EXPECT_EQ(art.Name, "article 10");
  EXPECT_EQ(f.TextOf(art.Token), "article");
  // The whole span starts at the line's indentation, not at its first token, and ends before the
  // newline that precedes article 11, hence the - 1.
  EXPECT_EQ(f.TextOf(art.Whole), kNorm.substr(kNorm.find("  article 10"), kNorm.find("  article 11") - 1 - kNorm.find("  article 10")));
  ASSERT_EQ(art.Children.size(), 1u);
  EXPECT_EQ(art.Children[0].Name, "fraction I");
  EXPECT_EQ(f.TextOf(o[0].Whole), kNorm.substr(0, kNorm.size() - 1));
}

TEST(Lang, WorkspaceSymbols) {
  Fixture f;
  const SymbolTable t(f.R);
  // Each match is written as name|container; a document has an empty container, a part has the id
  // of its document.
  auto names = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const auto& m : t.Search(q, 10)) out.push_back(std::string(m.Name) + "|" + std::string(m.Container));
    return out;
  };
  EXPECT_EQ(names("mx/"), (std::vector<std::string>{"mx/ley|", "mx/tramite|"}));
  EXPECT_EQ(names("MXTR"), (std::vector<std::string>{"mx/tramite|"}));  // a subsequence, in any case
  EXPECT_EQ(names("ejemplo"), (std::vector<std::string>{"mx/ley|"}));   // by title
  EXPECT_EQ(names("article 1"), (std::vector<std::string>{"article 10|mx/ley", "article 11|mx/ley"}));
  const auto m = t.Search("ley", 1);
  ASSERT_EQ(m.size(), 1u);
  // The token of a document is its id with the quotes, the same text that a rename replaces.
  EXPECT_EQ(f.TextOf(m[0].Token), "\"mx/ley\"");
}

// What the index and the symbol table give, written out for comparison:
// every document's and part's uses, and the matches of a few searches.
std::string Answers(const compile::Result& r, const Index& x, const SymbolTable& t) {
  // Documents are written as their index in r.Set.Docs instead of as addresses. That holds only
  // while the pointers in x and t point into that same array.
  std::string out;
  std::vector<const doc::Entry*> stack;
  for (const doc::Document& d : r.Set.Docs) {
    auto uses = [&](Target g) {
      out += std::to_string(x.Count(g)) + ":";
      for (const Use& u : x.Uses(g))
        out += std::to_string(u.From - r.Set.Docs.data()) + "@" + std::to_string(u.Ref->Pos.Line) + "." +
               std::to_string(u.Ref->Pos.Col) + " ";
      out += "\n";
    };
    uses({&d, nullptr});
    // Walks the tree without recursion. Children come off the stack last first, which does no harm
    // because both texts compared are built by the same walk.
    stack.assign(1, &d.Root);
    while (!stack.empty()) {
      const doc::Entry* e = stack.back();
      stack.pop_back();
      // The root is skipped because the call above already counted the document as a whole.
      if (e != &d.Root && e->El && e->El->Shape == schema::Shape::kPart) uses({&d, e});
      for (const doc::Entry& c : e->Children()) stack.push_back(&c);
    }
  }
  out += std::to_string(t.size()) + " symbols\n";
  for (std::string_view q : {"", "n", "article 1", "a", "zz"})
    for (const SymbolTable::Match& m : t.Search(q, 1000))
      out += std::string(q) + "|" + std::string(m.Name) + "|" + std::string(m.Container) + "|" +
             std::to_string(m.Score) + "|" + std::to_string(m.Target.Doc - r.Set.Docs.data()) + "|" +
             std::to_string(m.Token.Begin) + "\n";
  return out;
}

// Random edits on a generated workspace, the index and the symbol table
// patched after each update that keeps the documents in place (built again
// otherwise, as the server does): their answers equal a fresh build's.
// Bounded so that it stays cheap under the sanitizers.
TEST(Patch, SameAsFreshBuildAfterEveryEdit) {
  int patched = 0;
  for (std::uint64_t seed : {1u, 2u}) {
    bench::EditedFiles w = bench::EditedFiles::Of(bench::Generate(60, seed));
    std::mt19937_64 rng(seed);
    // Gives a number below bound, and 0 for a bound of 0 or 1, so the remainder is never taken by
    // zero. The generator has a fixed seed, so a failing run can be repeated.
    const bench::Pick pick = [&](std::uint64_t bound) { return bound <= 1 ? 0 : rng() % bound; };
    compile::Incremental inc;
    inc.Update(w.Sources());
    // Held in optionals so that emplace can build them anew in place when an update does not keep
    // the documents. They are built after the first Update, which gives them a result to read.
    std::optional<Index> x(inc.Current());
    std::optional<SymbolTable> t(inc.Current());
    // The log of all edits so far, printed on failure, since a mismatch may come from an earlier
    // step than the one that shows it.
    std::string done;
    for (int step = 0; step < 40; ++step) {
      done += bench::Edit(w, pick) + "\n";
      inc.Update(w.Sources());
      const compile::Incremental::Redone& last = inc.Last();
      if (last.Kept) {
        x->Patch(last.Rebuilt);
        t->Patch(last.Rebuilt);
        // Counts only updates that rebuilt something; a patch with an empty list would prove
        // little.
        patched += !last.Rebuilt.empty();
      } else {
        x.emplace(inc.Current());
        t.emplace(inc.Current());
      }
      const Index fx(inc.Current());
      const SymbolTable ft(inc.Current());
      ASSERT_EQ(Answers(inc.Current(), *x, *t), Answers(inc.Current(), fx, ft))
          << "seed " << seed << ", step " << step << ", after:\n" << done;
    }
  }
  // Without this check the test could pass with every step taking the branch that builds again,
  // comparing one fresh build with another.
  EXPECT_GT(patched, 10);  // the edits exercised the patches
}

}  // namespace
}  // namespace quarvel::lang
