// A line diff by Myers' O(ND) algorithm in linear space (the middle snake,
// divide and conquer), with its work bounded so that any two texts diff in
// time near linear in their lines (exact where few edits are needed),
// written as a unified diff.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "format/format.h"

namespace quarvel::format {

namespace {

// A file name as a diff header holds it: patch reads a plain name up to the
// first tab or, without one, up to the first blank; a quoted name is read
// with C escapes.
std::string HeaderName(std::string_view name) {
  const bool special = std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '"' || c == '\\';
  });
  if (!special) {
    std::string plain(name);
    if (plain.find(' ') != std::string::npos) plain += '\t';
    return plain;
  }
  std::string quoted = "\"";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      default:
        if (u < 0x20 || u == 0x7f) quoted += fmt::format("\\{:03o}", u);
        else quoted += c;
    }
  }
  return quoted + '"';
}

constexpr int kContext = 3;

// Lines with their line feed, so that a last line without one differs from
// the same text with one.
std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t nl = s.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

enum class Op { kEqual, kDelete, kInsert };

struct Point {
  int x, y;
};

// Each search for a middle snake gives up past this many edits, and splits
// the box at the point furthest from its corners found so far instead: the
// script stays exact wherever it needs no more edits than twice this.
constexpr int kCostLimit = 256;

// Steps of search (diagonals tried and lines compared) that a diff may take:
// a floor that every small diff stays well within, and a share per line.
// Past them, what is left of each box is written as lines removed and lines
// added, between the lines it starts and ends with in common.
constexpr long kBudgetFloor = 1L << 22;
constexpr long kBudgetPerLine = 4L * kCostLimit;

class Myers {
 public:
  Myers(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, long budget)
      : a_(a), b_(b), budget_(budget) {}

  // The edit script: one entry per line of a (kEqual or kDelete) and of b (kInsert).
  std::vector<Op> Script() {
    std::vector<Op> ops;
    find(Box{0, 0, static_cast<int>(a_.size()), static_cast<int>(b_.size())}, ops);
    return ops;
  }

 private:
  struct Box {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    int size() const { return width() + height(); }
    int delta() const { return width() - height(); }
  };

