#ifndef QUARVEL_BASE_FS_H_
#define QUARVEL_BASE_FS_H_

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/arena.h"

namespace quarvel::base {

// "<op> <path>: <reason>", the reason in the system's words with a lower-case
// first letter, as in "open x.qvl: no such file or directory".
std::string OsError(std::string_view op, std::string_view path, int err);

// Reads a whole file; the failure names the operation and the path.
std::expected<std::string, std::string> ReadFile(const std::string& path);
// Reads the file name in the folder open as dir (a descriptor, or AT_FDCWD
// for the working folder); the failure names path, the file's whole path.
std::expected<std::string, std::string> ReadFileAt(int dir, const char* name, const std::string& path);

// ReadFileAt into arena: a regular file is read straight into space of the size
// fstat gives (its end taken as reached once that many bytes came, sparing a
// read that would return nothing), other files are read whole and copied.
// The bytes live as long as arena; on failure nothing of them stays.
std::expected<std::string_view, std::string> ReadFileAt(int dir, const char* name, const std::string& path,
                                                        Arena& arena);

// Writes all of bytes to an open descriptor, retrying interrupted and short
// writes; a failure names "write" and path.
std::expected<void, std::string> WriteAll(int fd, std::string_view bytes, const std::string& path);

// Creates or truncates path with mode (before the umask), writes content and
// closes it. On failure a partly written file stays.
std::expected<void, std::string> WriteFile(const std::string& path, std::string_view content, unsigned mode);

// Writes content to a new file beside path (same folder, a hidden name no
// file has, cut short to fit the folder's limit on name length) and renames
// it over path: a link at path is replaced, never written
// through, and path holds either its earlier file or the whole new one. The
// file gets mode before the umask. On failure the new file is removed and
// what was at path stays. Failures name path ("open", "write", "close" or
// "rename").
std::expected<void, std::string> ReplaceFile(const std::string& path, std::string_view content, unsigned mode);

// ReplaceFile in two steps, so that many files can be written at once and
// put in place in a chosen order. WriteBeside writes the new file and
// returns its name (nothing is left on failure); MoveOver renames it over
// path (on failure it is removed). Failures name path.
std::expected<std::string, std::string> WriteBeside(const std::string& path, std::string_view content,
                                                    unsigned mode);
// WriteBeside for content made in pieces, a file too large to be held
// whole: write(put) calls put with each piece in order; put returns false
// once writing has failed, and what is left need not be made.
using PutPiece = std::function<bool(std::string_view)>;
std::expected<std::string, std::string> WriteBeside(const std::string& path, unsigned mode,
                                                    const std::function<void(const PutPiece&)>& write);
std::expected<void, std::string> MoveOver(const std::string& temp, const std::string& path);
// Removes a file that WriteBeside wrote and that is not to be put in place.
void Discard(const std::string& temp);

// Rewrites the existing file at path with content as a plain write into it
// would, but atomically: the bytes go to a new file beside it (as
// WriteBeside names one), which gets the file's owner and group where they
// differ from the process's (as root; otherwise only where the system lets
// the process set them) and its permission bits exactly (the umask aside),
// and is renamed over it. A link at path is followed: its target is
// rewritten and the link stays. A file the process may not write (by its
// effective ids) is left as it is and the failure is "open PATH: permission
// denied", as for a plain write; on every failure what was at path stays and
// nothing is left beside it. Failures name the path ("stat", "realpath",
// "open", "write", "chown", "chmod", "close" or "rename"). The one safe
// rewrite of a user's file: every command that rewrites one calls it.
std::expected<void, std::string> RewriteFile(const std::string& path, std::string_view content);

// Creates path, which must not exist (not even as a dangling link), with
// mode before the umask, and writes content. Fails with "open path: file
// exists" when anything is there; on a later failure the partly written file
// stays.
std::expected<void, std::string> CreateFile(const std::string& path, std::string_view content, unsigned mode);

// Lexical cleaning of a path: "." steps removed, ".." resolved against the
// step before it where there is one, repeated and trailing "/" removed.
std::string CleanPath(std::string_view path);

}  // namespace quarvel::base

#endif
