#include "base/fs.h"

#include <algorithm>
#include <random>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
  return ReadFileAt(AT_FDCWD, path.c_str(), path);
}

namespace {

// Reads the rest of the open fd into data after its first len bytes; size is
// the capacity to start with. Returns 0 or the failing read's errno.
int ReadRest(int fd, std::string& data, std::size_t capacity) {
  // Read straight into the string, without first filling it: sized from
  // the file when it is a regular one (plus a byte, so that reaching its end
  // takes no second read into new capacity), doubled whenever it fills up.
  std::size_t len = data.size();
  capacity = std::max(capacity, len + 1);
  int err = 0;
  bool end = false;
  while (!end && err == 0) {
    if (len == data.size() && len > 0) capacity = std::max<std::size_t>(len * 2, 1 << 16);
    data.resize_and_overwrite(capacity, [&](char* p, std::size_t size) {
      while (len < size) {
        ssize_t n = ::read(fd, p + len, size - len);
        if (n < 0) {
          if (errno == EINTR) continue;
          err = errno;
          break;
        }
        if (n == 0) {
          end = true;
          break;
        }
        len += static_cast<std::size_t>(n);
      }
      return len;
    });
  }
  return err;
}

}  // namespace

std::expected<std::string, std::string> ReadFileAt(int dir, const char* name, const std::string& path) {
  int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  std::string data;
  struct stat st{};
  std::size_t capacity = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) capacity = static_cast<std::size_t>(st.st_size) + 1;
  const int err = ReadRest(fd, data, capacity);
  ::close(fd);
  if (err != 0) return std::unexpected(OsError("read", path, err));
  return data;
}

std::expected<std::string_view, std::string> ReadFileAt(int dir, const char* name, const std::string& path,
                                                        Arena& arena) {
  int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string data;
    const int err = ReadRest(fd, data, 1 << 16);
    ::close(fd);
    if (err != 0) return std::unexpected(OsError("read", path, err));
    return arena.Copy(data);
  }
  // A byte more than the size, so that a file grown since fstat shows it.
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  const std::size_t capacity = size + 1;
  char* p = arena.Bytes(capacity);
  std::size_t len = 0;
  int err = 0;
  while (len < capacity) {
    ssize_t n = ::read(fd, p + len, capacity - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
    if (len == size) break;  // short of the capacity, at the size: the end
  }
  if (err == 0 && len == capacity) {
    // Grown: the rest is read as for any other file, and the whole copied.
    std::string data(p, len);
    arena.Keep(p, capacity, capacity);
    err = ReadRest(fd, data, 2 * capacity);
    ::close(fd);
    if (err != 0) return std::unexpected(OsError("read", path, err));
    return arena.Copy(data);
  }
  ::close(fd);
  if (err != 0) {
    arena.Keep(p, capacity, 0);
    return std::unexpected(OsError("read", path, err));
  }
  arena.Keep(p, capacity, len);
  return std::string_view(p, len);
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

namespace {

// Writes content to the open fd and closes it; failures name path.
std::expected<void, std::string> WriteAndClose(int fd, std::string_view content, const std::string& path) {
  if (auto w = WriteAll(fd, content, path); !w) {
    ::close(fd);
    return w;
  }
  if (::close(fd) != 0) return std::unexpected(OsError("close", path, errno));
  return {};
}

}  // namespace

std::expected<void, std::string> WriteFile(const std::string& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  return WriteAndClose(fd, content, path);
}

std::expected<void, std::string> CreateFile(const std::string& path, std::string_view content, unsigned mode) {
  // O_EXCL also refuses a link at path, dangling or not.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  return WriteAndClose(fd, content, path);
}

std::expected<std::string, std::string> WriteBeside(const std::string& path, std::string_view content,
                                                    unsigned mode) {
  return WriteBeside(path, mode, [content](const PutPiece& put) { put(content); });
}

namespace {

// Creates a new file beside path (same folder, a hidden name no file has,
// within the folder's limit on name length) with mode before the umask, and
// returns it open with its name; failures name path ("open").
std::expected<std::pair<int, std::string>, std::string> OpenBeside(const std::string& path, unsigned mode) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // "." + base + "." + up to 9 digits + ".tmp": a long name is cut short so
  // that the temporary name still fits.
  constexpr std::size_t kAdded = 1 + 1 + 9 + 4;
  long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const auto max = static_cast<std::size_t>(limit);
  if (base.size() + kAdded > max) base.resize(max > kAdded ? max - kAdded : 0);
  // A hidden name that no earlier file has; O_EXCL makes sure of it, and a
  // random part keeps two writers into one folder from meeting.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    std::string temp = dir + "." + base + "." + std::to_string(random() % 1000000000u) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, std::move(temp)};
    if (errno != EEXIST || attempt == 100) return std::unexpected(OsError("open", path, errno));
  }
}

