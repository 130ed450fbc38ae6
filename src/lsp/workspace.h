#ifndef QUARVEL_LSP_WORKSPACE_H_
#define QUARVEL_LSP_WORKSPACE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/incremental.h"
#include "compile/source.h"

namespace quarvel::lsp {

// The files one compile of the server takes: those of the workspace folders
// as `check` collects them, with the text of every open document in place of
// what is on disk, then the open documents that are not among them in order
// of name. Sources are named by path (or by URI for a document that is not a
// file), as check names the files of a folder given by absolute path.
class Workspace {
 public:
  // Sets the folders (absolute paths) and reads them afresh. Returns one
  // message per file or folder that could not be read and was not reported
  // before; what cannot be read is left out.
  std::vector<std::string> SetFolders(std::vector<std::string> folders);
  // Reads the folders again, for files created or deleted on disk.
  std::vector<std::string> Rescan();
  // What the client saw happen on disk to the file name.
  struct DiskChange {
    std::string Name;
    bool Changed = false;  // its bytes changed; else it was created or deleted
  };
  // Takes one batch of changes on disk (a watched-files notification): a
  // changed file that the workspace holds is read again; a file created or
  // deleted, changed but not held, or no longer readable has the folders
  // walked again, once for the whole batch however many there are. Returns
  // the problems as SetFolders does.
  std::vector<std::string> Apply(const std::vector<DiskChange>& changes);
  // How many times the folders have been walked.
  std::size_t Walks() const { return walks_; }

  // An open document's text replaces the disk's until it is closed.
  void Open(const std::string& name, std::string uri, std::string text, std::int64_t version = 0);
  // Whether name is open: its text is the editor's.
  bool IsOpen(std::string_view name) const { return open_.find(name) != open_.end(); }
  // The version the editor last gave an open document (0 when none); sets it.
  std::int64_t Version(std::string_view name) const;
  void SetVersion(const std::string& name, std::int64_t version);
  // The open document's text, for editing in place; null when not open.
  std::string* Edit(const std::string& name);
  void Close(const std::string& name);

  const std::vector<std::string>& Folders() const { return folders_; }
  // The sources of one compile, in order, viewing the workspace's texts:
  // valid until the next change. Each comes with a stamp that changes
  // whenever its text may have (an edit, a reopen, a read from disk that
  // found other bytes), so that a compile can keep what it made of the rest.
  std::vector<compile::Versioned> Inputs() const;
  // The text a compile would read for name (open, else disk); null when the
  // workspace has no such file.
  const std::string* Text(std::string_view name) const;
  // The URI to publish for name: the client's own for an open document,
  // else the file URI of the path.
  std::string URI(std::string_view name) const;

 private:
  struct open {
    std::string URI;
    std::string Text;
    std::int64_t Version = 0;
    std::uint64_t Stamp = 0;
  };
  std::vector<std::string> report(std::vector<std::string> problems);
  // Reads the held file name again; false when it is not held or cannot be read.
  bool reread(const std::string& name);

  std::vector<std::string> folders_;
  struct file {
    std::string Name, Content, Path;
    std::uint64_t Stamp = 0;
  };
  // The folders' files in collect order; each stays where it is while its
  // bytes do, since a compile views them.
  std::vector<std::unique_ptr<file>> disk_;
  std::uint64_t stamps_ = 0;                             // the last stamp given
  std::unordered_map<std::string, std::size_t> onDisk_;  // name → index in disk_
  std::map<std::string, open, std::less<>> open_;
  std::set<std::string, std::less<>> reported_;  // problems already shown
  std::size_t walks_ = 0;
};

}  // namespace quarvel::lsp

#endif
