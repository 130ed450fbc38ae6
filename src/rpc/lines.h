#ifndef QUARVEL_RPC_LINES_H_
#define QUARVEL_RPC_LINES_H_

#include <cstddef>
#include <expected>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/framing.h"

namespace quarvel::rpc {

// A line with its line end may take this many bytes.
inline constexpr std::size_t kMaxLine = 16 * 1024 * 1024;
inline constexpr std::size_t kFirstBuffer = 64 * 1024;

// Reads lines from a stream. A line ends at LF; a CR just before the LF is
// dropped; the last line may lack its LF. Only what the stream has ready is
// read, so a line is handed out as soon as its LF has arrived, without
// waiting for more input. The buffer starts at 64 KiB and doubles up to
// max_line; a line that does not fit (its bytes before the LF, CR included,
// reach max_line) is an error, and so is a failing stream: a read error is
// never taken for the end of input.
// As a Reader (the MCP server's framing, one message per line), a frame's
// body is a line, and a line over the limit or a failing stream is kBroken.
class LineReader final : public Reader {
 public:
  explicit LineReader(std::istream& in, std::size_t max_line = kMaxLine,
                      std::size_t first_buffer = kFirstBuffer);

  // The next line, valid until the next call; nullopt at the end of input.
  std::expected<std::optional<std::string_view>, std::string> Line();

  Frame Next() override;
  // Whether a whole line is buffered or the stream has bytes ready.
  bool Ready() const override;

  std::size_t BufferSize() const { return buf_.size(); }

 private:
  // Reads what the stream has ready (at least one byte) after end_, or marks
  // the end of input.
  std::expected<void, std::string> fill();

  std::istream& in_;
  std::size_t max_;
  std::vector<char> buf_;
  std::size_t start_ = 0;    // first byte of the current line
  std::size_t end_ = 0;      // end of the bytes read
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no LF
  bool eof_ = false;
  long long line_no_ = 0;
};

}  // namespace quarvel::rpc

#endif
