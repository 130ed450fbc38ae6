#include "base/fs.h"

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel::base {

std::string OsError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  // "No such file" reads "no such file"; an acronym such as "EOF" stays.
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason[1] >= 'A' && reason[1] <= 'Z'))
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += reason;
  return out;
}

std::expected<std::string, std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  // Read straight into the string: sized from the file when it is a regular
  // one (plus a byte, so that reaching its end takes no second allocation),
  // doubled whenever it fills up.
  std::string data;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t len = 0;
  for (;;) {
    if (len == data.size()) data.resize(std::max<std::size_t>(data.size() * 2, 1 << 16));
    ssize_t n = ::read(fd, data.data() + len, data.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(OsError("read", path, err));
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(len);
  return data;
}

std::expected<void, std::string> WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError("write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> WriteFile(const std::string& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  if (auto w = WriteAll(fd, content, path); !w) {
    ::close(fd);
    return w;
  }
  if (::close(fd) != 0) return std::unexpected(OsError("close", path, errno));
  return {};
}

std::expected<void, std::string> ReplaceFile(const std::string& path, std::string_view content) {
  std::string target = path;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(OsError("stat", path, errno));
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::unexpected(OsError("realpath", path, errno));
    target = resolved;
    if (::stat(target.c_str(), &st) != 0) return std::unexpected(OsError("stat", target, errno));
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "." + base + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError("create", tmp, errno));
  auto fail = [&](std::string why) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(why));
  };
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(OsError("chmod", tmp, errno));
  if (auto w = WriteAll(fd, content, tmp); !w) return fail(w.error());
  if (::fsync(fd) != 0) return fail(OsError("sync", tmp, errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(OsError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(OsError("rename", target, err));
  }
  return {};
}

}  // namespace quarvel::base
