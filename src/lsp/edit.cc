#include "lsp/edit.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace quarvel::lsp {

EditBuffer::EditBuffer(std::string text, Encoding e) : buf_(std::move(text)), enc_(e) {
  // The gap starts at the front, empty.
  gs_ = ge_ = 0;
}

void EditBuffer::push(char c) {
  if (gs_ == ge_) {
    // Grow the gap by half the text, so pushes cost constant time amortized.
    const std::size_t grow = std::max<std::size_t>(64, size() / 2);
    buf_.insert(gs_, grow, '\0');
    ge_ += grow;
  }
  if (before() == '\r' && c != '\n') ++breaks_;  // the CR before stands alone
  if (c == '\n') ++breaks_;
  buf_[gs_++] = c;
}

void EditBuffer::pop() {
  const char c = buf_[--gs_];
  if (c == '\n') --breaks_;
  if (before() == '\r' && c != '\n') --breaks_;  // the CR before it stood alone
}

void EditBuffer::forward() {
  const char c = buf_[ge_++];
  if (before() == '\r' && c != '\n') ++breaks_;
  if (c == '\n') ++breaks_;
  buf_[gs_++] = c;
}

void EditBuffer::backward() {
  const char c = buf_[--gs_];
  if (c == '\n') --breaks_;
  if (before() == '\r' && c != '\n') --breaks_;
  buf_[--ge_] = c;
}

void EditBuffer::moveTo(Position p) {
  const std::int64_t target = std::max<std::int64_t>(p.Line, 0);
  if (p.Line < 0) {
    while (gs_ > 0) backward();
    col_ = 0;
    return;
  }
  if (line() < target) {
    while (line() < target && ge_ < buf_.size()) forward();
    if (line() < target) {  // past the last line: the end of the text
      col_ = -1;
      return;
    }
    col_ = 0;
  } else if (line() > target || col_ < 0 || (before() == '\r' && after() == '\n')) {
    while (line() > target || !atLineStart()) backward();
    col_ = 0;
  }
  // On the line: to the character, back or forward from where the gap is.
  const std::int64_t units = std::max<std::int64_t>(p.Character, 0);
  while (col_ > units && !atLineStart()) {
    // The character that ends at the gap: the valid sequence of up to four
    // bytes that ends there, else the one byte (as decoding forward splits).
    std::size_t n = 1;
    for (std::size_t k = 2; k <= 4 && k <= gs_; ++k) {
      const auto b = static_cast<unsigned char>(buf_[gs_ - k + 1]);
      if ((b & 0xC0) != 0x80) break;  // not a continuation byte: no longer sequence
      const base::Rune r = base::DecodeRune(std::string_view(buf_).substr(0, gs_), gs_ - k);
      if (r.size == k) {
        n = k;
        break;
      }
    }
    col_ -= UnitsOf(std::string_view(buf_).substr(gs_ - n, n), enc_);
    for (std::size_t k = 0; k < n; ++k) backward();
  }
  while (!atLineEnd()) {
    const std::string_view rest = std::string_view(buf_).substr(ge_);
    const base::Rune r = static_cast<unsigned char>(rest[0]) < 0x80 ? base::Rune{static_cast<char32_t>(rest[0]), 1}
                                                                      : base::DecodeRune(rest, 0);
    const std::int64_t w = UnitsOf(rest.substr(0, r.size), enc_);
    if (col_ + w > units) break;  // inside the character: its start
    col_ += w;
    for (std::size_t k = 0; k < r.size; ++k) forward();
  }
}

void EditBuffer::Replace(Position start, Position end, std::string_view with) {
  moveTo(start);
  const std::size_t from = gs_;
  const std::int64_t col = col_;
  moveTo(end);
  if (gs_ > from) {
    while (gs_ > from) pop();
  } else {
    while (gs_ < from) forward();
  }
  // The column stays known when nothing before the gap can read otherwise
  // now: ASCII without line breaks cannot join a character or a line break
  // to its neighbours; nothing at all can, unless the bytes either side do.
  bool plain = col >= 0;
  for (const char c : with) plain &= static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n';
  if (with.empty() && ((after() >= 0x80 && after() < 0xC0) || (before() == '\r' && after() == '\n'))) plain = false;
  for (const char c : with) push(c);
  col_ = plain ? col + static_cast<std::int64_t>(with.size()) : -1;
}

std::string EditBuffer::Take() {
  buf_.erase(gs_, ge_ - gs_);
  gs_ = ge_ = 0;
  breaks_ = 0;
  col_ = 0;
  return std::move(buf_);
}

}  // namespace quarvel::lsp
