#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <algorithm>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/parallel.h"
#include "compile/source.h"

namespace quarvel::compile {

using base::OsError;

namespace {

// Below this many files, reading them on the calling thread is quicker than
// starting threads.
constexpr std::size_t kParallelFiles = 64;

// At most this many folders are held open while their files are read,
// well below the usual limit of a process's open files.
constexpr std::size_t kFolders = 256;

// Files per batch of reading: enough that handing out a batch costs little
// beside reading it, few enough to spread over every thread.
constexpr std::size_t kBatchFiles = 32;

// The first block of a small collect: a few files' worth (later ones grow).
constexpr std::size_t kFirstBlock = 16 * 1024;

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A FIFO, socket or device: reading one may wait forever or never end.
bool Special(mode_t m) { return S_ISFIFO(m) || S_ISSOCK(m) || S_ISBLK(m) || S_ISCHR(m); }

// Walks dir without following links, appending every non-folder entry whose
// name ends in ".qvl", except special files (directly or through a link); a
// link that leads nowhere is taken, so that reading it reports the failure.
// An explicit stack keeps deep trees off the call stack. Read with readdir
// itself: a path is made only for what is kept, and the type the listing
// gives is used wherever it gives one (a link is never a folder here).
std::expected<void, std::string> Walk(const std::string& root, std::vector<std::string>& found) {
  std::vector<std::string> pending{root};
  std::vector<std::string> subdirs;
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::unexpected(OsError("open", dir, errno));
    subdirs.clear();
    int err = 0;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        err = errno;
        break;
      }
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      const bool qvl = name.ends_with(".qvl");
      unsigned char type = e->d_type;
      if (!qvl && type != DT_DIR && type != DT_UNKNOWN) continue;
      std::string full = JoinPath(dir, std::string(name));
      if (type == DT_UNKNOWN) {
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0) {
          type = DT_UNKNOWN;  // gone since it was listed: taken below, so reading it reports it
        } else if (S_ISDIR(st.st_mode)) {
          type = DT_DIR;
        } else if (S_ISLNK(st.st_mode)) {
          type = DT_LNK;
        } else {
          type = S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;  // any special kind
        }
      }
      if (type == DT_DIR) {
        subdirs.push_back(std::move(full));
        continue;
      }
      if (!qvl) continue;
      if (type == DT_LNK) {
        struct stat st{};
        if (::stat(full.c_str(), &st) == 0 && Special(st.st_mode)) continue;
      } else if (type != DT_REG && type != DT_UNKNOWN) {
        continue;  // FIFO, socket or device
      }
      found.push_back(std::move(full));
    }
    ::closedir(d);
    if (err != 0) return std::unexpected(OsError("readdir", dir, err));
    // Visit subfolders in name order; the final order is fixed by the caller's sort.
    std::sort(subdirs.begin(), subdirs.end(), std::greater<>());
    for (auto& s : subdirs) pending.push_back(std::move(s));
  }
  return {};
}

// The cleaned name of the file a walk of root found at path: root's cleaned
// form joined with the rest of path, which a folder listing makes of plain
// names (no "." or ".." step, no repeated "/"), so that only the root needs
// cleaning.
std::string WalkedName(std::string_view cleanRoot, std::string_view root, std::string_view path) {
  std::string_view rest = path.substr(root.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  if (cleanRoot == ".") return std::string(rest);
  std::string out;
  out.reserve(cleanRoot.size() + 1 + rest.size());
  out += cleanRoot;
  if (!cleanRoot.ends_with('/')) out += '/';
  out += rest;
  return out;
}

}  // namespace

std::expected<std::vector<Found>, std::string> List(const std::vector<std::string>& paths) {
  std::vector<Found> out;
  for (std::size_t arg = 0; arg < paths.size(); ++arg) {
    const std::string& p = paths[arg];
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return std::unexpected(OsError("stat", p, errno));
    if (!S_ISDIR(st.st_mode)) {
      out.push_back(Found{base::CleanPath(p), p});
      continue;
    }
    std::vector<std::string> found;
    if (auto r = Walk(p, found); !r) return std::unexpected(r.error());
    std::sort(found.begin(), found.end());
    const std::string root = base::CleanPath(p);
    out.reserve(out.size() + found.size());
    for (auto& f : found) out.push_back(Found{WalkedName(root, p, f), std::move(f), arg});
  }
  // One folder's files have distinct names; only more paths can repeat one.
  if (paths.size() < 2) return out;
  std::vector<Found> kept;
  kept.reserve(out.size());  // the set views names in kept, which never moves
  std::unordered_set<std::string_view> seen;
  seen.reserve(out.size());
  for (Found& f : out) {
    if (seen.contains(f.Name)) continue;
    kept.push_back(std::move(f));
    seen.insert(kept.back().Name);
  }
  return kept;
}

