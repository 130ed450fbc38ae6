#ifndef QUARVEL_LSP_FRAMING_H_
#define QUARVEL_LSP_FRAMING_H_

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quarvel::lsp {

// A body may take this many bytes; a larger one is skipped and reported.
inline constexpr std::size_t kMaxBody = 256u << 20;
// A header line may take this many bytes; the rest of a longer one is skipped.
inline constexpr std::size_t kMaxHeaderLine = 64u << 10;

// What one read from the stream gave.
struct Frame {
  enum class Kind {
    kBody,       // Body holds one message's bytes
    kBadHeader,  // a header block without a usable Content-Length, or a body over kMaxBody
    kEnd,        // the stream ended (a truncated message counts as the end)
  };
  Kind Kind = Kind::kEnd;
  std::string Body;
  std::string Problem;  // for kBadHeader: what was wrong, for the error reply
};

// Reads "Content-Length: N" framed messages (header lines ending in CRLF, a
// bare LF accepted, then an empty line, then N bytes). Other headers are
// ignored. A header block that lacks Content-Length is reported and reading
// goes on after it; a line that holds "Content-Length:" after other bytes
// (a body that was too short run into the next header) starts a header
// there, so one broken message never loses the ones after it.
class Reader {
 public:
  // fd, when not -1, is the descriptor behind in: Ready polls it too.
  explicit Reader(std::istream& in, int fd = -1) : in_(in), fd_(fd) {}

  // Blocks for the next frame.
  Frame Next();

  // Whether a read would find input without waiting: bytes buffered in the
  // stream, or readable on the descriptor.
  bool Ready() const;

 private:
  // One header line without its line end; nullopt at the end of input.
  std::optional<std::string> line();

  std::istream& in_;
  int fd_;
};

// Writes one framed message and flushes; false when the stream failed.
bool Write(std::ostream& out, std::string_view body);

}  // namespace quarvel::lsp

#endif
