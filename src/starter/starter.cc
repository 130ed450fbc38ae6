#include "starter/starter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "base/embed.h"
#include "base/fs.h"

namespace quarvel::starter {

namespace {

using base::OsError;

constexpr std::string_view kFolder = "starter/";

// The folder joined with a kit path, cleaned; an empty folder is the current one.
std::string Join(const std::string& folder, std::string_view path) {
  if (folder.empty()) return base::CleanPath(path);
  return base::CleanPath(folder + "/" + std::string(path));
}

// Whether anything, even a dangling link, is at path. A path that cannot be
// reached (a parent that is a file, say) holds nothing.
bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates dir and its missing parents with mode 0755 before the umask.
std::expected<void, std::string> MkdirAll(const std::string& dir) {
  struct stat st{};
  if (dir.empty()) return {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(OsError("mkdir", dir, ENOTDIR));
  }
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string step = dir.substr(0, i);
    if (::mkdir(step.c_str(), 0755) == 0) continue;
    int e = errno;
    if (e == EEXIST) {
      if (::stat(step.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      e = ENOTDIR;
    }
    return std::unexpected(OsError("mkdir", step, e));
  }
  return {};
}

// Whether the second pass can create target (whose kit path starts at byte
// kit_from) and its missing folders, found without writing anything: every
// step of its folder that exists is a folder (within the kit's own folders a
// real one: the kit is never written through a link found there; the folder
// the user named may be reached through links), and the deepest that exists
// can be written. The error is the one the second pass would give.
std::expected<void, std::string> CanCreate(const std::string& target, std::size_t kit_from) {
  const std::size_t slash = target.rfind('/');
  std::string existing = slash != std::string::npos && target[0] == '/' ? "/" : ".";
  std::string missing;  // the first folder to be made, if any
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = target.substr(0, slash);
    for (std::size_t i = 1; i <= parent.size(); ++i) {
      if (i < parent.size() && parent[i] != '/') continue;
      std::string step = parent.substr(0, i);
      struct stat st{};
      if (::lstat(step.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::unexpected(OsError("mkdir", step, errno));
        missing = std::move(step);
        break;
      }
      bool folder = S_ISDIR(st.st_mode);
      if (!folder && S_ISLNK(st.st_mode) && i < kit_from) folder = ::stat(step.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (!folder) return std::unexpected(OsError("mkdir", step, ENOTDIR));
      existing = std::move(step);
    }
  }
  if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return std::unexpected(missing.empty() ? OsError("open", target, errno) : OsError("mkdir", missing, errno));
  return {};
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

// The archive library always stamps entries with a modification time (its
// lowest is 1980-01-01 or later), so the DOS time and date fields are cleared
// afterwards in every local header and central directory record. No checksum
// covers those fields.
std::expected<void, std::string> ClearTimes(std::string& zip) {
  constexpr std::size_t kEnd = 22, kCentral = 46, kLocal = 30;
  if (zip.size() < kEnd) return std::unexpected(std::string("zip: archive too short"));
  std::size_t end = zip.size() - kEnd;  // written without a comment
  if (Le32(zip, end) != 0x06054b50) return std::unexpected(std::string("zip: no end record"));
  std::size_t count = Le16(zip, end + 10);
  std::size_t p = Le32(zip, end + 16);
  for (std::size_t i = 0; i < count; ++i) {
    if (p + kCentral > end || Le32(zip, p) != 0x02014b50)
      return std::unexpected(std::string("zip: bad central directory"));
    std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(p + 12), 4, '\0');
    std::size_t local = Le32(zip, p + 42);
    if (local + kLocal > zip.size() || Le32(zip, local) != 0x04034b50)
      return std::unexpected(std::string("zip: bad local header"));
    std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(local + 10), 4, '\0');
    p += kCentral + Le16(zip, p + 28) + Le16(zip, p + 30) + Le16(zip, p + 32);
  }
  return {};
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// Builds the archive in memory: the library seeks back over what it wrote,
// which an arbitrary writer cannot do.
std::expected<std::string, std::string> Pack(std::string_view root) {
  zip_error_t ze;
  zip_error_init(&ze);
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &ze));
  if (!buffer) {
    std::string msg = std::string("zip: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return std::unexpected(msg);
  }
  zip_source_keep(buffer.get());  // outlives the archive, which releases it once
  zip_t* za = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &ze);
  if (!za) {
    zip_source_free(buffer.get());  // the reference the archive did not take
    std::string msg = std::string("zip: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return std::unexpected(msg);
  }
  zip_error_fini(&ze);
  auto fail = [&](std::string_view what) {
    std::string msg = "zip " + std::string(what) + ": " + zip_strerror(za);
    zip_discard(za);
    return std::unexpected(msg);
  };
  for (const File& f : Files()) {
    std::string name = std::string(root) + "/" + std::string(f.Path);
    // The stored content lives for the whole run, so the library may read it in place.
    zip_source_t* s = zip_source_buffer(za, f.Content.data(), f.Content.size(), 0);
    if (!s) return fail(name);
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(s);
      return fail(name);
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0)
      return fail(name);
  }
  if (zip_close(za) != 0) return fail("close");

  zip_source_t* b = buffer.get();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(b, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(b) != 0)
    return std::unexpected(std::string("zip: ") + zip_error_strerror(zip_source_error(b)));
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t n = bytes.empty() ? 0 : zip_source_read(b, bytes.data(), bytes.size());
  zip_source_close(b);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
    return std::unexpected(std::string("zip: cannot read the archive back"));
  if (auto r = ClearTimes(bytes); !r) return std::unexpected(r.error());
  return bytes;
}

}  // namespace

std::vector<File> Files() {
  std::vector<File> out;
  for (const base::EmbeddedFile& f : base::EmbeddedFiles()) {
    if (!f.path.starts_with(kFolder) || f.path.size() == kFolder.size()) continue;
    out.push_back({f.path.substr(kFolder.size()), f.content});
  }
  // The stored table is sorted by full path, and the common prefix keeps that order.
  return out;
}

std::expected<void, std::string> Write(const std::string& folder) {
  std::vector<File> files = Files();
  std::vector<std::string> targets;
  targets.reserve(files.size());
  // First pass: nothing is written unless every file can be.
  for (const File& f : files) {
    targets.push_back(Join(folder, f.Path));
    const std::string& t = targets.back();
    if (auto r = CanCreate(t, t.size() - f.Path.size()); !r) return r;
    if (Exists(t)) return std::unexpected(std::string(kExists) + ": " + std::string(f.Path));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& t = targets[i];
    std::size_t slash = t.rfind('/');
    if (slash != std::string::npos) {
      if (auto r = MkdirAll(slash == 0 ? "/" : t.substr(0, slash)); !r) return r;
    }
    // Created anew, never through a link or over a file that came since.
    if (auto r = base::CreateFile(t, files[i].Content, 0644); !r) return r;
  }
  return {};
}

std::expected<void, std::string> Zip(const Writer& writer, std::string_view root) {
  auto bytes = Pack(root);
  if (!bytes) return std::unexpected(bytes.error());
  return writer(*bytes);
}

}  // namespace quarvel::starter