std::expected<Sources, std::string> Collect(const std::vector<std::string>& paths) {
  auto found = List(paths);
  if (!found) return std::unexpected(std::move(found.error()));
  const std::size_t files = found->size();
  // Each folder is opened once and its files by their names in it, so that
  // the rest of a path is not looked up again for every file; a folder that
  // cannot be opened so, or one past kFolders, leaves its files to be opened
  // by their whole paths (which then report any failure).
  std::vector<int> folder(files, AT_FDCWD);
  std::vector<int> opened;
  {
    std::unordered_map<std::string_view, int> fds;
    for (std::size_t i = 0; i < files; ++i) {
      const std::string& path = (*found)[i].Path;
      const std::size_t slash = path.rfind('/');
      if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) continue;
      const std::string_view dir(path.data(), slash);
      auto it = fds.find(dir);
      if (it == fds.end()) {
        int fd = -1;
        if (opened.size() < kFolders) fd = ::open(std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) opened.push_back(fd);
        it = fds.emplace(dir, fd).first;
      }
      if (it->second >= 0) folder[i] = it->second;
    }
  }
  // Files are read on several threads (a large project is tens of thousands
  // of small files), a batch at a time, each thread into blocks of its own:
  // a file's bytes go straight into space of the size fstat gives, its name
  // and path beside them, so that nothing is allocated per file. The failure
  // reported is still that of the first file in order, as if they had been
  // read one by one.
  std::vector<Source> list(files);
  const std::size_t batches = (files + kBatchFiles - 1) / kBatchFiles;
  std::vector<std::string> failed(batches);  // a batch's first failure
  const bool parallel = files >= kParallelFiles;
  std::mutex idleLock;
  std::vector<base::Arena> idle;
  base::ParallelFor(batches, parallel, [&](std::size_t b) {
    base::Arena arena;
    {
      std::lock_guard lock(idleLock);
      if (idle.empty()) {
        arena = parallel ? base::Arena::Huge() : base::Arena(kFirstBlock);
      } else {
        arena = std::move(idle.back());
        idle.pop_back();
      }
    }
    for (std::size_t i = b * kBatchFiles, end = std::min(files, (b + 1) * kBatchFiles); i < end; ++i) {
      const Found& f = (*found)[i];
      auto data = folder[i] == AT_FDCWD ? base::ReadFileAt(AT_FDCWD, f.Path.c_str(), f.Path, arena)
                                        : base::ReadFileAt(folder[i], f.Path.c_str() + f.Path.rfind('/') + 1, f.Path, arena);
      if (!data) {
        failed[b] = std::move(data.error());  // the rest of the batch cannot come first
        break;
      }
      const std::string_view name = arena.Copy(f.Name);
      list[i] = Source::Viewing(name, *data, f.Path == f.Name ? name : arena.Copy(f.Path));
    }
    std::lock_guard lock(idleLock);
    idle.push_back(std::move(arena));
  });
  for (int fd : opened) ::close(fd);
  for (std::string& f : failed)
    if (!f.empty()) return std::unexpected(std::move(f));
  Sources out(std::move(list));
  for (base::Arena& a : idle) {
    a.ReleaseTail();
    out.Keep(std::move(a));
  }
  return out;
}

Source::Source(std::string name, std::string content, std::string path)
    : own_(std::make_unique<owned>(owned{std::move(name), std::move(content), std::move(path)})) {
  Name = own_->Name;
  Content = own_->Content;
  Path = own_->Path;
}

Source Source::Viewing(std::string_view name, std::string_view content, std::string_view path) {
  Source s;
  s.Name = name;
  s.Content = content;
  s.Path = path;
  return s;
}

Source::Source(const Source& o) { *this = o; }

Source& Source::operator=(const Source& o) {
  if (this == &o) return *this;
  if (!o.own_) {
    own_.reset();
    Name = o.Name;
    Content = o.Content;
    Path = o.Path;
    return *this;
  }
  *this = Source(std::string(o.Name), std::string(o.Content), std::string(o.Path));
  return *this;
}

Source::Source(Source&& o) noexcept { *this = std::move(o); }

Source& Source::operator=(Source&& o) noexcept {
  if (this == &o) return *this;
  own_ = std::move(o.own_);
  Name = std::exchange(o.Name, {});
  Content = std::exchange(o.Content, {});
  Path = std::exchange(o.Path, {});
  return *this;
}

}  // namespace quarvel::compile
