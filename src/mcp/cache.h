#ifndef QUARVEL_MCP_CACHE_H_
#define QUARVEL_MCP_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compile/compile.h"

namespace quarvel::mcp {

// The module files of earlier calls of one session, parsed and loaded, for
// the calls that send them again: an agent sends its module files with every
// call while it edits its documents. Files are reused only under the same
// names with the same bytes, in the same order, and the compile checks that
// no other file declares a module; its result is the same as when loading
// them afresh. Module files are loaded ahead only when a second call in a
// row sends them, so that a session that changes them every time pays
// nothing for it. Not for sharing between threads.
class moduleCache {
 public:
  // At most this many sets of files are kept, the least recently used
  // dropped first, and at most this many bytes of names and contents
  // together; a larger set is never kept.
  static constexpr std::size_t kEntries = 4;
  static constexpr std::size_t kBytes = std::size_t{1} << 20;

  // The loaded module files to compile sources with: a kept set whose files
  // are among sources in order, or, when the module files of sources (see
  // compile::ModuleFiles) are those the last call without a match sent too,
  // those loaded now and kept. Null otherwise: the call compiles afresh.
  std::shared_ptr<const compile::Preloaded> For(const std::vector<compile::Source>& sources);

  // Drops a set that For gave and the compile did not use (it found another
  // module file among the sources).
  void Forget(const compile::Preloaded* loaded);

  std::size_t size() const { return entries_.size(); }

 private:
  struct entry {
    std::shared_ptr<const compile::Preloaded> Loaded;
    std::size_t Bytes = 0;
  };
  std::vector<entry> entries_;  // least recently used first
  std::uint64_t last_ = 0;      // fingerprint of the module files of the last call without a match
};

}  // namespace quarvel::mcp

#endif
