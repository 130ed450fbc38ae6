#include <gtest/gtest.h>

#include <sstream>

#include "base/date.h"
#include "check/check.h"
#include "compile/compile.h"
#include "compile/describe.h"
#include "compile/modules.h"
#include "compile/profiles.h"
#include "doc/build.h"
#include "syntax/syntax.h"

namespace quarvel::compile {
namespace {

constexpr std::string_view kWidgetModule = R"(module "w"
  kind widget
    field title text required role title
    list parts
      item part
        arg id text required unique role id
        option size number
        option colour text
    part chapter
      field summary text role text
)";

constexpr std::string_view kWidget = R"(widget "w1"
  title "One"
  parts
    part "a" size 2 colour "red"
    part "b"
  chapter 1
    summary "First"
)";

std::string Codes(const Result& r) {
  std::string s;
  for (const diag::Diagnostic& d : r.Diagnostics) s += d.Code + " " + d.File + ":" + std::to_string(d.Line) + "\n";
  return s;
}

// Declarations come before documents whatever the order of files, also when
// the declaring file is parsed only after the documents that use it would be
// (sources without any declaration are parsed right before their documents
// are built), and whatever marks the declaring line: a byte order mark,
// CRLF line ends, indentation, a comment after the word.
TEST(Pipeline, DeclarationsFirstWhateverTheirFileOrder) {
  std::string crlf, indented = "  ";
  for (char c : kWidgetModule) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
  }
  const std::string m(kWidgetModule);
  const struct {
    std::string module, codes;
  } cases[] = {
      {m, ""},
      {"\xEF\xBB\xBF" + m, ""},
      {"# notes\n\n" + m, ""},
      {crlf, ""},
      // An indented module line is still a top-level line, reported as such.
      {indented, "E_SYNTAX z.qvl:1\n"},
  };
  for (const auto& c : cases) {
    Result r = Compile({{"a.qvl", std::string(kWidget)}, {"z.qvl", c.module}});
    ASSERT_EQ(r.Set.Docs.size(), 1u) << c.module;
    EXPECT_EQ(r.Set.Docs[0].Kind->Name, "widget");
    EXPECT_EQ(r.Set.Docs[0].Root.Children().size(), 3u);
    EXPECT_EQ(Codes(r), c.codes) << c.module;
  }
}

// Every compile starts from its own copy of the built-in registries: what
// one compile's inputs declare is never seen by the next.
TEST(Pipeline, CompilesShareNothing) {
  Result a = Compile({{"m.qvl", std::string(kWidgetModule)}});
  EXPECT_NE(a.Registry.Kind("widget"), nullptr);
  Result b = Compile({});
  EXPECT_EQ(b.Registry.Kind("widget"), nullptr);
  EXPECT_EQ(b.Registry.KindNames(), (std::vector<std::string>{"norm", "procedure", "recipe"}));
  EXPECT_NE(a.Profiles.Calendar("mx.federal"), b.Profiles.Calendar("mx.federal"));
}

// A compile's own modules meet the built-in ones as if all were loaded
// into one registry: a taken module id or kind name is reported against the
// built-in module that holds it, and the built-ins stay as they were.
TEST(Pipeline, OwnModulesMeetTheBuiltins) {
  Result r = Compile({{"m.qvl", "module \"qvl.norm\"\n  kind other\nmodule \"mine\"\n  kind norm\n  kind mine\n"}});
  std::string got;
  for (const diag::Diagnostic& d : r.Diagnostics) got += d.Message + "\n";
  EXPECT_EQ(got,
            "module \"qvl.norm\" is already loaded from module:qvl.norm.qvl\n"
            "kind \"norm\" is already defined by module \"qvl.norm\"\n");
  EXPECT_EQ(r.Registry.KindNames(), (std::vector<std::string>{"mine", "norm", "procedure", "recipe"}));
  EXPECT_EQ(r.Registry.Kind("norm")->Module, "qvl.norm");
  EXPECT_EQ(r.Registry.Kind("other"), nullptr);
  std::vector<std::string> ids;
  for (const schema::Module& m : r.Registry.Modules()) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"cooking.recipe", "qvl.norm", "qvl.procedure", "mine"}));
  EXPECT_EQ(Compile({}).Registry.Modules().size(), 3u);
}

