#include <string>

#include <gtest/gtest.h>

#include "compile/compile.h"
#include "compile/modules.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::schema {
namespace {

// Loads the module lines of text (named "t.qvl") into reg; returns the
// diagnostics as "line:col message" lines.
std::string Load(Registry& reg, std::string_view text) {
  static const std::string kName = "t.qvl";
  syntax::Parsed p = syntax::Parse(kName, text);
  EXPECT_TRUE(p.Errors.empty()) << p.Errors.front().Msg;
  std::string got;
  for (const syntax::Node* n : p.File.Nodes) {
    if (n->Key.Text != "module") continue;
    for (const diag::Diagnostic& d : reg.Add(*n, kName, false))
      got += std::to_string(d.Line) + ":" + std::to_string(d.Col) + " " + d.Message + "\n";
  }
  return got;
}

TEST(Builtins, LoadWithoutAnyDiagnostic) {
  compile::Result r = compile::Compile({});
  EXPECT_TRUE(r.Diagnostics.empty()) << r.Diagnostics.front().File << ":" << r.Diagnostics.front().Line
                                     << " " << r.Diagnostics.front().Message;
  EXPECT_EQ(r.Registry.KindNames(), (std::vector<std::string>{"norm", "procedure", "recipe"}));
  ASSERT_EQ(r.Registry.Modules().size(), 3u);
  const struct {
    std::string_view id, version, title, file;
  } want[] = {
      {"cooking.recipe", "0.1.0", "Recipes", "module:cooking.recipe.qvl"},
      {"qvl.norm", "0.2.0", "Norm stubs", "module:qvl.norm.qvl"},
      {"qvl.procedure", "0.2.0", "Public procedures", "module:qvl.procedure.qvl"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Module& m = r.Registry.Modules()[i];
    EXPECT_EQ(m.ID, want[i].id);
    EXPECT_EQ(m.Version, want[i].version);
    EXPECT_EQ(m.Title, want[i].title);
    EXPECT_EQ(m.File, want[i].file);
    EXPECT_TRUE(m.Builtin);
    ASSERT_EQ(m.Kinds.size(), 1u);
  }
  for (std::string_view part : {"article", "fraction", "transitory"}) EXPECT_TRUE(r.Registry.IsPartName(part));
  EXPECT_FALSE(r.Registry.IsPartName("summary"));
}

// One element of a built-in kind as its table states it: flags are the
// element's (for fields, its value's) and labels "en"/"es", "-" for none.
struct Row {
  std::string_view name;
  Shape shape;
  std::string_view type, role, flags, en, es;
};

std::string Flags(const Element& e) {
  std::string f;
  const Arg* v = e.Value;
  auto add = [&](bool on, std::string_view w) {
    if (!on) return;
    if (!f.empty()) f += ",";
    f += w;
  };
  add(v ? v->Required : e.Required, "required");
  add(v ? v->Recommended : e.Recommended, "recommended");
  add(v ? v->Many : e.Many, "many");
  add(e.Numbered, "numbered");
  if (v && !v->Target.empty()) add(true, "target " + v->Target);
  return f;
}

void ExpectKind(const Element* k, std::initializer_list<Row> rows) {
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->Children.size(), rows.size());
  std::size_t i = 0;
  for (const Row& row : rows) {
    const Element& e = *k->Children[i++];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(e.Name, row.name);
    EXPECT_EQ(e.Shape, row.shape);
    EXPECT_EQ(e.Value ? e.Value->Type : "", row.type);
    EXPECT_EQ(e.Value ? e.Value->Role : "", row.role);
    EXPECT_EQ(Flags(e), row.flags);
    EXPECT_EQ(e.Labels.Texts.contains("en") ? e.Labels.Get("en") : "-", row.en);
    EXPECT_EQ(e.Labels.Texts.contains("es") ? e.Labels.Get("es") : "-", row.es);
    EXPECT_EQ(e.Labels.Texts.size(), row.en == "-" ? 0u : 2u);
    if (e.Value) {
      EXPECT_EQ(e.Required, e.Value->Required);
      EXPECT_EQ(e.Recommended, e.Value->Recommended);
      EXPECT_FALSE(e.Many);
    }
  }
}

const char kNoticeEn[] =
    "Informative page generated from a .qvl file. It is not an official source: the official publication "
    "prevails.";
const char kNoticeEs[] =
    "Página informativa generada a partir de un archivo .qvl. No es una fuente oficial: prevalece la "
    "publicación oficial.";

TEST(Builtins, NormKind) {
  compile::Result r = compile::Compile({});
  const Element* k = r.Registry.Kind("norm");
  ExpectKind(k, {
                    {"title", Shape::kField, "text", "title", "required", "-", "-"},
                    {"lang", Shape::kField, "ident", "lang", "", "-", "-"},
                    {"form", Shape::kField, "enum", "subtype", "", "Type", "Tipo"},
                    {"last_amended", Shape::kField, "date", "", "", "Last amended", "Última reforma"},
                    {"jurisdiction", Shape::kField, "jurisdiction", "scope", "required", "Jurisdiction", "Ámbito"},
                    {"published", Shape::kField, "date", "published", "required", "Published", "Publicada"},
                    {"in_force", Shape::kField, "date", "start", "", "In force since", "Vigente desde"},
                    {"until", Shape::kField, "date", "end", "", "Until", "Hasta"},
                    {"as_of", Shape::kField, "date", "verified", "recommended", "Last verified",
                     "Última verificación"},
                    {"source", Shape::kField, "text", "source", "recommended", "Official source", "Fuente oficial"},
                    {"article", Shape::kPart, "", "", "", "Articles", "Artículos"},
                    {"transitory", Shape::kPart, "", "", "", "Transitory provisions", "Transitorios"},
                });
  EXPECT_EQ(k->Labels.Get("en"), "Norm");
  EXPECT_EQ(k->Labels.Get("es"), "Norma");
  EXPECT_EQ(k->Notice.Get("en"), kNoticeEn);
  EXPECT_EQ(k->Notice.Get("es"), kNoticeEs);
  EXPECT_EQ(k->Module, "qvl.norm");

  const Arg* form = k->Child("form")->Value;
  EXPECT_EQ(form->ValueNames(), (std::vector<std::string>{"constitution", "law", "code", "regulation", "decree",
                                                          "agreement", "other"}));
  EXPECT_EQ(form->Value("law")->Labels.Get("es"), "ley");
  EXPECT_EQ(form->Value("regulation")->Labels.Get("es"), "reglamento");
  EXPECT_EQ(form->Value("other")->Labels.Get("en"), "other");

  const Element* article = k->Child("article");
  EXPECT_EQ(article->Short.Get("en"), "art.");
  EXPECT_EQ(article->Short.Get("es"), "art.");
  ASSERT_EQ(article->ChildNames(), (std::vector<std::string>{"summary", "fraction"}));
  EXPECT_EQ(article->Children[0]->Value->Role, "text");
  EXPECT_TRUE(article->Children[0]->Labels.empty());
  const Element* fraction = article->Child("fraction");
  EXPECT_EQ(fraction->Labels.Get("es"), "Fracciones");
  EXPECT_EQ(fraction->Short.Get("en"), "fr.");
  EXPECT_EQ(fraction->ChildNames(), (std::vector<std::string>{"summary"}));
  const Element* trans = k->Child("transitory");
  EXPECT_EQ(trans->Short.Get("en"), "trans.");
  EXPECT_EQ(trans->Short.Get("es"), "transitorio");
  EXPECT_EQ(trans->ChildNames(), (std::vector<std::string>{"summary"}));
}

// "name:type:role:flags:en/es" for each arg, then "|", then the options.
std::string Decls(const Element* e) {
  std::string s;
  auto one = [&](const Arg* a) {
    s += a->Name + ":" + a->Type + ":" + a->Role + ":";
    if (a->Required) s += "required ";
    if (a->Recommended) s += "recommended ";
    if (a->Unique) s += "unique ";
    if (!a->Refers.empty()) s += "refers " + a->Refers + " ";
    if (!a->Target.empty()) s += "target " + a->Target + " ";
    if (!a->Labels.empty()) s += std::string(a->Labels.Get("en")) + "/" + std::string(a->Labels.Get("es"));
    s += ";";
  };
  for (const Arg* a : e->Args) one(a);
  s += "|";
  for (const Arg* a : e->Options) one(a);
  return s;
}

TEST(Builtins, ProcedureKind) {
  compile::Result r = compile::Compile({});
  const Element* k = r.Registry.Kind("procedure");
  ExpectKind(k, {
                    {"title", Shape::kField, "text", "title", "required", "-", "-"},
                    {"lang", Shape::kField, "ident", "lang", "", "-", "-"},
                    {"jurisdiction", Shape::kField, "jurisdiction", "scope", "required", "Jurisdiction", "Ámbito"},
                    {"authority", Shape::kField, "text", "", "required", "Authority", "Autoridad"},
                    {"audience", Shape::kField, "enum", "", "many", "For", "Para"},
                    {"in_force", Shape::kField, "date", "start", "required", "In force since", "Vigente desde"},
                    {"until", Shape::kField, "date", "end", "", "Until", "Hasta"},
                    {"as_of", Shape::kField, "date", "verified", "recommended", "Last verified",
                     "Última verificación"},
                    {"official_id", Shape::kField, "ident", "", "", "Official code", "Homoclave"},
                    {"source", Shape::kField, "text", "source", "", "Official information", "Información oficial"},
                    {"grounded_in", Shape::kField, "ref", "basis", "target norm", "Legal basis", "Fundamento"},
                    {"cases", Shape::kList, "", "", "", "Cases", "Casos"},
                    {"requires", Shape::kList, "", "", "", "Requirements", "Requisitos"},
                    {"fee", Shape::kBlock, "", "", "many", "Cost", "Costo"},
                    {"steps", Shape::kList, "", "", "numbered", "Steps", "Pasos"},
                    {"deadline", Shape::kLine, "", "", "many", "Deadlines", "Plazos"},
                    {"output", Shape::kLine, "", "", "", "Result", "Resultado"},
                });
  EXPECT_EQ(k->Labels.Get("es"), "Trámite");
  EXPECT_EQ(k->Notice.Get("en"), kNoticeEn);
  EXPECT_EQ(k->Notice.Get("es"), kNoticeEs);

  const Arg* audience = k->Child("audience")->Value;
  EXPECT_EQ(audience->ValueNames(), (std::vector<std::string>{"individuals", "businesses", "public_bodies"}));
  EXPECT_EQ(audience->Value("individuals")->Labels.Get("es"), "personas físicas");
  EXPECT_EQ(audience->Value("public_bodies")->Labels.Get("en"), "public bodies");
  EXPECT_EQ(audience->Value("public_bodies")->Labels.Get("es"), "entidades públicas");

  const Element* cases = k->Child("cases");
  EXPECT_EQ(cases->Item->Key, "case");
  EXPECT_EQ(Decls(cases->Item),
            "id:text:id:required unique ;label:text:text:;|grounded_in:ref:basis:;note:text:note:;");
  const Element* requires_ = k->Child("requires");
  EXPECT_EQ(requires_->Item->Key, "any");
  EXPECT_EQ(Decls(requires_->Item),
            "id:text:id:required unique ;label:text:text:;|case:text::refers cases only for/solo para;"
            "grounded_in:ref:basis:recommended ;note:text:note:;");
  const Element* steps = k->Child("steps");
  EXPECT_EQ(steps->Item->Key, "number");
  EXPECT_EQ(Decls(steps->Item),
            "text:text:text:required ;|channel:enum::;case:text::refers cases only for/solo para;"
            "grounded_in:ref:basis:;note:text:note:;");
  const Arg* channel = steps->Item->Option("channel");
  EXPECT_EQ(channel->ValueNames(), (std::vector<std::string>{"online", "in_person", "phone", "mail"}));
  EXPECT_EQ(channel->Value("online")->Labels.Get("es"), "en línea");
  EXPECT_EQ(channel->Value("in_person")->Labels.Get("en"), "in person");
  EXPECT_EQ(channel->Value("phone")->Labels.Get("en"), "by phone");
  EXPECT_EQ(channel->Value("mail")->Labels.Get("es"), "por correo");
  const Element* deadline = k->Child("deadline");
  EXPECT_EQ(Decls(deadline),
            "kind:enum:text:required ;amount:duration::required ;|grounded_in:ref:basis:;note:text:note:;");
  EXPECT_EQ(deadline->Args[0]->ValueNames(), (std::vector<std::string>{"response", "resolution"}));
  EXPECT_EQ(deadline->Args[0]->Value("resolution")->Labels.Get("es"), "Resolución");
  EXPECT_EQ(Decls(k->Child("output")),
            "id:text:id:required ;label:text:text:;|validity:duration::valid for/vigencia de;"
            "grounded_in:ref:basis:;note:text:note:;");

  const Element* fee = k->Child("fee");
  ExpectKind(fee, {
                      {"amount", Shape::kField, "number", "", "required", "Amount", "Monto"},
                      {"currency", Shape::kField, "currency", "", "recommended", "Currency", "Moneda"},
                      {"grounded_in", Shape::kField, "ref", "basis", "", "-", "-"},
                      {"note", Shape::kField, "text", "note", "", "-", "-"},
                  });
  EXPECT_EQ(k->Child("title")->Label("es"), "Title");  // no label lines: the humanized name
  EXPECT_EQ(k->Child("lang")->Label("en"), "Lang");
}

TEST(Builtins, RecipeKind) {
  compile::Result r = compile::Compile({});
  const Element* k = r.Registry.Kind("recipe");
  ExpectKind(k, {
                    {"title", Shape::kField, "text", "title", "required", "-", "-"},
                    {"lang", Shape::kField, "ident", "lang", "", "-", "-"},
                    {"servings", Shape::kField, "number", "", "required", "Servings", "Porciones"},
                    {"time", Shape::kField, "duration", "", "recommended", "Total time", "Tiempo total"},
                    {"source", Shape::kField, "text", "source", "", "Source", "Fuente"},
                    {"as_of", Shape::kField, "date", "verified", "", "Last tested", "Última prueba"},
                    {"ingredients", Shape::kList, "", "", "required", "Ingredients", "Ingredientes"},
                    {"steps", Shape::kList, "", "", "required,numbered", "Steps", "Pasos"},
                });
  EXPECT_EQ(k->Labels.Get("en"), "Recipe");
  EXPECT_EQ(k->Labels.Get("es"), "Receta");
  EXPECT_TRUE(k->Notice.empty());
  EXPECT_EQ(Decls(k->Child("ingredients")->Item),
            "id:text:id:required unique ;label:text:text:;amount:quantity::;|note:text:note:;");
  EXPECT_EQ(k->Child("ingredients")->Item->Key, "ingredient");
  EXPECT_EQ(Decls(k->Child("steps")->Item), "text:text:text:required ;|time:duration::time/tiempo;note:text:note:;");
  EXPECT_EQ(k->Child("steps")->Item->Key, "number");
}

TEST(Model, LabelsAndHumanize) {
  Labels l;
  EXPECT_EQ(l.Get("es"), "");
  l.Set("en", "Weight");
  l.Set("es", "");
  EXPECT_EQ(l.Get("fr"), "Weight");  // falls back to "en"
  EXPECT_EQ(l.Get("es"), "");        // present, even if empty: no fallback
  Element e;
  e.Name = "box_size";
  e.Labels = l;
  EXPECT_EQ(e.Label("fr"), "Weight");
  EXPECT_EQ(e.Label("es"), "Box size");
  EXPECT_EQ(Humanize("last_amended"), "Last amended");
  EXPECT_EQ(Humanize("as_of"), "As of");
  EXPECT_EQ(Humanize("in_force"), "In force");
  EXPECT_EQ(Humanize("última_prueba"), "Última prueba");
  EXPECT_EQ(Humanize(""), "");
  EXPECT_EQ(String(Shape::kKind), "kind");
  EXPECT_EQ(String(Shape::kItem), "item");
}

TEST(Model, MatchKey) {
  auto tok = [](syntax::Kind k, std::string_view t) { return syntax::Value{k, t, {}}; };
  Element item;
  item.Shape = Shape::kItem;
  item.Key = "number";
  EXPECT_TRUE(item.MatchKey(tok(syntax::Kind::kNumber, "3")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kIdent, "x")));
  item.Key = "any";
  EXPECT_TRUE(item.MatchKey(tok(syntax::Kind::kIdent, "document")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kNumber, "3")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kString, "document")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kDate, "2024-01-01")));
  item.Key = "case";
  EXPECT_TRUE(item.MatchKey(tok(syntax::Kind::kIdent, "case")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kIdent, "cases")));
  EXPECT_FALSE(item.MatchKey(tok(syntax::Kind::kString, "case")));
}

