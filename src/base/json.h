#ifndef QUARVEL_BASE_JSON_H_
#define QUARVEL_BASE_JSON_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::base {

// Objects keep their members in insertion order: records insert their fields
// in declaration order, and maps insert their keys in ascending byte order.
using Json = nlohmann::ordered_json;

// How JsonWriter lays out and escapes its text. Whatever the style, strings
// are written as nlohmann's dump writes them without ensure_ascii (non-ASCII
// as UTF-8, invalid bytes as U+FFFD), plus the escapes chosen here.
struct JsonStyle {
  bool Indent = false;            // two spaces a level, ": " after keys; else compact
  bool EscapeHtml = false;        // "<", ">", "&" as \u003c \u003e \u0026
  bool EscapeSeparators = false;  // U+2028, U+2029 as \u2028 \u2029
  bool FinalNewline = false;      // a line end after the value
};

// The command line's form: indented, "<", ">" and "&" as they are, and a
// final newline.
inline constexpr JsonStyle kIndentedStyle{.Indent = true, .FinalNewline = true};
// The MCP form: compact, with "<", ">", "&", U+2028 and U+2029 escaped.
inline constexpr JsonStyle kCompactStyle{.EscapeHtml = true, .EscapeSeparators = true};

// Writes one JSON value piece by piece, byte for byte what nlohmann's dump
// writes for the same tree in that style, without building the tree. Calls
// must form one well-formed value: inside an object, Key before each member
// value. With a sink, the text goes to it in chunks as it grows (write
// errors are the stream's to report); without one, Finish returns it.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style, std::ostream* sink = nullptr)
      : style_(style), sink_(sink), lineEnd_(lineEndAt(0)) {}
  // Without a sink, writing into buffer after its first `kept` bytes (the
  // rest emptied; its capacity is kept) the value as it stands depth levels
  // deep in an indented enclosing value: every line after the first shifted
  // right by depth levels. Finish returns the buffer, kept bytes first.
  JsonWriter(JsonStyle style, std::string buffer, std::size_t depth, std::size_t kept = 0)
      : style_(style), sink_(nullptr), out_(std::move(buffer)), used_(std::min(kept, out_.size())), depth_(depth),
        lineEnd_(lineEndAt(0)) {
    useCapacity();
  }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }
  void Key(std::string_view key);

  void String(std::string_view s);
  // Key(key), then String(value): a record's text member in one step.
  void Member(std::string_view key, std::string_view value);
  // One string written in pieces, for text made as it is written (such as
  // another writer's output): BeginString, any number of StringPiece calls,
  // EndString write what String would write for the pieces joined, provided
  // no piece ends inside a UTF-8 sequence.
  void BeginString();
  void StringPiece(std::string_view piece);
  void EndString();
  void Int(std::int64_t n);
  void Uint(std::uint64_t n);
  void Bool(bool b);
  void Null();
  // A whole tree at this place, walked without recursion, so that values of
  // any depth can be written.
  void Value(const Json& v);

  // Ends the value, with the final newline when the style asks for one.
  // With a sink, gives it the rest of the text and returns ""; without one,
  // returns the whole text.
  std::string Finish();

 private:
  void beforeValue();
  // The separator before a value or a key where the open container needs
  // one (its count of members is taken), then capacity for n bytes: returns
  // where they go, leaving used_ to the caller.
  char* valueAt(std::size_t n);
  char* separated(std::size_t n);  // inside a container, not after a key
  char* separatedLong(std::size_t n, bool later);  // the same for a deep level
  void open(char c);
  void close(char c);
  void newline(std::size_t depth);
  void escaped(std::string_view s);
  void escapedBody(std::string_view s);  // without the quotes
  // Copies s to o (capacity for s.size() bytes) when it needs no escape, and
  // says whether it did; with less setting up than escapedBody.
  bool copyPlain(char* o, std::string_view s) const;
  static void scalar(const Json& v, std::string& out);  // appends what nlohmann writes
  void spill();
  void write();  // gives the text so far to the sink
  // The bytes of the line end before a member inside `open` containers: a
  // newline and the indentation, or none in the compact style.
  std::size_t lineEndAt(std::size_t open) const { return style_.Indent ? 1 + 2 * (open + depth_) : 0; }
  // At least n bytes to write at out_.data() + used_.
  char* space(std::size_t n) {
    if (out_.size() - used_ < n) [[unlikely]]
      grow(n);
    return out_.data() + used_;
  }
  void grow(std::size_t n);
  void useCapacity();  // makes all of out_'s capacity usable, without filling it
  void put(std::string_view s) {
    char* o = space(s.size());
    for (char c : s) *o++ = c;  // short texts: a loop costs less than a call
    used_ += s.size();
  }
  void put(char c) {
    *space(1) = c;
    ++used_;
  }

  JsonStyle style_;
  std::ostream* sink_;
  std::string out_;       // the text in [0, used_), then capacity made for more
  std::size_t used_ = 0;
  std::vector<std::size_t> stack_;  // members written so far in each open container
  std::size_t depth_ = 0;           // levels the whole value is shifted right
  std::size_t lineEnd_ = 0;         // lineEndAt(stack_.size())
  bool afterKey_ = false;
};

// Builds the tree that the same calls on a JsonWriter would write, for
// callers that need a value to combine or inspect: a record written once
// as a template over the two serves both. Value copies its argument, which
// recurses on its depth: only for values of a fixed depth.
class JsonBuilder {
 public:
  JsonBuilder() = default;
  JsonBuilder(const JsonBuilder&) = delete;
  JsonBuilder& operator=(const JsonBuilder&) = delete;

  void BeginObject() { stack_.push_back(put(Json::object())); }
  void EndObject() { stack_.pop_back(); }
  void BeginArray() { stack_.push_back(put(Json::array())); }
  void EndArray() { stack_.pop_back(); }
  void Key(std::string_view key) { key_.assign(key); }

  void String(std::string_view s) { put(Json(std::string(s))); }
  void Member(std::string_view key, std::string_view value) {
    Key(key);
    String(value);
  }
  void Int(std::int64_t n) { put(Json(n)); }
  void Uint(std::uint64_t n) { put(Json(n)); }
  void Bool(bool b) { put(Json(b)); }
  void Null() { put(Json(nullptr)); }
  void Value(const Json& v) { put(Json(v)); }

  Json Finish() { return std::move(root_); }

 private:
  // Places v in the open container (under the last key in an object), or as
  // the root. Only the innermost open container ever grows, so the pointers
  // to the ones around it stay valid.
  Json* put(Json v);

  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
};

// Both forms write exactly what nlohmann's dump writes, without recursing
// on the nesting of the value, so that values of any depth can be written.

// kIndentedStyle: the command line's form.
std::string JsonIndented(const Json& v);

// kCompactStyle: the MCP form; no final newline.
std::string JsonCompact(const Json& v);

// Writes JsonIndented(v); write errors are the stream's to report.
void WriteJson(std::ostream& out, const Json& v);

}  // namespace quarvel::base

#endif
