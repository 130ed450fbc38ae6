#ifndef QUARVEL_STARTER_STARTER_H_
#define QUARVEL_STARTER_STARTER_H_

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::starter {

// One file of the starter kit. Both views point into the program's stored
// data and stay valid for the whole run.
struct File {
  std::string_view Path;     // inside the kit, "/" separated: "tramites/plantilla-tramite.qvl"
  std::string_view Content;  // the whole file, UTF-8 with LF line ends
};

// The text of Write's error when a kit name is already taken in the folder;
// the error is this text, ": " and the kit path of the first such file.
inline constexpr std::string_view kExists = "the folder already has files with the same names";

// Every stored file of the kit, in ascending byte order of Path.
std::vector<File> Files();

// Writes the kit into folder, which may exist and hold other files. Nothing
// is written when anything already exists at the target of any kit file
// (error: kExists + ": " + that file's Path), nor when a target cannot be
// created: a step of its folder is no folder (inside the kit's own folders,
// a link counts as none), or the folder cannot be written (error: the
// failure the write would give). Otherwise folders are created as needed
// with mode 0755 and files with 0644 (both before the umask), each file new,
// never written through a link, in the order of Files; the first failure
// (say, a full disk) is returned as the operating system's text naming the
// operation and the path, and the files written before it stay. Nothing is
// ever removed.
std::expected<void, std::string> Write(const std::string& folder);

// Where Zip sends the finished archive; returns the failure's text, if any.
using Writer = std::function<std::expected<void, std::string>(std::string_view bytes)>;

// Packs the kit as a ZIP archive and hands its bytes to writer: one deflated
// entry per file, in the order of Files, named root + "/" + Path, with no
// folder entries and zero DOS time and date fields (so the same program
// always writes the same bytes). Returns the first failure, packing before
// writing.
std::expected<void, std::string> Zip(const Writer& writer, std::string_view root);

}  // namespace quarvel::starter

#endif