// Closes fd, which was opened as temp, and keeps temp when written holds no
// failure; otherwise removes temp. Returns temp or the first failure.
std::expected<std::string, std::string> CloseBeside(int fd, std::string temp, std::expected<void, std::string> written,
                                                    const std::string& path) {
  if (written && ::close(fd) != 0) {
    written = std::unexpected(OsError("close", path, errno));
  } else if (!written) {
    ::close(fd);
  }
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected(written.error());
  }
  return temp;
}

}  // namespace

std::expected<std::string, std::string> WriteBeside(const std::string& path, unsigned mode,
                                                    const std::function<void(const PutPiece&)>& write) {
  auto opened = OpenBeside(path, mode);
  if (!opened) return std::unexpected(opened.error());
  auto [fd, temp] = std::move(*opened);
  std::expected<void, std::string> written;
  write([&, fd = fd](std::string_view piece) {
    if (written) written = WriteAll(fd, piece, path);
    return written.has_value();
  });
  return CloseBeside(fd, std::move(temp), std::move(written), path);
}

std::expected<void, std::string> MoveOver(const std::string& temp, const std::string& path) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(OsError("rename", path, err));
  }
  return {};
}

void Discard(const std::string& temp) { ::unlink(temp.c_str()); }

std::expected<void, std::string> ReplaceFile(const std::string& path, std::string_view content, unsigned mode) {
  auto temp = WriteBeside(path, content, mode);
  if (!temp) return std::unexpected(temp.error());
  return MoveOver(*temp, path);
}

std::expected<void, std::string> RewriteFile(const std::string& path, std::string_view content) {
  std::string target = path;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(OsError("stat", path, errno));
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::unexpected(OsError("realpath", path, errno));
    target = resolved;
    if (::stat(target.c_str(), &st) != 0) return std::unexpected(OsError("stat", target, errno));
  }
  // Writing the folder is what a rename needs; writing the file is what the
  // user must be allowed, as for a plain write into it.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return std::unexpected(OsError("open", target, errno));
  const unsigned mode = st.st_mode & 07777;
  auto opened = OpenBeside(target, mode & 0777);
  if (!opened) return std::unexpected(opened.error());
  auto [fd, temp] = std::move(*opened);
  std::expected<void, std::string> written = WriteAll(fd, content, target);
  // The new file gets the old one's owner and group (a change of owner
  // drops the set-id bits, so the mode comes after), and its mode exactly:
  // the umask may have taken bits away.
  struct stat made{};
  if (written && ::fstat(fd, &made) != 0) written = std::unexpected(OsError("stat", target, errno));
  if (written && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
    written = std::unexpected(OsError("chown", target, errno));
  if (written && ::fchmod(fd, mode) != 0) written = std::unexpected(OsError("chmod", target, errno));
  auto closed = CloseBeside(fd, std::move(temp), std::move(written), target);
  if (!closed) return std::unexpected(closed.error());
  return MoveOver(*closed, target);
}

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

}  // namespace quarvel::base
