/*
 * Holds the texts a compile reads and stamps each, so that changed texts can be told from
 * unchanged ones. Disk files live in disk_, found by name through onDisk_, and are refreshed by a
 * walk or a single reread; open documents live in open_ and hide the disk text of the same name.
 * Both kinds draw from the one counter stamps_, so no two texts share a stamp.
 */
#include "lsp/workspace.h"

#include "base/fs.h"
#include "base/parallel.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {
// Below this many files, reading them on the calling thread is quicker.
constexpr std::size_t kParallelFiles = 64;
}  // namespace

// A problem is told apart by its message alone. Nothing is taken out of reported_, so one that
// goes away and comes back is not returned again.
std::vector<std::string> Workspace::report(std::vector<std::string> problems) {
  std::vector<std::string> fresh;
  for (std::string& p : problems)
    if (reported_.insert(p).second) fresh.push_back(std::move(p));
  return fresh;
}

std::vector<std::string> Workspace::SetFolders(std::vector<std::string> folders) {
  folders_ = std::move(folders);
  return Rescan();
}

std::vector<std::string> Workspace::Rescan() {
  ++walks_;
  std::vector<std::string> problems;
  std::vector<compile::Found> found;
  // Folder by folder, so that one that cannot be walked costs only itself;
  // a name seen in an earlier folder is dropped, as check drops it.
  std::unordered_map<std::string, bool> seen;
  for (const std::string& f : folders_) {
    auto listed = compile::List({f});
    if (!listed) {
      problems.push_back(std::move(listed.error()));
      continue;
    }
    for (compile::Found& x : *listed)
      if (seen.emplace(x.Name, true).second) found.push_back(std::move(x));
  }
  // Each index has its own slot in both vectors, so the parallel reads need no lock and the
  // collect order survives whichever read ends first.
  std::vector<std::unique_ptr<file>> read(found.size());
  std::vector<std::string> failed(found.size());
  base::ParallelFor(found.size(), found.size() >= kParallelFiles, [&](std::size_t i) {
    auto data = base::ReadFile(found[i].Path);
    if (data) {
      read[i] = std::make_unique<file>(file{std::move(found[i].Name), std::move(*data), std::move(found[i].Path)});
    } else {
      failed[i] = std::move(data.error());
    }
  });
  // A file read again with the same bytes keeps its place and stamp: what
  // a compile made of it stays good.
  std::unordered_map<std::string, std::unique_ptr<file>> before;
  for (std::unique_ptr<file>& f : disk_) before.emplace(f->Name, std::move(f));
  disk_.clear();
  onDisk_.clear();
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The slot in read is null for a failed file, so it must be passed over before the lines below
    // use it.
    if (!failed[i].empty()) {
      problems.push_back(std::move(failed[i]));
      continue;
    }
    if (auto it = before.find(read[i]->Name);
        it != before.end() && it->second->Content == read[i]->Content && it->second->Path == read[i]->Path) {
      // Taking the old object back, and not just its stamp, keeps the bytes at the address that
      // earlier views point to.
      read[i] = std::move(it->second);
    } else {
      read[i]->Stamp = ++stamps_;
    }
    // Not i, since failed files leave gaps: when the second of three fails, the third gets index
    // 1.
    onDisk_[read[i]->Name] = disk_.size();
    disk_.push_back(std::move(read[i]));
  }
  return report(std::move(problems));
}

// New bytes are written into the held object, so its place in disk_ and onDisk_ stands, but
// earlier views of its text do not. Equal bytes leave text and stamp untouched.
bool Workspace::reread(const std::string& name) {
  auto it = onDisk_.find(name);
  if (it == onDisk_.end()) return false;
  file& f = *disk_[it->second];
  auto data = base::ReadFile(f.Path);
  if (!data) return false;
  if (*data != f.Content) {
    f.Content = std::move(*data);
    f.Stamp = ++stamps_;
  }
  return true;
}

// Every changed file is reread even once a walk is due, as |= does not short-circuit. The walk
// then finds the same bytes and keeps the stamp the reread gave.
std::vector<std::string> Workspace::Apply(const std::vector<DiskChange>& changes) {
  bool walk = false;
  // A file new to the folders or outside them, or gone or unreadable: the
  // walk decides what is there.
  for (const DiskChange& c : changes) walk |= !c.Changed || !reread(c.Name);
  if (walk) return Rescan();
  return {};
}

void Workspace::Open(const std::string& name, std::string uri, std::string text, std::int64_t version) {
  open_[name] = open{std::move(uri), std::move(text), version, ++stamps_};
}

std::int64_t Workspace::Version(std::string_view name) const {
  auto it = open_.find(name);
  return it == open_.end() ? 0 : it->second.Version;
}

// The stamp stays, because a new version number alone does not change the text.
void Workspace::SetVersion(const std::string& name, std::int64_t version) {
  if (auto it = open_.find(name); it != open_.end()) it->second.Version = version;
}

std::string* Workspace::Edit(const std::string& name) {
  auto it = open_.find(name);
  if (it == open_.end()) return nullptr;
  // The stamp is raised before the caller writes. A pointer kept past the next Inputs would let
  // the text change under a stamp already handed out, so call Edit again for each round of edits.
  it->second.Stamp = ++stamps_;
  return &it->second.Text;
}

void Workspace::Close(const std::string& name) {
  // No stamp is given here: the disk file's own shows again. With a disk stamp of 1, an open at 4
  // and an edit at 5, Inputs goes back to 1 after the close.
  if (auto it = open_.find(name); it != open_.end()) open_.erase(it);
}

std::vector<compile::Versioned> Workspace::Inputs() const {
  std::vector<compile::Versioned> out;
  out.reserve(disk_.size() + open_.size());
  for (const std::unique_ptr<file>& s : disk_) {
    auto it = open_.find(s->Name);
    if (it == open_.end()) {
      out.push_back({compile::Source::Viewing(s->Name, s->Content, s->Path), s->Stamp});
    } else {
      // The open text takes the disk file's place in the order and keeps its Path, so opening a
      // held file does not move it.
      out.push_back({compile::Source::Viewing(s->Name, it->second.Text, s->Path), it->second.Stamp});
    }
  }
  for (const auto& [name, doc] : open_)
    if (!onDisk_.contains(name)) out.push_back({compile::Source::Viewing(name, doc.Text), doc.Stamp});
  return out;
}

// Looks in the same order as Inputs, open before disk, so that positions are worked out on the
// text that is compiled.
const std::string* Workspace::Text(std::string_view name) const {
  if (auto it = open_.find(name); it != open_.end()) return &it->second.Text;
  if (auto it = onDisk_.find(std::string(name)); it != onDisk_.end()) return &disk_[it->second]->Content;
  return nullptr;
}

std::string Workspace::URI(std::string_view name) const {
  if (auto it = open_.find(name); it != open_.end()) return it->second.URI;
  return FileURI(name);
}

}  // namespace quarvel::lsp
