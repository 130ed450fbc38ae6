/*
 * Answers two questions about a path given to a command: which of its two spellings to show, and
 * whether it is a link that leads out of the folder it was found in.
 */
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#include "cmd/cmd.h"

namespace quarvel::cmd {

namespace {

// Whether the file that path leads to lies inside folder (both resolved,
// links and all).
bool Inside(const std::string& path, const std::string& folder) {
  char file[PATH_MAX], root[PATH_MAX];
  // A path that cannot be resolved counts as outside, so LinksOut is true for a link that leads
  // nowhere.
  if (::realpath(path.c_str(), file) == nullptr || ::realpath(folder.c_str(), root) == nullptr) return false;
  std::string_view f(file), r(root);
  if (r == "/") return true;
  // Without the separator test, /a/bc would count as inside /a/b.
  return f.size() > r.size() && f.starts_with(r) && f[r.size()] == '/';
}

}  // namespace

std::string_view ShownName(std::string_view name, std::string_view path) {
  std::string_view rest = path;
  bool folder = false;  // a step that ".." would take back
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    // For "a/../b" the path is shown as written, since a may be a link and ".." then leads
    // elsewhere; "../b" still gives name.
    if (step == ".." && folder) return path;
    if (!step.empty() && step != "." && step != "..") folder = true;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return name;
}

bool LinksOut(const std::string& path, std::size_t walked, const Args& folders) {
  if (walked == compile::Found::kNamed) return false;
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !Inside(path, folders[walked]);
}

}  // namespace quarvel::cmd
