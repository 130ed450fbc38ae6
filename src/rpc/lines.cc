#include "rpc/lines.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/fs.h"

namespace quarvel::rpc {

LineReader::LineReader(std::istream& in, std::size_t max_line, std::size_t first_buffer)
    : in_(in), max_(max_line), buf_(std::min(first_buffer, max_line)) {}

std::expected<std::optional<std::string_view>, std::string> LineReader::Line() {
  for (;;) {
    const char* base = buf_.data();
    if (const void* lf = std::memchr(base + start_ + scanned_, '\n', end_ - start_ - scanned_)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
      std::size_t len = at - start_;
      if (len > 0 && base[at - 1] == '\r') --len;
      std::string_view line(base + start_, len);
      start_ = at + 1;
      scanned_ = 0;
      ++line_no_;
      return line;
    }
    scanned_ = end_ - start_;
    if (eof_) {
      if (start_ == end_) return std::nullopt;
      std::string_view line(base + start_, end_ - start_);
      start_ = end_;
      scanned_ = 0;
      ++line_no_;
      return line;
    }
    // More input is needed: keep the partial line at the front, grow the
    // buffer when the line fills it.
    if (start_ > 0) {
      std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (end_ == buf_.size()) {
      if (buf_.size() >= max_)
        return std::unexpected(fmt::format("input line {} is too long: a line may take at most {} bytes with its line end",
                                           line_no_ + 1, max_));
      buf_.resize(std::min(buf_.size() * 2, max_));
    }
    auto got = fill();
    if (!got) return std::unexpected(got.error());
  }
}

std::expected<void, std::string> LineReader::fill() {
  // A file stream's buffer throws when the system's read fails (as it does
  // on a folder, or on EIO); the stream's own state never shows it.
  try {
    std::streambuf* sb = in_.rdbuf();
    if (sb == nullptr || sb->sgetc() == std::char_traits<char>::eof()) {
      if (in_.bad()) return std::unexpected(std::string("reading the input failed"));
      eof_ = true;
      return {};
    }
    // sgetc has made at least one byte ready; take what is buffered.
    std::streamsize ready = sb->in_avail();
    const auto space = static_cast<std::streamsize>(buf_.size() - end_);
    ready = std::clamp<std::streamsize>(ready, 1, space);
    end_ += static_cast<std::size_t>(sb->sgetn(buf_.data() + end_, ready));
    return {};
  } catch (const std::ios_base::failure& e) {
    const std::error_code& code = e.code();
    if (code.category() == std::system_category() || code.category() == std::generic_category())
      return std::unexpected(base::OsError("read", "the input", code.value()));
    return std::unexpected(std::string("reading the input failed"));
  }
}

Frame LineReader::Next() {
  auto line = Line();
  if (!line) return Frame{Frame::Kind::kBroken, {}, std::move(line.error())};
  if (!*line) return Frame{};
  return Frame{Frame::Kind::kBody, **line, {}};
}

bool LineReader::Ready() const {
  return std::find(buf_.begin() + static_cast<std::ptrdiff_t>(start_ + scanned_),
                   buf_.begin() + static_cast<std::ptrdiff_t>(end_), '\n') != buf_.begin() + static_cast<std::ptrdiff_t>(end_) ||
         in_.rdbuf()->in_avail() > 0;
}

}  // namespace quarvel::rpc
