#include "base/fs.h"

#include <algorithm>

#include <cerrno>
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  // Read straight into the string, without first filling it: sized from
  // the file when it is a regular one (plus a byte, so that reaching its end
  // takes no second read into new room), doubled whenever it fills up.
  std::string data;
  struct stat st{};
  std::size_t room = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) room = static_cast<std::size_t>(st.st_size) + 1;
  std::size_t len = 0;
  int err = 0;
  bool end = false;
  while (!end && err == 0) {
    if (len == data.size() && len > 0) room = std::max<std::size_t>(len * 2, 1 << 16);
    data.resize_and_overwrite(room, [&](char* p, std::size_t size) {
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
  ::close(fd);
  if (err != 0) return std::unexpected(OsError("read", path, err));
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

}  // namespace quarvel::base
