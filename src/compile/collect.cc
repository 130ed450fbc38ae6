#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/parallel.h"
#include "compile/source.h"

namespace quarvel::compile {

namespace fs = std::filesystem;
using base::OsError;
using base::ReadFile;

namespace {

// Below this many files, reading them on the calling thread is quicker than
// starting threads.
constexpr std::size_t kParallelFiles = 64;

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A FIFO, socket or device: reading one may wait forever or never end.
bool Special(fs::file_type t) {
  return t == fs::file_type::fifo || t == fs::file_type::socket || t == fs::file_type::block ||
         t == fs::file_type::character;
}

// Walks dir without following links, appending every non-folder entry whose
// name ends in ".qvl", except special files (directly or through a link); a
// link that leads nowhere is taken, so that reading it reports the failure. An explicit stack keeps deep trees off the call stack.
std::expected<void, std::string> Walk(const std::string& root, std::vector<std::string>& found) {
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(OsError("open", dir, ec.value()));
    std::vector<std::string> subdirs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      std::string full = JoinPath(dir, name);
      // The type the folder listing gave, where it gave one: a link is never
      // a folder here, and only an entry of unknown type is examined.
      std::error_code tec;
      const fs::file_type type = it->is_symlink(tec)        ? fs::file_type::symlink
                                 : it->is_directory(tec)    ? fs::file_type::directory
                                 : it->is_regular_file(tec) ? fs::file_type::regular
                                                            : it->symlink_status(tec).type();
      if (type == fs::file_type::directory) {
        subdirs.push_back(std::move(full));
      } else if (name.ends_with(".qvl") && !Special(type == fs::file_type::symlink ? fs::status(full, tec).type() : type)) {
        found.push_back(std::move(full));
      }
    }
    if (ec) return std::unexpected(OsError("readdir", dir, ec.value()));
    // Visit subfolders in name order; the final order is fixed by the caller's sort.
    std::sort(subdirs.begin(), subdirs.end(), std::greater<>());
    for (auto& s : subdirs) pending.push_back(std::move(s));
  }
  return {};
}

}  // namespace

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view step = path.substr(i, j - i);
    i = j + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // "/.." is "/"
    }
    parts.push_back(step);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::expected<std::vector<Found>, std::string> List(const std::vector<std::string>& paths) {
  std::vector<std::string> collected;
  for (const std::string& p : paths) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return std::unexpected(OsError("stat", p, errno));
    if (!S_ISDIR(st.st_mode)) {
      collected.push_back(p);
      continue;
    }
    std::vector<std::string> found;
    if (auto r = Walk(p, found); !r) return std::unexpected(r.error());
    std::sort(found.begin(), found.end());
    for (auto& f : found) collected.push_back(std::move(f));
  }
  std::vector<Found> out;
  std::unordered_set<std::string> seen;
  for (std::string& p : collected) {
    std::string name = CleanPath(p);
    if (!seen.insert(name).second) continue;
    out.push_back(Found{std::move(name), std::move(p)});
  }
  return out;
}

std::expected<std::vector<Source>, std::string> Collect(const std::vector<std::string>& paths) {
  auto found = List(paths);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<Source> out(found->size());
  // Files are read on several threads (a large project is tens of thousands
  // of small files); the failure reported is still that of the first file in
  // order, as if they had been read one by one.
  std::vector<std::string> failed(out.size());
  base::ParallelFor(out.size(), out.size() >= kParallelFiles, [&](std::size_t i) {
    out[i].Name = std::move((*found)[i].Name);
    out[i].Path = (*found)[i].Path;
    auto data = ReadFile(out[i].Path);
    if (data)
      out[i].Content = std::move(*data);
    else
      failed[i] = std::move(data.error());
  });
  for (std::string& f : failed)
    if (!f.empty()) return std::unexpected(std::move(f));
  return out;
}

}  // namespace quarvel::compile
