#ifndef QUARVEL_RPC_JSON_H_
#define QUARVEL_RPC_JSON_H_

// The server's JSON reader. Requests are read without building a tree: a line
// is validated once, then its members are visited as raw text spans, so that
// an id can be echoed byte for byte, repeated members are seen in input order
// (the last one wins) and nothing recurses on the nesting of the input.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::rpc::json {

// Arrays and objects may nest this deep; deeper input is not accepted.
inline constexpr int kMaxDepth = 10000;

enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

// Whether text nests arrays and objects deeper than max_depth, found by
// counting brackets outside strings, for any text (valid JSON or not): a
// server refuses such a message before a parser that recurses reads it.
bool Deeper(std::string_view text, int max_depth);

// True when text is exactly one JSON value (RFC 8259), with optional JSON
// white space around it, nested at most max_depth arrays and objects deep.
// Strings may hold any byte from 0x20 up; the caller sees to UTF-8.
bool Valid(std::string_view text, int max_depth = kMaxDepth);

// Where the larger values near the top of one text end, noted by Read so that
// visiting members and elements jumps over them instead of scanning them
// again: a file's content sits five levels deep in a tool call and would
// otherwise be passed over once per level. Reusable from text to text.
class Index {
 public:
  // One past the last byte of the value whose first byte is at p, when the
  // last Read noted it; else null.
  const char* End(const char* p) const;

 private:
  friend class reader;
  const char* base_ = nullptr;       // the text read, or null when nothing is noted
  std::vector<std::uint32_t> starts_;  // offsets of noted values, ascending
  std::vector<std::uint32_t> ends_;    // one past each one's last byte
  std::vector<char> open_;           // Read's stack, kept for the next text
};

enum class Verdict { kValid, kInvalid, kBadUtf8 };

// Valid(text, max_depth), and for a valid text its index. With check_utf8
// the strings' bytes are checked too: kBadUtf8 when a string holds a
// sequence that is not UTF-8 before anything invalid was met (the text is
// then read no further). Bytes outside strings are ASCII in any valid text,
// so kValid with check_utf8 means the whole text is valid UTF-8.
Verdict Read(std::string_view text, Index& index, bool check_utf8, int max_depth = kMaxDepth);

// The rest take the raw text of one value from input that Valid accepted,
// without white space around it.

Type TypeOf(std::string_view raw);

// How a value of the type is named in messages: "a string", "an object"...
std::string_view TypeName(Type t);

// The text of a string value, escapes decoded; a lone surrogate becomes
// U+FFFD.
std::string Unquote(std::string_view raw);

// The members of an object in input order, repeated keys included. index,
// when given, is that of the text the object lies in (from Read).
class Members {
 public:
  explicit Members(std::string_view object, const Index* index = nullptr) : s_(object), pos_(1), index_(index) {}
  // The next member's decoded key and raw value; false after the last.
  bool Next(std::string& key, std::string_view& value);

 private:
  std::string_view s_;
  std::size_t pos_;
  const Index* index_;
};

// The elements of an array in order.
class Elements {
 public:
  explicit Elements(std::string_view array, const Index* index = nullptr) : s_(array), pos_(1), index_(index) {}
  bool Next(std::string_view& value);

 private:
  std::string_view s_;
  std::size_t pos_;
  const Index* index_;
};

// Whether a member key names the field `name` (lower-case ASCII), whatever
// the case of the key: ASCII letters fold, and so do U+017F (long s) and
// U+212A (Kelvin sign), the two characters that fold onto ASCII letters.
bool SameKey(std::string_view key, std::string_view name);

// The raw value as compact JSON: white space between tokens removed, and in
// strings "<", ">", "&", U+2028 and U+2029 written as \u003c \u003e \u0026
// \u2028 \u2029. Everything else is kept as written (escapes, number text).
std::string Compact(std::string_view raw);

}  // namespace quarvel::rpc::json

#endif