// A compile's module registry answers for the built-in modules and its own
// alike, also once the result has moved; a copy of its profiles points only
// into itself and keeps working once the original is gone.
TEST(Pipeline, RegistriesAfterMoves) {
  const std::vector<Source> sources = {{"m.qvl", std::string(kWidgetModule)},
                                       {"c.qvl", "closures \"mx.federal\"\n  day 2027-01-05 \"Cierre\"\n"}};
  Result r = Compile(sources);
  ASSERT_EQ(Codes(r), "");
  Result moved = std::move(r);
  const schema::Registry& reg = moved.Registry;
  profile::Registry profiles;
  {
    Result gone = Compile(sources);
    profiles = gone.Profiles.Clone();
  }
  const schema::Element* w = reg.Kind("widget");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(reg.KindNames(), (std::vector<std::string>{"norm", "procedure", "recipe", "widget"}));
  EXPECT_TRUE(reg.IsPartName("chapter"));
  EXPECT_TRUE(reg.IsPartName("fraction"));
  EXPECT_FALSE(reg.IsPartName("parts"));
  const schema::Element* parts = w->Child("parts");
  ASSERT_NE(parts, nullptr);
  ASSERT_NE(parts->Item, nullptr);
  EXPECT_EQ(parts->Item->Option("size")->Name, "size");
  EXPECT_EQ(parts->Item->Option("nope"), nullptr);
  EXPECT_EQ(w->Child("title")->Value->Role, "title");
  EXPECT_EQ(reg.Modules().back().Kinds.front(), w);
  const schema::Element* norm = reg.Kind("norm");
  ASSERT_NE(norm, nullptr);
  EXPECT_NE(norm->Child("form")->Value->Value("law"), nullptr);
  EXPECT_EQ(norm->Child("form")->Value->Value("statute"), nullptr);

  const profile::Calendar* fed = profiles.Calendar("mx.federal");
  ASSERT_NE(fed, nullptr);
  EXPECT_EQ(profiles.CalendarFor("MX"), fed);
  EXPECT_EQ(profiles.ForCode("MX-CMX"), &profiles.Profiles().front());
  ASSERT_EQ(fed->Closures.size(), 1u);
  EXPECT_EQ(fed->Off(*base::ParseDay("2027-01-05")).Kind, "closure");
}

// Building file by file gives what building all files at once gives.
TEST(Pipeline, BuilderMatchesBuild) {
  Result base = Compile({{"m.qvl", std::string(kWidgetModule)}});
  const std::string second = "widget \"w2\"\n  parts\n    part \"a\" size big\n  chapter 1\n  chapter 1\n";
  syntax::Parsed p1 = syntax::Parse("a.qvl", kWidget), p2 = syntax::Parse("b.qvl", second);
  const syntax::File* files[] = {&p1.File, &p2.File};
  doc::Built all = doc::Build(base.Registry, base.Profiles, files);
  doc::Builder b(base.Registry, base.Profiles);
  b.Add(p1.File);
  b.Add(p2.File);
  doc::Built one = b.Finish();
  ASSERT_EQ(all.Set.Docs.size(), 2u);
  ASSERT_EQ(one.Set.Docs.size(), 2u);
  ASSERT_EQ(all.Diagnostics.size(), one.Diagnostics.size());
  for (std::size_t i = 0; i < all.Diagnostics.size(); ++i)
    EXPECT_EQ(all.Diagnostics[i].Message, one.Diagnostics[i].Message);
  EXPECT_NE(one.Set.Doc("w2"), nullptr);
}

