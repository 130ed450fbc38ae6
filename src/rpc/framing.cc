#include "rpc/framing.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace quarvel::rpc {

namespace {

constexpr std::string_view kLengthHeader = "content-length:";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where "Content-Length:" starts in s, in any case, or npos.
std::size_t FindLengthHeader(std::string_view s) {
  auto it = std::search(s.begin(), s.end(), kLengthHeader.begin(), kLengthHeader.end(),
                        [](char a, char b) { return Lower(a) == b; });
  return it == s.end() ? std::string_view::npos : static_cast<std::size_t>(it - s.begin());
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> FramedReader::line() {
  std::streambuf* buf = in_.rdbuf();
  std::string out;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (out.empty()) return std::nullopt;
      break;
    }
    if (c == '\n') break;
    // The rest of an over-long line is dropped: the line is broken anyway,
    // and its bytes are never held.
    if (out.size() < kMaxHeaderLine) out += static_cast<char>(c);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

Frame FramedReader::Next() {
  // A length and whether one was read (not std::optional: GCC 12 warns
  // falsely about reading it).
  std::size_t length = 0;
  bool known = false;
  std::string problem;
  bool any = false;
  for (;;) {
    std::optional<std::string> l = line();
    if (!l) return Frame{};
    if (l->empty()) {
      if (!any) continue;  // blank lines between messages
      break;
    }
    any = true;
    std::string_view v = *l;
    if (const std::size_t at = FindLengthHeader(v); at != std::string_view::npos) {
      std::string_view n = Trim(v.substr(at + kLengthHeader.size()));
      std::size_t got = 0;
      auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), got);
      if (ec == std::errc() && end == n.data() + n.size() && !n.empty()) {
        length = got;
        known = true;
        problem.clear();
      } else if (ec == std::errc::result_out_of_range) {
        length = kMaxBody + 1;
        known = true;
      } else {
        known = false;
        problem = "Content-Length is not a number";
      }
      continue;
    }
    if (v.find(':') == std::string_view::npos && problem.empty()) problem = "malformed header line";
  }
  if (!known) return Frame{Frame::Kind::kBadHeader, {}, problem.empty() ? "missing Content-Length" : problem};
  if (length > kMaxBody) {
    // Skipped in chunks, never held.
    char sink[1 << 14];
    std::size_t left = length;
    while (left > 0) {
      const std::streamsize want = static_cast<std::streamsize>(std::min(left, sizeof sink));
      const std::streamsize got = in_.rdbuf()->sgetn(sink, want);
      if (got <= 0) return Frame{};
      left -= static_cast<std::size_t>(got);
    }
    return Frame{Frame::Kind::kBadHeader, {}, "message body over 256 MiB"};
  }
  // Grown as bytes arrive: a header that claims more than the stream holds
  // costs no more than what was sent.
  // A large body's room is given back rather than kept for the next.
  if (body_.capacity() > (1u << 20)) {
    std::string().swap(body_);
  } else {
    body_.clear();
  }
  char chunk[1 << 16];
  while (body_.size() < length) {
    const std::size_t want = std::min(length - body_.size(), sizeof chunk);
    const std::streamsize got = in_.rdbuf()->sgetn(chunk, static_cast<std::streamsize>(want));
    if (got <= 0) return Frame{};
    body_.append(chunk, static_cast<std::size_t>(got));
  }
  return Frame{Frame::Kind::kBody, body_, {}};
}

bool FramedReader::Ready() const {
  if (in_.rdbuf()->in_avail() > 0) return true;
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool Write(std::ostream& out, std::string_view body) {
  std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace quarvel::rpc
