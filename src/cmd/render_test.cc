#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "compile/compile.h"
#include "html/escape.h"
#include "html/html.h"
#include "html/render.h"

namespace quarvel::html {
namespace {

// A kind that has one field of each value type, a part tree and a list with
// ids, for the pieces that the built-in kinds do not reach.
constexpr std::string_view kModule = R"(module "t.sample"
  kind sample
    label en "Sample"
    field title text role title
    field lang ident role lang
    field scope jurisdiction role scope
    field words text many
    field code ident
    field count number
    field day date
    field money currency
    field colour enum
      value dark_red
      value light_blue
        label en "light blue"
        label es "azul claro"
      value empty
        label es ""
    field wait duration
    field weight quantity
    field place jurisdiction
    field cites ref
    field link text role source
    field grounded_in ref role basis
    field sources text many role source
    field also ref role basis
    list things
      item thing
        arg id text role id
        arg label text role text
    part chapter
      short en "ch."
      field summary text role text
      part section
        field summary text role text
)";

compile::Result Compile(std::string_view text) {
  return compile::Compile({{"m.qvl", std::string(kModule)}, {"a.qvl", std::string(text)}});
}

const doc::Document& Doc(const compile::Result& r, std::string_view id) {
  const doc::Document* d = r.Set.Doc(id);
  EXPECT_NE(d, nullptr) << id;
  return *d;
}

doc::Val MakeVal(std::string_view type, std::string_view text, std::string_view unit = "", bool unresolved = false) {
  doc::Val v;
  v.Type = type;
  v.SetText(text);
  static base::Arena units;  // outlives every value made here
  if (!unit.empty()) v.SetUnit(unit, units);
  v.Unresolved = unresolved;
  return v;
}

const doc::Val* Field(const doc::Document& d, std::string_view name) {
  auto all = d.Root.All(name);
  return all.empty() ? nullptr : all.front()->Value();
}

TEST(Words, BothLanguagesHaveEveryKeyAndOthersFallBack) {
  const Words& en = words("en");
  const Words& es = words("es");
  EXPECT_EQ(en.size(), 14u);
  ASSERT_EQ(en.size(), es.size());
  for (const auto& [k, v] : en) {
    EXPECT_TRUE(es.contains(k)) << k;
    EXPECT_FALSE(v.empty()) << k;
  }
  EXPECT_EQ(&words("fr"), &en);
  EXPECT_EQ(&words(""), &en);
  EXPECT_EQ(word(es, "why"), "¿Por qué?");
  EXPECT_EQ(word(en, "source"), "Source: %d lines of Quarvel");
  EXPECT_EQ(word(es, "business_days"), "días hábiles");
  EXPECT_EQ(word(en, "nope"), "");
}

TEST(Place, RegionNameOrCode) {
  compile::Result r = compile::Compile({});
  EXPECT_EQ(place(&r.Profiles, "MX"), "México (MX)");
  EXPECT_EQ(place(&r.Profiles, "MX-CMX"), "Ciudad de México (MX-CMX)");
  EXPECT_EQ(place(&r.Profiles, "MX-ZZZ"), "MX-ZZZ");
  EXPECT_EQ(place(&r.Profiles, "US"), "US");
  EXPECT_EQ(place(nullptr, "MX"), "MX");
}

TEST(Format, EveryValueType) {
  compile::Result r = Compile(R"(sample "s"
  title "S"
  words "a" "b"
  code abc
  count 12.50
  day 2025-02-30
  money MXN
  colour light_blue
  wait 3 business_days
  weight 200 g
  place MX-CMX
  cites sample "other" chapter 1 section 2
sample "other"
  title "Other"
  chapter 1
    summary "One"
    section 2
)");
  const doc::Document& d = Doc(r, "s");
  renderer rd(r.Set, d);
  struct Case {
    std::string_view field, want;
  } cases[] = {
      {"title", "S"},
      {"words", "a"},
      {"code", "abc"},
      {"count", "12.50"},
      {"day", "2025-02-30"},  // as written, even when it is no real day
      {"money", "MXN"},
      {"colour", "light blue"},
      {"wait", "3 business days"},
      {"weight", "200 g"},
      {"place", "Ciudad de México (MX-CMX)"},
      {"cites", "Other, ch. 1, section 2"},
  };
  for (const Case& c : cases) {
    auto all = d.Root.All(c.field);
    ASSERT_FALSE(all.empty()) << c.field;
    EXPECT_EQ(rd.format(all.front()->Value(), all.front()->El->Value), c.want) << c.field;
  }
  EXPECT_EQ(rd.format(nullptr, nullptr), "");
}

TEST(Format, EnumsDurationsAndUnresolvedByLanguage) {
  compile::Result r = Compile(R"(sample "en"
  colour dark_red
  wait 2 weeks
  cites sample "missing" chapter 1
sample "es"
  lang es
  colour light_blue
  wait 2 weeks
  count unresolved
sample "es2"
  lang es
  colour empty
sample "fr"
  lang fr
  colour light_blue
  wait 1 years
)");
  struct Case {
    std::string_view doc, field, want;
  } cases[] = {
      {"en", "colour", "dark red"},          // no label: blanks for underscores
      {"en", "wait", "2 weeks"},
      {"en", "cites", "missing"},            // target not among the inputs: the bare id
      {"es", "colour", "azul claro"},
      {"es", "wait", "2 semanas"},
      {"es", "count", "por confirmar"},
      {"es2", "colour", "empty"},            // an empty label for the language falls to the name
      {"fr", "colour", "light blue"},        // labels fall back to English
      {"fr", "wait", "1 years"},
  };
  for (const Case& c : cases) {
    const doc::Document& d = Doc(r, c.doc);
    renderer rd(r.Set, d);
    auto all = d.Root.All(c.field);
    ASSERT_FALSE(all.empty()) << c.doc << " " << c.field;
    EXPECT_EQ(rd.format(all.front()->Value(), all.front()->El->Value), c.want) << c.doc << " " << c.field;
  }
  // Without a declaration an enum is its raw text; an unknown unit keeps its
  // word with blanks, an unknown enum value likewise.
  const doc::Document& d = Doc(r, "en");
  renderer rd(r.Set, d);
  doc::Val e = MakeVal("enum", "dark_red");
  EXPECT_EQ(rd.format(&e, nullptr), "dark_red");
  const schema::Arg* colour = d.Root.All("colour").front()->El->Value;
  doc::Val unknown = MakeVal("enum", "deep_green");
  EXPECT_EQ(rd.format(&unknown, colour), "deep green");
  doc::Val fort = MakeVal("duration", "10", "fort_nights");
  EXPECT_EQ(rd.format(&fort, nullptr), "10 fort nights");
  doc::Val odd = MakeVal("duration", "1", "why");
  EXPECT_EQ(rd.format(&odd, nullptr), "1 why");  // only time units have words
  doc::Val bare = MakeVal("ref", "x");
  EXPECT_EQ(rd.format(&bare, nullptr), "x");
  doc::Val pending = MakeVal("ref", "", "", true);
  EXPECT_EQ(rd.format(&pending, nullptr), "to be confirmed");
}

TEST(Basis, LabelSummaryLinkAndMissingParts) {
  const std::string law = R"(sample "law"
  title "The Law"
  link "https://example.org/law"
  chapter 1
    summary "Chapter one"
    section 2
      summary "Section two"
    section 3
  chapter 4
    summary unresolved
)";
  compile::Result r = Compile(law + R"(sample "user"
  grounded_in sample "law" chapter 1
  cites chapter 1 section 2
  words "x"
sample "nodefault"
  cites chapter 1
)");
  const doc::Document& user = Doc(r, "user");
  renderer rd(r.Set, user);
  struct Case {
    std::string_view ref;  // written after "cites"
    std::string_view label, summary;
  } cases[] = {
      {"chapter 1 section 2", "The Law, ch. 1, section 2", "Section two"},
      {"chapter 1 section 3", "The Law, ch. 1, section 3", "Chapter one"},  // a part without text keeps the outer one
      {"chapter 1 section 9", "The Law, ch. 1", "Chapter one"},             // parts after the missing one are left out
      {"chapter 9 section 2", "The Law", ""},
      {"chapter 4", "The Law, ch. 4", ""},                                   // an unresolved summary is none
  };
  for (const Case& c : cases) {
    compile::Result one = Compile(law + "sample \"user\"\n  grounded_in sample \"law\"\n  cites " + std::string(c.ref) + "\n");
    const doc::Document& u = Doc(one, "user");
    renderer ru(one.Set, u);
    auto b = ru.basis(Field(u, "cites"));
    ASSERT_TRUE(b) << c.ref;
    EXPECT_EQ(b->Label, c.label) << c.ref;
    EXPECT_EQ(b->Summary, c.summary) << c.ref;
    EXPECT_EQ(b->URL, "https://example.org/law") << c.ref;
    EXPECT_EQ(b->Why, "Why?");
  }
  // A relative reference resolves against the document's own basis.
  auto b = rd.basis(Field(user, "cites"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Label, "The Law, ch. 1, section 2");
  // Without a default document the label is empty; without a reference there is no basis.
  const doc::Document& nd = Doc(r, "nodefault");
  renderer rn(r.Set, nd);
  auto none = rn.basis(Field(nd, "cites"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Label, "");
  EXPECT_EQ(none->URL, "");
  EXPECT_FALSE(rd.basis(Field(user, "words")));
  EXPECT_FALSE(rd.basis(nullptr));
}

TEST(Items, LineBlockPartAndItemText) {
  compile::Result r = compile::Compile({{"a.qvl", R"(procedure "p"
  title "P"
  lang en
  jurisdiction MX
  authority "A"
  in_force 2026-01-01
  cases
    case "pf" "Persona física"
    case "pm" "Persona moral"
    case "bare"
  requires
    document "ine" "INE" case "pm" note "Original"
    document "x" "X" case "nobody"
    document "y" "Y" case "bare"
  steps
    1 "Go" channel phone case "pf"
  fee
    amount 10
    currency MXN
    note "Cash only"
  fee
    amount unresolved
    currency MXN
  deadline response 5 days
  output "c" "Certificate" validity 1 years
)"}});
  const doc::Document& d = r.Set.Docs.at(0);
  renderer rd(r.Set, d);
  const doc::Entry* reqs = d.Root.All("requires").front();
  item ine = rd.lineItem(reqs->Children()[0]);
  EXPECT_EQ(ine.Text, "INE");
  EXPECT_EQ(ine.Extra, "only for Persona moral");
  EXPECT_EQ(ine.Note, "Original");
  EXPECT_EQ(rd.lineItem(reqs->Children()[1]).Extra, "only for nobody");  // no such case: the id
  EXPECT_EQ(rd.lineItem(reqs->Children()[2]).Extra, "only for bare");    // a case without text: the id
  EXPECT_EQ(rd.itemText("cases", "pf"), "Persona física");
  EXPECT_EQ(rd.itemText("steps", "1"), "1");  // a list whose items have no id arg
  EXPECT_EQ(rd.itemText("nothing", "q"), "q");

  item step = rd.lineItem(d.Root.All("steps").front()->Children()[0]);
  EXPECT_EQ(step.Text, "Go");
  EXPECT_EQ(step.Extra, "by phone · only for Persona física");
  item bare = rd.lineItem(d.Root.All("cases").front()->Children()[2]);
  EXPECT_EQ(bare.Text, "bare");  // no text arg: the id

  auto fees = d.Root.All("fee");
  item paid = rd.blockItem(*fees[0]);
  EXPECT_EQ(paid.Text, "10 MXN");
  EXPECT_EQ(paid.Note, "Cash only");
  EXPECT_EQ(rd.blockItem(*fees[1]).Text, "to be confirmed");

  EXPECT_EQ(rd.lineItem(*d.Root.All("deadline").front()).Text, "Response: 5 days");
  item out = rd.lineItem(*d.Root.All("output").front());
  EXPECT_EQ(out.Text, "Certificate");
  EXPECT_EQ(out.Extra, "valid for 1 years");
}

TEST(Items, PartsNestAndDeepTreesNeedNoRecursion) {
  std::string text = "sample \"deep\"\n  chapter 1\n    summary \"S\"\n";
  compile::Result r = Compile(text + "    section 1\n    section 2\n      summary unresolved\n");
  const doc::Document& d = Doc(r, "deep");
  renderer rd(r.Set, d);
  item ch = rd.partItem(*d.Root.All("chapter").front());
  EXPECT_EQ(ch.Text, "ch. 1: S");
  ASSERT_EQ(ch.Children.size(), 2u);
  EXPECT_EQ(ch.Children[0].Text, "section 1");
  EXPECT_EQ(ch.Children[1].Text, "section 2: to be confirmed");

  // A tree far deeper than any call stack would allow, built and freed.
  item top;
  item* at = &top;
  for (int i = 0; i < 200000; ++i) {
    at->Children.emplace_back();
    at = &at->Children.back();
  }
  page p;
  p.W = &words("en");
  section s;
  s.Items.push_back(std::move(top));
  p.Sections.push_back(std::move(s));
  std::string html = WritePage(p);
  EXPECT_NE(html.find("</ul></li></ul></li>"), std::string::npos);
}

TEST(Build, HeaderPendingBasisAndSections) {
  compile::Result r = compile::Compile({{"a.qvl", R"(norm "n"
  title "Norm"
  lang en
  form law
  jurisdiction MX
  published 2020-01-01
  source "https://x.org/n"
  article 1
    summary "One"
procedure "p"
  title "P"
  lang es
  jurisdiction MX-ZZZ
  authority "A"
  audience individuals businesses
  in_force 2026-01-01
  official_id unresolved note "Homoclave"
  source unresolved
  grounded_in norm "n" article 1
  deadline response 3 days
  deadline resolution unresolved
)"}});
  const doc::Document& n = r.Set.Docs.at(0);
  page pn = renderer(r.Set, n).build();
  EXPECT_EQ(pn.Kicker, "Law · México (MX)");
  EXPECT_EQ(pn.Footer.substr(0, 17), "Informative page ");
  EXPECT_EQ(pn.Generated, "Generated from a .qvl file with Quarvel.");
  ASSERT_EQ(pn.Meta.size(), 3u);
  EXPECT_EQ(pn.Meta[0].K, "Type");
  EXPECT_EQ(pn.Meta[0].V, "law");
  EXPECT_EQ(pn.Meta[2].URL, "https://x.org/n");
  ASSERT_EQ(pn.Sections.size(), 1u);
  EXPECT_EQ(pn.Sections[0].Title, "Articles");
  EXPECT_FALSE(pn.Basis);

  const doc::Document& p = r.Set.Docs.at(1);
  page pp = renderer(r.Set, p).build();
  EXPECT_EQ(pp.Lang, "es");
  EXPECT_EQ(pp.Kicker, "Trámite · MX-ZZZ");
  std::vector<std::string> keys, values;
  for (const meta& m : pp.Meta) {
    keys.push_back(m.K);
    values.push_back(m.V);
    EXPECT_EQ(m.URL, "") << m.K;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Autoridad", "Para", "Vigente desde", "Homoclave", "Información oficial"}));
  EXPECT_EQ(values[1], "personas físicas, empresas");
  EXPECT_EQ(values[3], "por confirmar");
  EXPECT_EQ(values[4], "por confirmar");  // an unresolved source has no link
  ASSERT_TRUE(pp.Basis);
  EXPECT_EQ(pp.Basis->Label, "Norm, art. 1");
  EXPECT_EQ(pp.Basis->URL, "https://x.org/n");
  EXPECT_EQ(pp.BasisLabel, "Fundamento");
  EXPECT_EQ(pp.Pending, (std::vector<std::string>{"Homoclave: Homoclave", "Información oficial", "Plazos"}));
  ASSERT_EQ(pp.Sections.size(), 1u);
  EXPECT_EQ(pp.Sections[0].Title, "Plazos");
  ASSERT_EQ(pp.Sections[0].Items.size(), 2u);
  EXPECT_EQ(pp.Sections[0].Items[1].Text, "Resolución: por confirmar");

  // The shared pending index gives the same lines as a scan of the set.
  PendingIndex idx = IndexPending(r.Set);
  EXPECT_EQ(renderer(r.Set, p, &idx).build().Pending, pp.Pending);
}

TEST(Build, LaterBasisWinsAndOnlyOneSourceValueLinks) {
  compile::Result r = Compile(R"(sample "s"
  title "S"
  grounded_in sample "t"
  sources "https://x.org/a" "https://x.org/b"
  link "https://x.org/c"
  also sample "missing"
sample "t"
  title "T"
)");
  page p = renderer(r.Set, Doc(r, "s")).build();
  ASSERT_TRUE(p.Basis);
  EXPECT_EQ(p.Basis->Label, "missing");  // not among the inputs: the bare id, no link
  EXPECT_EQ(p.Basis->URL, "");
  EXPECT_EQ(p.BasisLabel, "Also");
  ASSERT_EQ(p.Meta.size(), 2u);
  EXPECT_EQ(p.Meta[0].K, "Sources");
  EXPECT_EQ(p.Meta[0].V, "https://x.org/a, https://x.org/b");
  EXPECT_EQ(p.Meta[0].URL, "");  // two values: no link
  EXPECT_EQ(p.Meta[1].URL, "https://x.org/c");
  EXPECT_EQ(p.Kicker, "Sample");
}

TEST(Pages, SourceViewTitleAndLines) {
  compile::Result r = compile::Compile({{"a.qvl", "recipe \"r\"\n  title \"R\"\n"}});
  Pages pages(r.Set);
  const doc::Document& d = r.Set.Docs.at(0);
  struct Case {
    std::string_view source, title;
    bool view;
  } cases[] = {
      {"a\r\nb\r\n\r\n\n", "Source: 2 lines of Quarvel", true},
      {"one", "Source: 1 lines of Quarvel", true},
      {"\n\r\n\n", "Source: 1 lines of Quarvel", false},  // only line ends: a title but no view
  };
  for (const Case& c : cases) {
    std::string html = pages.Page(d, c.source);
    EXPECT_EQ(html.find("<details class=\"source\">") != std::string::npos, c.view) << c.source;
    if (c.view) {
      EXPECT_NE(html.find(std::string("<summary>") + std::string(c.title) + "</summary>"), std::string::npos);
    }
  }
  std::string plain = pages.Page(d, "");
  EXPECT_EQ(plain.find("<details"), std::string::npos);
  EXPECT_NE(pages.Page(d, "x\ny").find("<pre><code><span class=\"hl-k\">x</span>\n<span class=\"hl-k\">y</span></code></pre>"),
            std::string::npos);

  std::ostringstream out;
  ASSERT_TRUE(Document(out, r.Set, d));
  EXPECT_EQ(out.str(), plain);
  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_FALSE(Index(bad, r.Set));
}

TEST(Pages, IndexOfAnEmptySetIsEnglish) {
  doc::Set empty;
  std::ostringstream out;
  ASSERT_TRUE(Index(out, empty));
  const std::string html = out.str();
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Documents</title>"), std::string::npos);
  EXPECT_NE(html.find("<ul class=\"items\"></ul>"), std::string::npos);
  EXPECT_NE(html.find("<p>Generated from a .qvl file with Quarvel.</p>"), std::string::npos);
}

TEST(Pages, GeneratorTextIsSettable) {
  const std::string before = Generator();
  SetGenerator("quarvel 9.9");
  doc::Set empty;
  EXPECT_NE(Pages(empty).IndexPage().find("<meta name=\"generator\" content=\"quarvel 9.9\">"), std::string::npos);
  SetGenerator(before);
}

// A large index handed out in pieces is the index made whole, and it stops
// at the first piece that could not be written.
TEST(Markup, IndexInPiecesIsTheWholeIndex) {
  static const Words w;
  const std::string title(200, 't');
  auto fill = [&](std::size_t i, link& l) {
    l.Href = "doc-" + std::to_string(i) + ".html";
    l.Title = title;
    l.Kicker = "norm";
  };
  constexpr std::size_t kLinks = 20000;  // a few megabytes
  const std::string whole = WriteIndex("es", w, kLinks, fill, "quarvel");
  std::vector<std::string> pieces;
  WriteIndex("es", w, kLinks, fill, "quarvel", [&](std::string_view p) {
    pieces.emplace_back(p);
    return true;
  });
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (const std::string& p : pieces) joined += p;
  EXPECT_EQ(joined, whole);

  std::size_t calls = 0;
  WriteIndex("es", w, kLinks, fill, "quarvel", [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2u);
}

// Every place a page or the index inserts a value, filled with markup and a
// script address: nothing comes out live.
TEST(Markup, EveryInsertedValueIsEscaped) {
  const std::string evil = "<script>alert('x')</script> & \"q\"";
  const std::string js = "javascript:alert(1)";
  page p;
  p.Lang = evil;
  p.Title = evil;
  p.Kicker = evil;
  p.Generator = evil;
  p.Footer = evil;
  p.Generated = evil;
  static const Words w = {{"pending", evil}};
  p.W = &w;
  p.Meta = {{evil, evil, js}, {evil, evil, evil}};
  p.Pending = {evil};
  p.Basis = basis{evil, evil, js, evil};
  p.BasisLabel = evil;
  item child;
  child.Text = evil;
  item it;
  it.Text = evil;
  it.Extra = evil;
  it.Note = evil;
  it.Basis = basis{evil, evil, js, evil};
  it.Children.push_back(std::move(child));
  section s{evil, true, {}};
  s.Items.push_back(std::move(it));
  p.Sections.push_back(std::move(s));
  p.SourceTitle = evil;
  p.Source = Highlight(evil);
  for (const std::string& html :
       {WritePage(p), WriteIndex(evil, w, {{js, evil, evil}, {evil, evil, evil}}, evil)}) {
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_EQ(html.find("\"q\""), std::string::npos);
    EXPECT_EQ(html.find("'x'"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &#34;q&#34;"), std::string::npos);
    EXPECT_NE(html.find("#ZgotmplZ"), std::string::npos);
  }
}

TEST(Markup, InvalidUTF8BecomesReplacementCharacter) {
  EXPECT_EQ(EscapeText("a\xff" "b\xc3\xb1\xe2\x82"), "a\xEF\xBF\xBD" "b\xc3\xb1\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Highlight("k \"\xc3\""), "<span class=\"hl-k\">k</span> <span class=\"hl-s\">&#34;\xEF\xBF\xBD&#34;</span>");
}

}  // namespace
}  // namespace quarvel::html