// A project large enough to be read, built, indexed and checked on several
// threads gives exactly what one thread doing each step in order gives:
// the same documents in the same order, and the same findings, with ids
// first-wins across files and references into parts of other files.
TEST(Pipeline, LargeProjectMatchesOneThread) {
  std::string module(kWidgetModule);
  module.insert(module.find("    list parts"), "    field see ref\n");
  const std::string padding = "# " + std::string(4000, 'x') + "\n";
  std::vector<Source> sources{{"m.qvl", module}};
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    std::string t = padding;
    t += "widget \"w" + std::to_string(i == kFiles - 1 ? 0 : i) + "\"\n";
    t += i % 50 == 7 ? "  title \"oops\n" : "  title \"T\"\n";
    t += "  see widget \"w" + std::to_string(i * 7 % (kFiles + 20)) + "\" chapter " + std::to_string(i % 3 + 1) + "\n";
    t += "  chapter 1\n    summary \"x\"\n  chapter 2\n";
    if (i % 10 == 0) t += "  chapter 2\n";
    sources.push_back({"f" + std::to_string(i) + ".qvl", t});
  }
  Result r = Compile(sources);

  Result base = Compile({sources[0]});
  std::vector<syntax::Parsed> parsed;
  for (std::size_t i = 1; i < sources.size(); ++i) parsed.push_back(syntax::Parse(sources[i].Name, sources[i].Content));
  diag::List want;
  std::vector<const syntax::File*> files;
  for (const syntax::Parsed& p : parsed) {
    for (const syntax::Error& e : p.Errors)
      want.push_back({std::string(e.Pos.File), e.Pos.Line, e.Pos.Col, "E_SYNTAX", e.Msg, ""});
    files.push_back(&p.File);
  }
  doc::Built built = doc::Build(base.Registry, base.Profiles, files);
  want.insert(want.end(), built.Diagnostics.begin(), built.Diagnostics.end());
  diag::List checked = check::Run(built.Set);
  want.insert(want.end(), checked.begin(), checked.end());
  diag::Sort(want);

  ASSERT_EQ(r.Set.Docs.size(), built.Set.Docs.size());
  for (std::size_t i = 0; i < r.Set.Docs.size(); ++i) EXPECT_EQ(r.Set.Docs[i].File, built.Set.Docs[i].File);
  auto line = [](const diag::Diagnostic& d) {
    return d.Code + " " + d.File + ":" + std::to_string(d.Line) + ":" + std::to_string(d.Col) + " " + d.Message +
           " | " + d.Fix;
  };
  std::string got_all, want_all;
  for (const diag::Diagnostic& d : r.Diagnostics) got_all += line(d) + "\n";
  for (const diag::Diagnostic& d : want) want_all += line(d) + "\n";
  EXPECT_EQ(got_all, want_all);
  // The project has every kind of finding the threads could reorder.
  for (std::string_view c : {"E_SYNTAX", "E_DUP_ID", "E_DUP_PART", "E_REF_PART", "E_REF_DOC"})
    EXPECT_NE(got_all.find(c), std::string::npos) << c;
  EXPECT_EQ(r.Set.Doc("w0")->File, "f0.qvl");
}

