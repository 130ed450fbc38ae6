#include "mcp/cache.h"

#include <algorithm>

#include "base/hash.h"

namespace quarvel::mcp {

namespace {

// Whether the files of loaded are among sources, in order, under the same
// names with the same bytes: the match the compile makes.
bool among(const compile::Preloaded& loaded, const std::vector<compile::Source>& sources) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < sources.size() && k < loaded.Files.size(); ++i)
    if (sources[i].Name == loaded.Files[k].Name && sources[i].Content == loaded.Files[k].Content) ++k;
  return k == loaded.Files.size();
}

}  // namespace

std::shared_ptr<const compile::Preloaded> moduleCache::For(const std::vector<compile::Source>& sources) {
  const auto hit = std::find_if(entries_.rbegin(), entries_.rend(), [&](const entry& e) { return among(*e.Loaded, sources); });
  if (hit != entries_.rend()) {
    const auto it = std::prev(hit.base());
    std::rotate(it, it + 1, entries_.end());  // now the most recently used
    return entries_.back().Loaded;
  }
  const std::vector<std::size_t> files = compile::ModuleFiles(sources);
  if (files.empty()) return nullptr;
  std::size_t bytes = 0;
  std::uint64_t print = files.size();
  for (std::size_t i : files) {
    bytes += sources[i].Name.size() + sources[i].Content.size();
    print = base::MixText(base::MixText(print, sources[i].Name), sources[i].Content);
  }
  if (bytes > kBytes) return nullptr;
  if (print != last_) {  // the first time in a row: not worth loading ahead yet
    last_ = print;
    return nullptr;
  }
  std::vector<compile::Source> copies;
  copies.reserve(files.size());
  for (std::size_t i : files) copies.push_back(compile::Source{std::string(sources[i].Name), std::string(sources[i].Content)});
  entry e{compile::Preload(std::move(copies)), bytes};
  std::size_t total = bytes;
  for (const entry& k : entries_) total += k.Bytes;
  while (!entries_.empty() && (entries_.size() >= kEntries || total > kBytes)) {
    total -= entries_.front().Bytes;
    entries_.erase(entries_.begin());
  }
  entries_.push_back(std::move(e));
  return entries_.back().Loaded;
}

void moduleCache::Forget(const compile::Preloaded* loaded) {
  std::erase_if(entries_, [&](const entry& e) { return e.Loaded.get() == loaded; });
}

}  // namespace quarvel::mcp
