#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <functional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/parallel.h"
#include "base/quote.h"
#include "cmd/cmd.h"
#include "compile/source.h"
#include "html/html.h"

namespace quarvel::cmd {

namespace {

using base::OsError;

// Pages rendered at a time, and the fewest documents worth rendering on
// several threads.
constexpr std::size_t kWindow = 256;
constexpr std::size_t kParallelPages = 64;

// Creates folder and its parents, each with mode 0755 before the umask.
std::expected<void, std::string> MakeFolders(const std::string& folder) {
  if (folder.empty()) return std::unexpected(OsError("mkdir", folder, ENOENT));
  std::string path;
  std::size_t at = 0;
  while (at <= folder.size()) {
    std::size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    at = slash + 1;
    if (path.empty() || path == "." || path == "..") continue;
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    int e = errno;
    struct stat st{};
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (e == EEXIST) e = ENOTDIR;
    return std::unexpected(OsError("mkdir", path, e));
  }
  return {};
}

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> ReadAgain(const std::string& path) {
  auto data = base::ReadFile(path);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// The page writer: a page goes to folder/name through a new file renamed
// over it (mode 0666 before the umask), so that a link planted at the name
// is replaced rather than written through and a page is never seen
// half-written; once in place its path is printed, cleaned. Files are
// written through the folder as given, the path it was created through.
// Failures are the system's text; the earlier file at the name stays.
class pageWriter {
 public:
  pageWriter(std::string folder, std::ostream& out) : folder_(std::move(folder)), out_(out) {}

  // Writes the new file beside the name; safe on several threads at once.
  std::expected<std::string, std::string> prepare(const std::string& name, std::string_view html) const {
    return base::WriteBeside(folder_ + "/" + name, html, 0666);
  }

  // Puts a prepared file in place and prints its path.
  std::expected<void, std::string> commit(const std::string& name, const std::string& temp) {
    if (auto w = base::MoveOver(temp, folder_ + "/" + name); !w) return w;
    base::WriteLine(out_, base::CleanPath(folder_ + "/" + name) + '\n');
    return {};
  }

  // Writes a file made in pieces and puts it in place.
  std::expected<void, std::string> write(const std::string& name,
                                         const std::function<void(const base::PutPiece&)>& make) {
    auto temp = base::WriteBeside(folder_ + "/" + name, 0666, make);
    if (!temp) return std::unexpected(temp.error());
    return commit(name, *temp);
  }

 private:
  std::string folder_;
  std::ostream& out_;
};

}  // namespace

int cmdBuild(const Args& args, std::ostream& out, std::ostream& err, Ending ending) {
  FlagSet flags("build");
  flags.String("to", "html", "output format (html)");
  flags.String("o", "dist", "output folder");
  flags.Bool("force", "build even when there are errors");
  flags.Bool("source", "show each document's .qvl source, folded, at the end of its page");
  Loaded loaded = load(flags, args, {"to", "o"}, err, ending);
  if (!loaded.result) return loaded.status;
  const compile::Result& r = *loaded.result;

  if (const std::string& to = flags.GetString("to"); to != "html") {
    err << "quarvel build: unknown format " << base::Quote(to) << " (available: html)\n";
    return 2;
  }
  if (diag::Count(r.Diagnostics).Errors > 0 && !flags.GetBool("force")) {
    diag::WriteText(err, r.Diagnostics);
    err << "quarvel build: fix the errors above, or use --force\n";
    return 1;
  }
  if (r.Set.Docs.empty()) {
    err << "quarvel build: no documents to build\n";
    return 1;
  }
  const std::string& folder = flags.GetString("o");
  if (auto made = MakeFolders(folder); !made) {
    base::WriteLine(err, "quarvel build: " + made.error() + '\n');
    return 2;
  }

  const bool withSource = flags.GetBool("source");
  html::Pages pages(r.Set);
  pageWriter writer(folder, out);
  // Pages are rendered and written beside their names a window at a time on
  // several threads, and put in place one by one in set order, so that what
  // is in place, printed and overwritten (two documents may share a file
  // name), and where a failure stops, is what writing them one after the
  // other gives; the rest of the window's new files are removed. Each source file is read
  // again once, however many documents it holds (a file's documents are
  // consecutive in the set); a file that can no longer be read gives its
  // pages no source view. A file is read again through the path it was
  // first read through, never through its cleaned name, which may name
  // another file.
  std::unordered_map<std::string_view, std::string_view> readFrom;
  if (withSource)
    for (const compile::Source& s : r.Sources) readFrom.emplace(s.Name, s.Path.empty() ? s.Name : s.Path);
  const std::vector<doc::Document>& docs = r.Set.Docs;
  const bool parallel = docs.size() >= kParallelPages;
  struct run {
    std::string_view file;  // the source name
    std::string_view path;  // read through this
    std::optional<std::string> text;
  };
  std::vector<run> runs;
  std::vector<std::size_t> runOf;
  std::vector<std::expected<std::string, std::string>> temps;
  for (std::size_t start = 0; start < docs.size(); start += kWindow) {
    const std::size_t n = std::min(kWindow, docs.size() - start);
    runOf.assign(n, 0);
    if (withSource) {
      // The last file of the previous window may go on in this one.
      if (!runs.empty() && runs.back().file == docs[start].File) {
        runs.erase(runs.begin(), runs.end() - 1);
      } else {
        runs.clear();
      }
      const std::size_t carried = runs.size();
      for (std::size_t k = 0; k < n; ++k) {
        if (runs.empty() || runs.back().file != docs[start + k].File) {
          auto at = readFrom.find(docs[start + k].File);
          runs.push_back({docs[start + k].File, at == readFrom.end() ? docs[start + k].File : at->second, {}});
        }
        runOf[k] = runs.size() - 1;
      }
      base::ParallelFor(runs.size() - carried, parallel,
                        [&](std::size_t i) { runs[carried + i].text = ReadAgain(std::string(runs[carried + i].path)); });
    }
    temps.assign(n, {});
    base::ParallelFor(n, parallel, [&](std::size_t k) {
      std::string_view source;
      if (withSource && runs[runOf[k]].text) source = *runs[runOf[k]].text;
      temps[k] = writer.prepare(html::FileName(docs[start + k].ID), pages.Page(docs[start + k], source));
    });
    for (std::size_t k = 0; k < n; ++k) {
      std::expected<void, std::string> w;
      if (!temps[k]) {
        w = std::unexpected(temps[k].error());
      } else {
        w = writer.commit(html::FileName(docs[start + k].ID), *temps[k]);
      }
      if (!w) {
        for (std::size_t j = k + 1; j < n; ++j)
          if (temps[j]) base::Discard(*temps[j]);
        base::WriteLine(err, "quarvel build: " + w.error() + '\n');
        return 2;
      }
    }
  }
  // The index is written as it is made: for a large set it is megabytes.
  if (auto w = writer.write("index.html", [&](const base::PutPiece& put) { pages.IndexPage(put); }); !w) {
    base::WriteLine(err, "quarvel build: " + w.error() + '\n');
    return 2;
  }
  return 0;
}

}  // namespace quarvel::cmd
