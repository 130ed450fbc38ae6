#ifndef QUARVEL_BASE_FS_H_
#define QUARVEL_BASE_FS_H_

#include <expected>
#include <string>
#include <string_view>

namespace quarvel::base {

// "<op> <path>: <reason>", the reason in the system's words with a lower-case
// first letter, as in "open x.qvl: no such file or directory".
std::string OsError(std::string_view op, std::string_view path, int err);

// Reads a whole file; the failure names the operation and the path.
std::expected<std::string, std::string> ReadFile(const std::string& path);

// Writes all of bytes to an open descriptor, retrying interrupted and short
// writes; a failure names "write" and path.
std::expected<void, std::string> WriteAll(int fd, std::string_view bytes, const std::string& path);

// Creates or truncates path with mode (before the umask), writes content and
// closes it. On failure a partly written file stays.
std::expected<void, std::string> WriteFile(const std::string& path, std::string_view content, unsigned mode);

// Replaces the file at path with content atomically: writes a temporary file
// in the same folder with the original's permission bits, flushes it to disk
// and renames it over path, so that a reader sees the old bytes or the new,
// never a mix. A link is followed: its target is replaced and the link stays.
// On failure the original is as it was and no temporary file is left.
std::expected<void, std::string> ReplaceFile(const std::string& path, std::string_view content);

}  // namespace quarvel::base

#endif