TEST(Model, TypeAndRoleIndexes) {
  for (std::span<const std::string_view> names : {Types(), Roles()})
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::uint8_t got = names.data() == Types().data() ? TypeIndex(names[i]) : RoleIndex(names[i]);
      EXPECT_EQ(got, i + 1) << names[i];
    }
  EXPECT_EQ(TypeIndex(""), 0);
  EXPECT_EQ(TypeIndex("texts"), 0);
  EXPECT_EQ(RoleIndex("titles"), 0);
  // The loader prepares both with the names; a role it does not know keeps 0.
  Registry reg;
  EXPECT_NE(Load(reg, "module \"m\"\n  kind k\n    field a date role published\n    field b text role odd\n"), "");
  const Element* k = reg.Kind("k");
  ASSERT_TRUE(k);
  const Element* a = k->Child("a");
  const Element* b = k->Child("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Value->TypeID, TypeIndex("date"));
  EXPECT_EQ(a->Value->RoleID, RoleIndex("published"));
  EXPECT_EQ(b->Value->TypeID, TypeIndex("text"));
  EXPECT_EQ(b->Value->RoleID, 0);
  EXPECT_EQ(b->Value->Role, "odd");
}

TEST(Loader, KindNamesSortedAndUserKindsAdded) {
  compile::Result r = compile::Compile({{"u.qvl", "module \"u\"\n  kind certificate\n"}});
  EXPECT_TRUE(r.Diagnostics.empty());
  EXPECT_EQ(r.Registry.KindNames(), (std::vector<std::string>{"certificate", "norm", "procedure", "recipe"}));
  ASSERT_NE(r.Registry.Kind("certificate"), nullptr);
  EXPECT_EQ(r.Registry.Kind("certificate")->Module, "u");
  EXPECT_EQ(r.Registry.Kind("Certificate"), nullptr);
  EXPECT_EQ(r.Registry.Modules().back().File, "u.qvl");
  EXPECT_FALSE(r.Registry.Modules().back().Builtin);
}