// Sets built apart and appended in file order resolve across their files and
// The checks of a document's own tree run per run of documents, right after
// they are built; however the documents are cut into runs, the findings are
// the same and in the same order: those of ids, then per document those of
// its tree, its references and its values naming items.
TEST(Pipeline, LocalChecksInAnyRunsMatchOnePass) {
  const std::string module = R"(module "w"
  kind widget
    field title text required role title
    field see ref
    list parts
      item part
        arg id text required unique role id
        option after text refers parts
    part chapter
      field summary text role text
)";
  std::vector<Source> sources{{"m.qvl", module}};
  for (int i = 0; i < 7; ++i) {
    std::string t = "widget \"w" + std::to_string(i % 5) + "\"\n  title \"T\"\n";
    if (i % 2 == 0) t += "  see widget \"nowhere\"\n";
    if (i % 3 == 0) t += "  see widget \"w1\" chapter 9\n";
    t += "  parts\n    part \"a\"\n";
    if (i % 3 != 1) t += "    part \"a\" after \"zz\"\n";
    t += "  chapter 1\n    summary \"x\"\n";
    if (i % 2 == 1) t += "  chapter 1\n";
    sources.push_back({"f" + std::to_string(i) + ".qvl", t});
  }
  Result r = Compile(sources);
  const doc::Set& set = r.Set;
  ASSERT_EQ(set.Docs.size(), 7u);
  auto text = [](const diag::List& l) {
    std::string s;
    for (const diag::Diagnostic& d : l) s += d.Code + " " + d.File + ":" + std::to_string(d.Line) + " " + d.Message + "\n";
    return s;
  };
  const std::string one = text(check::Run(set));
  // f3.qvl: its tree's repeated chapter and item, then its reference, then
  // the value naming no item.
  EXPECT_NE(one.find("E_DUP_PART f3.qvl:9 chapter 1 is already listed on line 7\n"
                     "E_DUP_ID f3.qvl:6 id \"a\" is already listed on line 5\n"
                     "E_REF_PART f3.qvl:3 \"w1\" has no chapter 9\n"
                     "E_REF_ITEM f3.qvl:6 after \"zz\" is not an item of parts\n"),
            std::string::npos)
      << one;
  EXPECT_EQ(one.rfind("E_DUP_ID f5.qvl:1", 0), 0u) << one;  // ids come first
  for (std::size_t run = 1; run <= set.Docs.size(); ++run) {
    std::vector<check::Local> parts;
    for (std::size_t first = 0; first < set.Docs.size(); first += run)
      parts.push_back(check::Local::Of(std::span(set.Docs).subspan(first, std::min(run, set.Docs.size() - first))));
    EXPECT_EQ(text(check::Run(set, parts)), one) << "runs of " << run;
  }
}

// keep every text, whichever builder made it.
TEST(Pipeline, AppendedSetsActAsOne) {
  Result base = Compile({});
  const std::string a = "norm \"n\"\n  title \"N\"\n  jurisdiction MX\n  published 2020-01-15\n  article 5\n";
  const std::string b =
      "procedure \"p\"\n  title \"P \\\"two\\\"\"\n  jurisdiction MX\n  authority unresolved\n"
      "  in_force 2026-01-01\n  grounded_in norm \"n\" article 5\n";
  syntax::Parsed pa = syntax::Parse("a.qvl", a), pb = syntax::Parse("b.qvl", b);
  doc::Builder ba(base.Registry, base.Profiles);
  ba.Add(pa.File);
  doc::Built set = ba.Finish();
  {
    doc::Builder bb(base.Registry, base.Profiles);
    bb.Add(pb.File);
    doc::Built more = bb.Finish();
    set.Set.Append(std::move(more.Set));
    EXPECT_TRUE(more.Set.Docs.empty());
  }
  set.Set.index();
  ASSERT_EQ(set.Set.Docs.size(), 2u);
  const doc::Document* p = set.Set.Doc("p");
  ASSERT_EQ(p, &set.Set.Docs[1]);
  EXPECT_EQ(p->Title(), "P \"two\"");
  std::vector<doc::Located> refs = p->Refs();
  ASSERT_EQ(refs.size(), 1u);
  doc::Resolution r = set.Set.Resolve(p, *refs[0].Ref);
  EXPECT_EQ(r.Target, &set.Set.Docs[0]);
  EXPECT_EQ(r.Missing, -1);
  ASSERT_EQ(r.Path.size(), 1u);
  EXPECT_EQ(r.Path[0]->Key(), "5");
  ASSERT_EQ(set.Set.Pending.size(), 1u);
  EXPECT_EQ(set.Set.Pending[0].Path, "authority");
  EXPECT_EQ(set.Set.Pending[0].Pos.File, "b.qvl");
}

