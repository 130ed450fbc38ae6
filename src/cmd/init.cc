#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cmd/cmd.h"
#include "base/fs.h"
#include "starter/starter.h"

namespace quarvel::cmd {

namespace {

using base::OsError;

constexpr std::string_view kZipRoot = "quarvel-kit";

// Writes the kit as a ZIP file at path, created or truncated with mode 0666
// before the umask. A packing failure is reported before a closing one; a
// failure leaves whatever was written at the path.
std::expected<void, std::string> WriteZip(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  auto packed = starter::Zip(
      [&](std::string_view bytes) -> std::expected<void, std::string> {
        return base::WriteAll(fd, bytes, path);
      },
      kZipRoot);
  int closed = ::close(fd);
  int close_err = errno;
  if (!packed) return packed;
  if (closed != 0) return std::unexpected(OsError("close", path, close_err));
  return {};
}

}  // namespace

int cmdInit(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("init");
  flags.String("zip", "", "write the kit as a zip file instead of a folder");
  // Help is no success here: nothing was created.
  if (flags.Parse(reorder(args, {"zip"}), err) != FlagSet::Outcome::kOk) return 2;
  const std::size_t count = starter::Files().size();

  if (const std::string& zip = flags.GetString("zip"); !zip.empty()) {
    if (auto r = WriteZip(zip); !r) {
      err << "quarvel init: " << r.error() << '\n';
      return 1;
    }
    out << fmt::format("wrote {} ({} files)\n", zip, count);
    return 0;
  }

  if (flags.Args().size() != 1) {
    err << "quarvel init: give the folder for the new project, such as: quarvel init mi-proyecto\n";
    return 2;
  }
  const std::string& folder = flags.Args()[0];
  if (auto r = starter::Write(folder); !r) {
    err << "quarvel init: " << r.error() << '\n';
    return 1;
  }
  std::string readme = folder.empty() ? "LEEME.md" : base::CleanPath(folder + "/LEEME.md");
  out << fmt::format(
      "created {} with {} files from the starter kit\nnext: read {}, then run: quarvel check {}\n",
      folder, count, readme, folder);
  return 0;
}

}  // namespace quarvel::cmd