TEST(Loader, WhatSurvives) {
  Registry reg;
  std::string got = Load(reg,
                         "module \"a\"\n"
                         "  kind k\n"
                         "    field servings number required recommended many\n"
                         "    field other number many unique recommended\n"
                         "    list cases\n"
                         "      item case\n"
                         "        arg id text required role id\n"
                         "    line l\n"
                         "      arg note text\n"
                         "      option note text\n"
                         "      option case text refers cases\n"
                         "  kind k\n"
                         "    part shadow\n"
                         "module \"a\"\n"
                         "  kind second\n");
  EXPECT_EQ(got,
            "4:29 unexpected \"unique\" in field\n"
            "10:7 \"note\" is already declared\n"
            "12:3 kind \"k\" is already defined by module \"a\"\n"
            "14:1 module \"a\" is already loaded from t.qvl\n");
  ASSERT_EQ(reg.Modules().size(), 1u);
  ASSERT_EQ(reg.Modules()[0].Kinds.size(), 1u);
  EXPECT_EQ(reg.Kind("second"), nullptr);
  // The parts of a kind rejected as a duplicate still count as part names.
  EXPECT_TRUE(reg.IsPartName("shadow"));

  const Element* k = reg.Kind("k");
  const Element* servings = k->Child("servings");
  EXPECT_TRUE(servings->Value->Required && servings->Value->Recommended && servings->Value->Many);
  EXPECT_TRUE(servings->Required && servings->Recommended);
  EXPECT_FALSE(servings->Many);
  const Element* other = k->Child("other");
  EXPECT_TRUE(other->Value->Many);
  EXPECT_FALSE(other->Value->Unique || other->Value->Recommended);  // words after the bad one are not read
  const Element* l = k->Child("l");
  ASSERT_EQ(l->Args.size(), 1u);
  ASSERT_EQ(l->Options.size(), 1u);
  EXPECT_EQ(l->Option("case")->Refers, "cases");
  EXPECT_EQ(l->Option("note"), nullptr);
  EXPECT_EQ(ItemID(k->Child("cases")), k->Child("cases")->Item->Args[0]);
  EXPECT_EQ(ItemID(l), nullptr);
  EXPECT_EQ(ItemID(nullptr), nullptr);
}