// Everything a compile's result shows: its findings in full, its modules and
// kinds, its profiles and the summary of its documents.
std::string Shown(const Result& r) {
  std::ostringstream out;
  for (const diag::Diagnostic& d : r.Diagnostics)
    out << d.Code << " " << d.File << ":" << d.Line << ":" << d.Col << " " << d.Message << " | " << d.Fix << "\n";
  out << ToJson(Modules(r)).dump() << "\n" << ToJson(ProfileSummaries(r)).dump() << "\n";
  WriteDescribeJson(r, out);
  return out.str();
}

// The module files of sources, preloaded.
std::shared_ptr<const Preloaded> PreloadFor(const std::vector<Source>& sources) {
  std::vector<Source> files;
  for (std::size_t i : ModuleFiles(sources)) files.push_back(sources[i]);
  return Preload(std::move(files));
}

// A compile with its module files preloaded gives what a compile that loads
// them itself gives, however the files hold their modules, errors and other
// lines, also on several threads and once the caller lets go of the
// preloaded files; a compile whose module files are not exactly those
// preloaded loads its own.
TEST(Pipeline, PreloadedModulesChangeNothing) {
  const std::string w(kWidgetModule), d(kWidget);
  const std::string padding = "# " + std::string(40000, 'x') + "\n";
  std::vector<Source> many{{"m.qvl", w}};
  for (int i = 0; i < 40; ++i) many.push_back({"f" + std::to_string(i) + ".qvl", padding + d});
  const std::vector<std::vector<Source>> cases = {
      {{"m.qvl", w}, {"a.qvl", d}},
      {{"a.qvl", d}, {"m.qvl", w}, {"b.qvl", d}},
      {{"m.qvl", w + d + "profile \"zz\"\n  country ZZ\nclosures \"mx.federal\"\n  day 2027-01-05 \"Cierre\"\n"}},
      {{"m.qvl", w + "  kind broken\n    field \"open\n    bogus x\n"}, {"a.qvl", d}},
      {{"m.qvl", "module \"qvl.norm\"\n  kind other\nmodule \"mine\"\n  kind norm\n  kind mine\n"}},
      {{"m.qvl", w}, {"n.qvl", w}, {"m.qvl", w}, {"a.qvl", d}},
      {{"m.qvl", w}, {"x.qvl", "recipe \"r\"\n  title \"R\"\n  steps\n    module 1\n"}},
      {{"m.qvl", "  " + w}, {"a.qvl", d}},
      {{"m.qvl", "module \"w2\"\n  kind widget\n"}, {"n.qvl", w}, {"a.qvl", d}},
      many,
  };
  for (const std::vector<Source>& sources : cases) {
    const std::string want = Shown(Compile(sources));
    std::shared_ptr<const Preloaded> pre = PreloadFor(sources);
    Result first = Compile(sources, pre);
    EXPECT_EQ(first.Kept, pre) << sources[0].Content;
    EXPECT_EQ(Shown(first), want) << sources[0].Content;
    Result again = Compile(sources, pre);
    pre.reset();
    EXPECT_EQ(Shown(again), want) << sources[0].Content;
    EXPECT_EQ(Shown(first), want) << sources[0].Content;
  }

  const std::vector<Source> sources = {{"m.qvl", w}, {"a.qvl", d}};
  const std::string want = Shown(Compile(sources));
  const std::vector<std::vector<Source>> others = {
      {{"m.qvl", w + "\n"}, {"a.qvl", d}},         // other bytes
      {{"n.qvl", w}, {"a.qvl", d}},                // another name
      {{"m.qvl", w}, {"n.qvl", w}, {"a.qvl", d}},  // a module file more
      {{"a.qvl", d}},                              // none
  };
  for (const std::vector<Source>& other : others) {
    Result r = Compile(sources, PreloadFor(other));
    EXPECT_EQ(r.Kept, nullptr) << other[0].Name;
    EXPECT_EQ(Shown(r), want) << other[0].Name;
  }
}

}  // namespace
}  // namespace quarvel::compile
