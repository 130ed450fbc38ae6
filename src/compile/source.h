#ifndef QUARVEL_COMPILE_SOURCE_H_
#define QUARVEL_COMPILE_SOURCE_H_

#include <expected>
#include <string>
#include <vector>

namespace quarvel::compile {

// One input: the name every diagnostic uses, and the bytes as read.
struct Source {
  std::string Name;
  std::string Content;
  // For a file read from disk, the path it was read through, as collected
  // (before cleaning: "link/../a.qvl" may be another file than "a.qvl");
  // empty otherwise.
  std::string Path = {};
};

// Expands file and folder arguments into sources: folders walked recursively
// (links not followed into folders), their "*.qvl" files taken in byte order
// of path, FIFOs, sockets and devices left out (reading one may never end);
// files named directly taken whatever they are. Names are cleaned
// lexically with "/" separators, and a name seen before is dropped; each
// source keeps the path it was read through. Returns
// the first failure to examine, walk or read a path, as the operating
// system's text naming the operation and the path.
std::expected<std::vector<Source>, std::string> Collect(const std::vector<std::string>& paths);

// A file that Collect would read: the name its source gets and the path it
// is read from.
struct Found {
  std::string Name;
  std::string Path;
};

// Collect without the reading: the files the paths expand to, in Collect's
// order, or the first failure to examine or walk a path. For a caller that
// reads them itself and goes on past a file it cannot read.
std::expected<std::vector<Found>, std::string> List(const std::vector<std::string>& paths);

// Lexical cleaning of a path: "." steps removed, ".." resolved against the
// step before it where there is one, repeated and trailing "/" removed.
std::string CleanPath(std::string_view path);

}  // namespace quarvel::compile

#endif