TEST(Loader, RefersNeedsAListWithAnIdArg) {
  Registry reg;
  std::string got = Load(reg,
                         "module \"a\"\n"
                         "  kind k\n"
                         "    list cases\n"
                         "      item case\n"
                         "        option id text role id\n"
                         "    list other\n"
                         "      item x\n"
                         "        arg id ident role id\n"
                         "        option case text refers cases\n"
                         "        option o ident refers other\n"
                         "        option bad number refers other\n"
                         "    line l\n"
                         "      arg c text refers nowhere\n");
  EXPECT_EQ(got,
            "11:9 refers applies to text and ident values only\n"
            "9:9 refers cases: the kind has no list \"cases\" whose items have an arg with role id\n"
            "13:7 refers nowhere: the kind has no list \"nowhere\" whose items have an arg with role id\n");
  EXPECT_NE(reg.Kind("k"), nullptr);
}

TEST(Loader, DeepPartsNeedNoRecursion) {
  // As deep as the parser is built to take: the loader, the catalogue and
  // their destructors walk it with explicit stacks.
  constexpr int kDepth = 10000;
  std::string text = "module \"deep\"\n kind k\n";
  for (int i = 0; i < kDepth; ++i) text += std::string(i + 2, ' ') + "part p\n";
  Registry reg;
  EXPECT_EQ(Load(reg, text), "");
  const Element* e = reg.Kind("k");
  int depth = 0;
  while (!e->Children.empty()) {
    e = e->Children[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  base::Json j;
  {
    compile::ElementInfo info = compile::elementInfo(*reg.Kind("k"));
    j = compile::ToJson(info);
  }
  EXPECT_EQ(j["shape"], "kind");
  EXPECT_EQ(j["children"][0]["children"][0]["name"], "p");
}

}  // namespace
}  // namespace quarvel::schema
