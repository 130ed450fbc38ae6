// The server's JSON reader and the tool-argument decoding. Where the input is
// valid UTF-8, json::Valid agrees with nlohmann's parser, and the reader's
// view of the value (types, members with the last of repeated keys winning,
// elements, string contents) is the parser's. Decoding the value as tool
// arguments never fails other than with a message, and the sources it gives
// follow the naming and size rules.
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "fuzz.h"
#include "rpc/json.h"
#include "mcp/tools.h"

using namespace quarvel;
namespace json = rpc::json;

namespace {

std::string_view TrimJsonSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Whether text holds a \u escape of a surrogate (D800 to DFFF).
bool HasSurrogateEscape(std::string_view s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    if (s[i + 1] == 'u' && (s[i + 2] == 'd' || s[i + 2] == 'D') && i + 3 < s.size() &&
        std::string_view("89abcdefABCDEF").find(s[i + 3]) != std::string_view::npos)
      return true;
    ++i;  // an escaped character, such as a second backslash
  }
  return false;
}

// Walks both views of one value side by side, without recursion.
void Compare(std::string_view raw, const nlohmann::json& want) {
  std::vector<std::pair<std::string_view, const nlohmann::json*>> stack{{raw, &want}};
  while (!stack.empty()) {
    auto [r, j] = stack.back();
    stack.pop_back();
    switch (json::TypeOf(r)) {
      case json::Type::kNull: FUZZ_CHECK(j->is_null()); break;
      case json::Type::kBool: FUZZ_CHECK(j->is_boolean() && (r == "true") == j->get<bool>()); break;
      case json::Type::kNumber: FUZZ_CHECK(j->is_number()); break;
      case json::Type::kString: FUZZ_CHECK(j->is_string() && json::Unquote(r) == j->get<std::string>()); break;
      case json::Type::kArray: {
        FUZZ_CHECK(j->is_array());
        json::Elements e(r);
        std::string_view v;
        std::size_t i = 0;
        while (e.Next(v)) {
          FUZZ_CHECK(i < j->size());
          stack.emplace_back(v, &(*j)[i++]);
        }
        FUZZ_CHECK(i == j->size());
        break;
      }
      case json::Type::kObject: {
        FUZZ_CHECK(j->is_object());
        std::map<std::string, std::string_view> last;
        json::Members m(r);
        std::string key;
        std::string_view v;
        while (m.Next(key, v)) last[key] = v;
        FUZZ_CHECK(last.size() == j->size());
        for (const auto& [k, v2] : last) {
          auto it = j->find(k);
          FUZZ_CHECK(it != j->end());
          stack.emplace_back(v2, &*it);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzBytes(data, size);
  const bool valid = json::Valid(text);
  // nlohmann takes a NUL byte for the end of the input, which the reader
  // rightly refuses; such inputs are not compared.
  if (base::IsValidUtf8(text) && text.find('\0') == std::string_view::npos) {
    // nlohmann refuses a \u escape of a lone surrogate, which the reader
    // takes as U+FFFD.
    nlohmann::json parsed;
    std::string why;  // nlohmann's reason for refusing the text
    try {
      parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      why = e.what();
      parsed = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    // nlohmann also refuses numbers beyond the range of a double, which the
    // JSON grammar allows and the reader accepts.
    if (valid && parsed.is_discarded())
      FUZZ_CHECK(HasSurrogateEscape(text) || why.find("number overflow") != std::string::npos);
    else
      FUZZ_CHECK(valid == !parsed.is_discarded());
    if (valid && !parsed.is_discarded()) Compare(TrimJsonSpace(text), parsed);
  }
  if (!valid) return 0;

  auto args = mcp::decodeToolArgs(TrimJsonSpace(text));
  if (!args) {
    FUZZ_CHECK(!args.error().empty());
    return 0;
  }
  const std::size_t files = args->Files.size();
  std::size_t total = 0;
  for (const mcp::fileArg& f : args->Files) total += f.Content.size();
  auto sources = args->sources();
  if (!sources) {
    FUZZ_CHECK(files == 0 || total > mcp::kMaxFileBytes);
    return 0;
  }
  FUZZ_CHECK(sources->size() == files && total <= mcp::kMaxFileBytes);
  for (const compile::Source& s : *sources) {
    FUZZ_CHECK(!s.Name.empty());
    FUZZ_CHECK(base::TrimSpace(s.Name) == s.Name);
  }
  return 0;
}
