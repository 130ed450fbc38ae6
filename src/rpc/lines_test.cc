#include "rpc/lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quarvel::rpc {
namespace {

// Every line, or the error that ended the reading as the last entry.
std::vector<std::string> readAll(LineReader& r) {
  std::vector<std::string> out;
  for (;;) {
    auto next = r.Line();
    if (!next) {
      out.push_back("ERROR " + next.error());
      return out;
    }
    if (!*next) return out;
    out.emplace_back(**next);
  }
}

std::vector<std::string> readAll(const std::string& input, std::size_t max, std::size_t first) {
  std::istringstream in(input);
  LineReader r(in, max, first);
  return readAll(r);
}

TEST(LineReader, LineEnds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(readAll("a\nb\r\n\r\nc\rd\n\ne", kMaxLine, kFirstBuffer), (V{"a", "b", "", "c\rd", "", "e"}));
  EXPECT_EQ(readAll("last\r", kMaxLine, kFirstBuffer), (V{"last\r"}));
  EXPECT_EQ(readAll("", kMaxLine, kFirstBuffer), V{});
  EXPECT_EQ(readAll("\n", kMaxLine, kFirstBuffer), V{""});
}

TEST(LineReader, LimitCountsTheLineEnd) {
  const std::size_t max = 16;
  const std::string fits(max - 1, 'x');
  const std::string full(max, 'x');
  // The buffer starts small and doubles: lines that fit come out whole.
  EXPECT_EQ(readAll(fits + "\n" + "y\n", max, 4), (std::vector<std::string>{fits, "y"}));
  EXPECT_EQ(readAll(fits, max, 4), std::vector<std::string>{fits});
  EXPECT_EQ(readAll(std::string(max - 2, 'x') + "\r\n", max, 4),
            std::vector<std::string>{std::string(max - 2, 'x')});
  // A line whose bytes before the LF reach the limit is an error, with or
  // without its LF, after every line before it was handed out.
  for (const std::string& input : {"ok\n" + full + "\n" + "after\n", "ok\n" + full,
                                   "ok\n" + std::string(max - 1, 'x') + "\r\n"}) {
    auto got = readAll(input, max, 4);
    ASSERT_EQ(got.size(), 2u) << input;
    EXPECT_EQ(got[0], "ok");
    EXPECT_EQ(got[1], "ERROR input line 2 is too long: a line may take at most 16 bytes with its line end");
  }
}

TEST(LineReader, BufferDoublesUpToTheLimit) {
  std::istringstream in(std::string(100, 'x') + "\n");
  LineReader r(in, 1000, 8);
  EXPECT_EQ(r.BufferSize(), 8u);
  auto line = r.Line();
  ASSERT_TRUE(line && *line);
  EXPECT_EQ((*line)->size(), 100u);
  EXPECT_EQ(r.BufferSize(), 128u);
}

TEST(LineReader, RealLimitIs16MiB) {
  const std::string fits(kMaxLine - 1, 'x');
  std::istringstream in(fits + "\n" + fits + "x\n");
  LineReader r(in);
  auto first = r.Line();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->size(), kMaxLine - 1);
  EXPECT_EQ(r.BufferSize(), kMaxLine);
  EXPECT_FALSE(r.Line());
}

// A stream that hands out its input a few bytes per read, like a pipe.
class trickle : public std::streambuf {
 public:
  trickle(std::string data, std::size_t step) : data_(std::move(data)), step_(step) {}

 protected:
  int_type underflow() override {
    if (pos_ >= data_.size()) return traits_type::eof();
    const std::size_t n = std::min(step_, data_.size() - pos_);
    chunk_ = data_.substr(pos_, n);
    pos_ += n;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string data_, chunk_;
  std::size_t step_, pos_ = 0;
};

TEST(LineReader, PartialReads) {
  for (std::size_t step : {1, 2, 3, 7}) {
    trickle buf("one\r\ntwo\n\nthree", step);
    std::istream in(&buf);
    LineReader r(in, 8, 2);
    EXPECT_EQ(readAll(r), (std::vector<std::string>{"one", "two", "", "three"})) << step;
  }
}

}  // namespace
}  // namespace quarvel::rpc
