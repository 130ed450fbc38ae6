/*
 * Compiles several small sources and one large generated one, then checks that the streaming
 * writers give exactly the output of building the whole Summary first, as default JSON, compact
 * JSON and text. In between, it compares the rows with the compiled documents and the relations
 * with the references found by Refs and Resolve, matching both by index.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "compile/describe.h"

namespace quarvel::compile {
namespace {

TEST(Describe, StreamedOutputIsTheSummarysOutput) {
  const char* kTexts[] = {
      "",
      "norm \"n\"\n  title \"N \\\"quoted\\\"\"\n  jurisdiction MX\n  published 2020-01-15\n  article 5\n",
      "norm \"n\"\n  title \"N\"\n  jurisdiction MX\n  published unresolved\n"
      "procedure \"p\"\n  title \"P\"\n  jurisdiction MX-CMX\n  authority \"A\"\n  in_force 2026-01-01\n"
      "  grounded_in norm \"n\" article 7\n  requires\n    document \"d\" \"D\" grounded_in norm \"x\"\n",
      "norm \"m\"\n  title \"Ley ñ\"\n  lang es\n  jurisdiction MX-CMX\n  published 2020-01-15\n"
      "  in_force 2020-02-01\n  as_of 2025-03-01\n  article 5\n    fraction I\n",
      // References that name no document, resolved through the default.
      "norm \"n\"\n  title \"N\"\n  jurisdiction MX\n  published 2020-01-15\n  article 5\n    fraction 2\n"
      "procedure \"p\"\n  title \"P\"\n  jurisdiction MX\n  authority \"A\"\n  in_force 2026-01-01\n"
      "  grounded_in norm \"n\" article 5\n  requires\n    document \"d\" \"D\" grounded_in article 5 fraction 2\n"
      "    document \"e\" \"E\" grounded_in article 5 fraction 3\n",
  };
  // Enough documents for several windows made on several threads.
  std::string many;
  // Every third norm, starting with n0, has an unresolved date and no article 5, so the procedure
  // citing it misses its target: 367 of the 1100 references fail and 733 resolve.
  for (int i = 0; i < 1100; ++i) {
    many += "norm \"n" + std::to_string(i) + "\"\n  title \"N\"\n  jurisdiction MX\n";
    many += i % 3 ? "  published 2020-01-15\n  article 5\n" : "  published unresolved\n";
    many += "procedure \"p" + std::to_string(i) + "\"\n  title \"P\"\n  jurisdiction MX-CMX\n  authority \"A\"\n";
    many += "  in_force 2026-01-01\n  grounded_in norm \"n" + std::to_string(i) + "\" article 5\n";
  }
  std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  texts.push_back(many);
  for (const std::string& source : texts) {
    SCOPED_TRACE(source.substr(0, 200));
    std::vector<Source> sources;
    // An empty text adds no source, so Compile runs on an empty list.
    if (!source.empty()) sources.push_back({"a.qvl", source});
    Result r = Compile(std::move(sources));
    std::ostringstream json, wholeJson, text, wholeText;
    WriteDescribeJson(r, json);
    base::WriteJson(wholeJson, Describe(r).ToJson());
    EXPECT_EQ(json.str(), wholeJson.str());
    base::JsonWriter compact(base::kCompactStyle);
    WriteDescribeJson(r, compact);
    EXPECT_EQ(compact.Finish(), base::JsonCompact(Describe(r).ToJson()));
    // The relations are the references Document::Refs finds, in its order.
    const Summary summary = Describe(r);
    // Rows are read by document index below, so a differing count has to stop the test here.
    ASSERT_EQ(summary.Documents.size(), r.Set.Docs.size());
    for (std::size_t i = 0; i < r.Set.Docs.size(); ++i) {
      // A row's texts are the document's, found in one pass.
      const doc::Document& d = r.Set.Docs[i];
      const Summary::Document& row = summary.Documents[i];
      EXPECT_EQ(row.Title, d.Text("title"));
      EXPECT_EQ(row.Scope, d.Text("scope"));
      // Compared with Lang() and not Text("lang"), because Lang() can fall back to a profile's
      // default when the document states no language.
      EXPECT_EQ(row.Lang, d.Lang());
      EXPECT_EQ(row.Published, d.Text("published"));
      EXPECT_EQ(row.Start, d.Text("start"));
      EXPECT_EQ(row.End, d.Text("end"));
      EXPECT_EQ(row.Verified, d.Text("verified"));
      const std::vector<doc::Located> refs = r.Set.Docs[i].Refs();
      const auto& rels = summary.Documents[i].Relations;
      ASSERT_EQ(rels.size(), refs.size());
      for (std::size_t k = 0; k < refs.size(); ++k) {
        const bool field = refs[k].Entry->El->Shape == schema::Shape::kField;
        EXPECT_EQ(rels[k].Type, refs[k].Name);
        // A field's path already ends in its own name, as in "grounded_in". A reference carried by
        // another entry needs the name added, giving "requires[document d].grounded_in".
        EXPECT_EQ(rels[k].From, field ? refs[k].Path : refs[k].Path + "." + refs[k].Name);
        EXPECT_EQ(rels[k].Line, refs[k].Ref->Pos.Line);
        const doc::Resolution res = r.Set.Resolve(&d, *refs[k].Ref);
        // Finding the document is not enough: article 5 fraction 3 reaches norm n, but Missing is
        // 1 because only fraction 2 exists, so the relation is unresolved.
        EXPECT_EQ(rels[k].Resolved, res.Target != nullptr && res.Missing < 0);
      }
    }
    // Without what the checks found, each reference is resolved again: the
    // same output.
    {
      Result again = Compile({});
      // Only Reached is exchanged, so r keeps its documents while lacking the recorded results.
      // The second swap puts them back before the text output is compared.
      std::swap(again.Reached, r.Reached);
      std::ostringstream resolved;
      WriteDescribeJson(r, resolved);
      EXPECT_EQ(resolved.str(), json.str());
      std::swap(again.Reached, r.Reached);
    }
    WriteDescribeText(r, text);
    Describe(r).WriteText(wholeText);
    EXPECT_EQ(text.str(), wholeText.str());
  }
}

}  // namespace
}  // namespace quarvel::compile
