#ifndef QUARVEL_COMPILE_SOURCE_H_
#define QUARVEL_COMPILE_SOURCE_H_

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace quarvel::compile {

// One input: the name every diagnostic uses, the bytes as read and, for a
// file read from disk, the path it was read through, as collected (before
// cleaning: "link/../a.qvl" may be another file than "a.qvl"; empty
// otherwise). All three view bytes kept elsewhere: a source made from
// strings keeps them itself (they move and copy along with it), one that
// Collect read views the blocks of the Sources it came in, and one made by
// Viewing views bytes its maker keeps alive.
struct Source {
  Source() = default;
  Source(std::string name, std::string content, std::string path = {});
  static Source Viewing(std::string_view name, std::string_view content, std::string_view path = {});
  Source(const Source& o);
  Source& operator=(const Source& o);
  Source(Source&& o) noexcept;
  Source& operator=(Source&& o) noexcept;
  ~Source() = default;

  std::string_view Name;
  std::string_view Content;
  std::string_view Path;

 private:
  struct owned {
    std::string Name, Content, Path;
  };
  std::unique_ptr<owned> own_;  // null: the views are of someone else's bytes
};

// The sources of one compile, in order, with the blocks that hold the bytes
// of those read from disk; a list of sources made in memory converts to it.
// The part of std::vector's interface that callers use.
class Sources {
 public:
  Sources() = default;
  Sources(std::vector<Source> list) : list_(std::move(list)) {}
  Sources(std::initializer_list<Source> list) : list_(list) {}
  Sources(Sources&&) noexcept = default;
  Sources& operator=(Sources&&) noexcept = default;

  using value_type = Source;
  using iterator = std::vector<Source>::iterator;
  using const_iterator = std::vector<Source>::const_iterator;
  iterator begin() { return list_.begin(); }
  iterator end() { return list_.end(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  Source& operator[](std::size_t i) { return list_[i]; }
  const Source& operator[](std::size_t i) const { return list_[i]; }
  const Source& at(std::size_t i) const { return list_.at(i); }
  void push_back(Source s) { list_.push_back(std::move(s)); }

  // Takes over blocks that sources of the list view; they live as long as
  // the list.
  void Keep(base::Arena&& bytes) { bytes_.Append(std::move(bytes)); }

 private:
  std::vector<Source> list_;
  base::Arena bytes_;
};

// Expands file and folder arguments into sources: folders walked recursively
// (links not followed into folders), their "*.qvl" files taken in byte order
// of path, FIFOs, sockets and devices left out (reading one may never end);
// files named directly taken whatever they are. Names are cleaned
// lexically with "/" separators, and a name seen before is dropped; each
// source keeps the path it was read through. The bytes, names and paths are
// packed into large blocks the result holds. Returns the first failure to
// examine, walk or read a path, as the operating system's text naming the
// operation and the path.
std::expected<Sources, std::string> Collect(const std::vector<std::string>& paths);

// A file that Collect would read: the name its source gets, the path it is
// read from and, for one found walking a folder, that folder's index among
// the paths given (kNamed for a path given itself).
struct Found {
  static constexpr std::size_t kNamed = static_cast<std::size_t>(-1);
  std::string Name;
  std::string Path;
  std::size_t Walked = kNamed;
};

// Collect without the reading: the files the paths expand to, in Collect's
// order, or the first failure to examine or walk a path. For a caller that
// reads them itself and goes on past a file it cannot read.
std::expected<std::vector<Found>, std::string> List(const std::vector<std::string>& paths);

}  // namespace quarvel::compile

#endif