  bool eq(int x, int y) const { return a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)]; }

  void diagonal(int& x, int& y, int x2, int y2, std::vector<Op>& ops) const {
    while (x < x2 && y < y2 && eq(x, y)) ops.push_back(Op::kEqual), ++x, ++y;
  }

  // The ops from start to finish, which a snake joins: equal lines, at most
  // one edit, equal lines.
  void segment(Point start, Point finish, std::vector<Op>& ops) const {
    int x = start.x, y = start.y;
    diagonal(x, y, finish.x, finish.y, ops);
    if (finish.x - x < finish.y - y) {
      ops.push_back(Op::kInsert), ++y;
    } else if (finish.x - x > finish.y - y) {
      ops.push_back(Op::kDelete), ++x;
    }
    diagonal(x, y, finish.x, finish.y, ops);
  }

  // The box's lines removed and added, after and before the lines it starts
  // and ends with in common: what is left once the budget is spent.
  void coarse(const Box& box, std::vector<Op>& ops) const {
    int x = box.left, y = box.top;
    diagonal(x, y, box.right, box.bottom, ops);
    int tail = 0;
    while (x < box.right - tail && y < box.bottom - tail && eq(box.right - 1 - tail, box.bottom - 1 - tail)) ++tail;
    ops.insert(ops.end(), static_cast<std::size_t>(box.right - tail - x), Op::kDelete);
    ops.insert(ops.end(), static_cast<std::size_t>(box.bottom - tail - y), Op::kInsert);
    ops.insert(ops.end(), static_cast<std::size_t>(tail), Op::kEqual);
  }

  // Appends the ops of an edit path through the box. What follows the
  // middle snake is taken in the same loop, so that only what comes before
  // it deepens the recursion.
  void find(Box box, std::vector<Op>& ops) {
    while (box.size() > 0) {
      if (box.width() == 0 || box.height() == 0 || budget_ <= 0) {
        if (box.width() == 0 || box.height() == 0) {
          ops.insert(ops.end(), static_cast<std::size_t>(box.width()), Op::kDelete);
          ops.insert(ops.end(), static_cast<std::size_t>(box.height()), Op::kInsert);
        } else {
          coarse(box, ops);
        }
        return;
      }
      std::optional<std::pair<Point, Point>> snake = middle(box);
      if (!snake) {
        coarse(box, ops);
        return;
      }
      auto [start, finish] = *snake;
      find(Box{box.left, box.top, start.x, start.y}, ops);
      segment(start, finish, ops);
      box = Box{finish.x, finish.y, box.right, box.bottom};
    }
  }

  // The middle snake of a box with both sides non-empty; past kCostLimit
  // edits or the budget, a point to split it at (as a snake of no length),
  // or nothing when no point short of the corners was reached.
  std::optional<std::pair<Point, Point>> middle(const Box& box) {
    const int max = (box.size() + 1) / 2;
    // d stops at kCostLimit, and the diagonals tried with it.
    const int reach = std::min(max, kCostLimit);
    const int off = off_ = reach + 1;
    vf_.assign(static_cast<std::size_t>(2 * reach + 3), 0);
    vb_.assign(static_cast<std::size_t>(2 * reach + 3), 0);
    auto f = [&](int k) -> int& { return vf_[static_cast<std::size_t>(k + off)]; };
    auto b = [&](int c) -> int& { return vb_[static_cast<std::size_t>(c + off)]; };
    f(1) = box.left;
    b(1) = box.bottom;
    const int delta = box.delta();
    const bool odd = (delta & 1) != 0;
    for (int d = 0; d <= max; ++d) {
      for (int k = d; k >= -d; k -= 2) {  // forwards
        const int c = k - delta;
        int x, px;
        if (k == -d || (k != d && f(k - 1) < f(k + 1))) {
          px = x = f(k + 1);
        } else {
          px = f(k - 1);
          x = px + 1;
        }
        int y = box.top + (x - box.left) - k;
        const int py = (d == 0 || x != px) ? y : y - 1;
        const int from = x;
        while (x < box.right && y < box.bottom && eq(x, y)) ++x, ++y;
        budget_ -= 1 + (x - from);
        f(k) = x;
        if (odd && c >= -(d - 1) && c <= d - 1 && y >= b(c)) return std::pair{Point{px, py}, Point{x, y}};
      }
      for (int c = d; c >= -d; c -= 2) {  // backwards
        const int k = c + delta;
        int y, py;
        if (c == -d || (c != d && b(c - 1) > b(c + 1))) {
          py = y = b(c + 1);
        } else {
          py = b(c - 1);
          y = py - 1;
        }
        int x = box.left + (y - box.top) + k;
        const int px = (d == 0 || y != py) ? x : x + 1;
        const int from = y;
        while (x > box.left && y > box.top && eq(x - 1, y - 1)) --x, --y;
        budget_ -= 1 + (from - y);
        b(c) = y;
        if (!odd && k >= -d && k <= d && x <= f(k)) return std::pair{Point{x, y}, Point{px, py}};
      }
      if (d >= kCostLimit || budget_ <= 0) return split(box, d);
    }
    return std::nullopt;  // not reached: the snakes meet by d = max
  }

  // After d rounds of middle: the point inside the box that is furthest
  // from the corner its search started at, forwards or backwards.
  std::optional<std::pair<Point, Point>> split(const Box& box, int d) {
    const int delta = box.delta();
    auto inside = [&](int x, int y) { return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom; };
    std::optional<Point> best;
    int most = 0;
    for (int k = d; k >= -d; k -= 2) {
      const int x = vf_[static_cast<std::size_t>(k + off_)];
      const int y = box.top + (x - box.left) - k;
      const int gone = (x - box.left) + (y - box.top);
      if (inside(x, y) && gone > most && gone < box.size()) best = Point{x, y}, most = gone;
    }
    for (int c = d; c >= -d; c -= 2) {
      const int y = vb_[static_cast<std::size_t>(c + off_)];
      const int x = box.left + (y - box.top) + c + delta;
      const int gone = (box.right - x) + (box.bottom - y);
      if (inside(x, y) && gone > most && gone < box.size()) best = Point{x, y}, most = gone;
    }
    if (!best) return std::nullopt;
    return std::pair{*best, *best};
  }

  const std::vector<std::string_view>& a_;
  const std::vector<std::string_view>& b_;
  long budget_;  // steps of search left
  std::vector<int> vf_, vb_;  // the furthest x forwards and y backwards of each diagonal
  int off_ = 0;                // the index in them of diagonal 0
};

void WriteLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// "-start,len" as diff writes it: ",1" left out; an empty range names the line before it.
std::string Range(int start, int len) {
  if (len == 1) return fmt::format("{}", start + 1);
  return fmt::format("{},{}", len == 0 ? start : start + 1, len);
}

}  // namespace

std::string Diff(std::string_view name, std::string_view before, std::string_view after) {
  return DiffWithin(name, before, after, -1);
}

std::string DiffWithin(std::string_view name, std::string_view before, std::string_view after, long steps) {
  if (before == after) return {};
  std::vector<std::string_view> a = SplitLines(before), b = SplitLines(after);
  // The common head and tail need no search.
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  std::vector<std::string_view> ma(a.begin() + static_cast<std::ptrdiff_t>(head),
                                   a.end() - static_cast<std::ptrdiff_t>(tail));
  std::vector<std::string_view> mb(b.begin() + static_cast<std::ptrdiff_t>(head),
                                   b.end() - static_cast<std::ptrdiff_t>(tail));
  std::vector<Op> ops(head, Op::kEqual);
  if (steps < 0) steps = kBudgetFloor + kBudgetPerLine * static_cast<long>(ma.size() + mb.size());
  for (Op op : Myers(ma, mb, steps).Script()) ops.push_back(op);
  ops.insert(ops.end(), tail, Op::kEqual);

  // Where each op stands in a and in b before it applies.
  std::vector<int> ai(ops.size() + 1), bi(ops.size() + 1);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    ai[i + 1] = ai[i] + (ops[i] != Op::kInsert);
    bi[i + 1] = bi[i] + (ops[i] != Op::kDelete);
  }
  const std::string header = HeaderName(name);
  std::string out = fmt::format("--- {}\n+++ {}\n", header, header);
  const int n = static_cast<int>(ops.size());
  int i = 0;
  while (i < n) {
    while (i < n && ops[static_cast<std::size_t>(i)] == Op::kEqual) ++i;
    if (i == n) break;
    // A hunk: changes whose gaps of equal lines are at most twice the context.
    const int first = std::max(0, i - kContext);
    int last = i;  // the last change in the hunk
    for (int j = i + 1; j < n && j <= last + 2 * kContext + 1; ++j)
      if (ops[static_cast<std::size_t>(j)] != Op::kEqual) last = j;
    const int end = std::min(n, last + kContext + 1);
    const auto s = static_cast<std::size_t>(first), e = static_cast<std::size_t>(end);
    out += fmt::format("@@ -{} +{} @@\n", Range(ai[s], ai[e] - ai[s]), Range(bi[s], bi[e] - bi[s]));
    for (std::size_t j = s; j < e; ++j) {
      switch (ops[j]) {
        case Op::kEqual: WriteLine(out, ' ', a[static_cast<std::size_t>(ai[j])]); break;
        case Op::kDelete: WriteLine(out, '-', a[static_cast<std::size_t>(ai[j])]); break;
        case Op::kInsert: WriteLine(out, '+', b[static_cast<std::size_t>(bi[j])]); break;
      }
    }
    i = end;
  }
  return out;
}

}  // namespace quarvel::format
