/*
 * Answers a completion request: the cursor is located in the text, the language layer gives the
 * candidates and the bytes they replace, and each becomes a protocol item with a text edit.
 */
#include "lang/complete.h"
#include "lsp/context.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The CompletionItemKind of a candidate.
int KindOf(lang::Candidate::Sort s) {
  using Sort = lang::Candidate::Sort;
  switch (s) {
    case Sort::kField: return 5;
    case Sort::kKind: return 7;
    case Sort::kBlock: return 9;
    case Sort::kItem:
    case Sort::kOption: return 10;
    case Sort::kItemID: return 12;  // Value
    case Sort::kKeyword: return 14;
    case Sort::kReference:
    case Sort::kPart: return 18;
    case Sort::kEnumValue: return 20;
  }
  // Text, for a value that no case above names.
  return 1;
}

}  // namespace

Json Completion(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  // A bare array is a valid reply too, here for a file whose text is not known.
  if (!text) return Json::array();
  const Lines lines = v.LinesOf(name);
  const Place place = Locate(v.R, name, *text, lines, p, v.Enc);
  lang::Completions c = lang::Complete(v.R, place);
  // One range serves all candidates, since they replace the same bytes.
  const Json range = ToJson(Range{lines.At(c.Begin, v.Enc), lines.At(c.End, v.Enc)});
  Json list = Json::array();
  for (lang::Candidate& it : c.Items) {
    Json j = Json::object();
    // Copied, because the label itself may be moved into the edit below.
    j["label"] = it.Label;
    j["kind"] = KindOf(it.Of);
    if (!it.Detail.empty()) j["detail"] = std::move(it.Detail);
    Json edit = Json::object();
    edit["range"] = range;
    edit["newText"] = it.Insert.empty() ? std::move(it.Label) : std::move(it.Insert);
    j["textEdit"] = std::move(edit);
    // The typed word with its quote filters the list as the label would.
    if (!it.Insert.empty() && it.Insert != j["label"].get<std::string>()) j["filterText"] = j["textEdit"]["newText"];
    list.push_back(std::move(j));
  }
  Json r = Json::object();
  // Tells the client that it may narrow this list itself as the user types on.
  r["isIncomplete"] = false;
  r["items"] = std::move(list);
  return r;
}

}  // namespace quarvel::lsp
