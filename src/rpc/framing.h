#ifndef QUARVEL_RPC_FRAMING_H_
#define QUARVEL_RPC_FRAMING_H_

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quarvel::rpc {

// A body may take this many bytes; a larger one is skipped and reported.
inline constexpr std::size_t kMaxBody = 256u << 20;
// A header line may take this many bytes; the rest of a longer one is skipped.
inline constexpr std::size_t kMaxHeaderLine = 64u << 10;

// What one read from the stream gave.
struct Frame {
  enum class Kind {
    kBody,       // Body holds one message's bytes
    kBadHeader,  // a frame that holds no message (a header block without a usable
                 // Content-Length, a body over kMaxBody): answered, and reading goes on
    kEnd,        // the stream ended (a truncated message counts as the end)
    kBroken,     // the stream cannot be read on (a read error, a line over its limit)
  };
  Kind Kind = Kind::kEnd;
  std::string_view Body;  // valid until the reader's next read
  std::string Problem;    // for kBadHeader and kBroken: what was wrong
};

// The messages of one stream, one frame at a time: what both servers read,
// whatever their framing.
class Reader {
 public:
  virtual ~Reader() = default;
  // Blocks for the next frame.
  virtual Frame Next() = 0;
  // Whether a read would find input without waiting.
  virtual bool Ready() const = 0;
};

// Reads "Content-Length: N" framed messages (header lines ending in CRLF, a
// bare LF accepted, then an empty line, then N bytes), as the language
// server protocol frames them. Other headers are ignored. A header block
// that lacks Content-Length is reported and reading goes on after it; a line
// that holds "Content-Length:" after other bytes (a body that was too short
// run into the next header) starts a header there, so one broken message
// never loses the ones after it.
class FramedReader final : public Reader {
 public:
  // fd, when not -1, is the descriptor behind in: Ready polls it too.
  explicit FramedReader(std::istream& in, int fd = -1) : in_(in), fd_(fd) {}

  Frame Next() override;

  // Bytes buffered in the stream, or readable on the descriptor.
  bool Ready() const override;

 private:
  // One header line without its line end; nullopt at the end of input.
  std::optional<std::string> line();

  std::istream& in_;
  int fd_;
  std::string body_;  // the last frame's
};

// Writes one framed message and flushes; false when the stream failed.
bool Write(std::ostream& out, std::string_view body);

}  // namespace quarvel::rpc

#endif
